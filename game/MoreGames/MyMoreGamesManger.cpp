/*
 * Turns catalogue text into a panel of entries. LoadFormJson starts a sequence in which
 * icons::LoadCatalogue fills gamedatas and fetches the icons one after another, calling initGameUI
 * for each icon that is ready. The panel is switched when the entry for the list's last index has
 * been built.
 */
#include "MoreGames/MyMoreGamesManger.h"

#include "ClassLevel.h"
#include "Faults.h"
#include "MoreGames/ClassLevelValues.h"
#include "MoreGames/Scripts/IconCache.h"
#include "core/Engine.h"
#include "scene/Register.h"

namespace hollowmere {

bool& MyMoreGamesManger::isShowMoreGames(hm::Engine& engine) {
  return ClassLevel<MoreGamesClassLevel>(engine).mangerIsShowMoreGames;
}

void MyMoreGamesManger::LoadFormJson(std::string text) {
  // Set before the sequence starts, because initGameUI reads the switch when it reaches the last
  // entry.
  isShowMoreGames(GetEngine()) = true;
  StartSequence(Loadjson(std::move(text)));
}

std::string MyMoreGamesManger::Describe() const {
  return "catalogue of " + std::to_string(gamedatas.size()) + " games, panel switch " +
         (isShowMoreGames(GetEngine()) ? "on" : "off");
}

hm::Sequence MyMoreGamesManger::Loadjson(std::string text) {
  // Empty or unreadable text ends the load with gamedatas unchanged and no entry built.
  return icons::LoadCatalogue(*this, gamedatas, std::move(text), ImageName,
                              [this](std::int32_t index, icons::IconWork& icon) { initGameUI(index, icon); });
}

void MyMoreGamesManger::initGameUI(std::int32_t index, icons::IconWork& icon) {
  if (!icons::BuildEntry(*this, GameEntryTemplate, GameEntryParent, gamedatas, index, icon)) return;
  // BuildEntry has already refused an index outside gamedatas, so the cast cannot wrap. With three
  // games, index 2 gives 2 + 1 == 3 and sets the panel.
  if (static_cast<std::size_t>(index) + 1 == gamedatas.size())
    SetShown(allMoreGames, isShowMoreGames(GetEngine()), *this, "allMoreGames");
}

// Not said as rules: the template, the panel and the parent are judged together (icons::CheckPanel).
void MyMoreGamesManger::CheckAuthoring(std::vector<std::string>& faults) const {
  icons::CheckPanel(GameEntryTemplate, allMoreGames, GameEntryParent, faults);
}

// Its class-level switch, which scripts read as a field.
void MyMoreGamesManger::AddClassValues(hm::ComponentType& type) {
  type.AddClassValue<bool>(
      "isShowMoreGames", [](const hm::Component& c) { return MyMoreGamesManger::isShowMoreGames(c.GetEngine()); });
}

}  // namespace hollowmere
