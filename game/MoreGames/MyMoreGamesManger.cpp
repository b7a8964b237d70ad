#include "MoreGames/MyMoreGamesManger.h"

#include "ClassLevel.h"
#include "Faults.h"
#include "MoreGames/ClassWide.h"
#include "MoreGames/Scripts/IconCache.h"
#include "core/Engine.h"
#include "scene/Register.h"

namespace hollowmere {

bool& MyMoreGamesManger::isShowMoreGames(hm::Engine& engine) {
  return ClassLevel<MoreGamesClassWide>(engine).mangerIsShowMoreGames;
}

void MyMoreGamesManger::LoadFormJson(std::string text) {
  isShowMoreGames(GetEngine()) = true;
  StartSequence(Loadjson(std::move(text)));
}

std::string MyMoreGamesManger::Describe() const {
  return "catalogue of " + std::to_string(gamedatas.size()) + " games, panel switch " +
         (isShowMoreGames(GetEngine()) ? "on" : "off");
}

hm::Sequence MyMoreGamesManger::Loadjson(std::string text) {
  if (!icons::ReadCatalogue(*this, gamedatas, text)) co_return;
  // One icon at a time, in catalogue order; the list is read afresh at every step.
  for (std::size_t index = 0; icons::HasIndex(gamedatas, index); ++index) {
    hm::SequenceHandle icon =
        StartSequence(LoadImage(gamedatas[index].GameIconUrl, static_cast<std::int32_t>(index)));
    co_await hm::WaitFor{icon};
  }
}

hm::Sequence MyMoreGamesManger::LoadImage(std::string iconUrl, std::int32_t index) {
  hm::ImageDownload download(hm::WebClient::Of(GetEngine()), std::move(iconUrl));
  co_await hm::WaitWeb{download.Send().Request()};
  // The image and file work runs on the worker: no frame waits for it.
  icons::IconWork icon(*this, download, index, ImageName);
  co_await hm::WaitWork{icon.Job()};
  if (icon.Cached(*this)) initGameUI(index, icon);
}

void MyMoreGamesManger::initGameUI(std::int32_t index, icons::IconWork& icon) {
  if (!icons::BuildEntry(*this, GameEntryTemplate, GameEntryParent, gamedatas, index, icon)) return;
  if (static_cast<std::size_t>(index) + 1 == gamedatas.size())
    SetShown(allMoreGames, isShowMoreGames(GetEngine()), *this, "allMoreGames");
}

// Not said as rules: the template, the panel and the parent are judged together (icons::CheckPanel).
void MyMoreGamesManger::CheckAuthoring(std::vector<std::string>& faults) const {
  icons::CheckPanel(GameEntryTemplate, allMoreGames, GameEntryParent, faults);
}

// Its class-wide switch, which scripts read as a field.
void MyMoreGamesManger::AddClassValues(hm::ComponentType& type) {
  type.AddClassValue<bool>(
      "isShowMoreGames", [](const hm::Component& c) { return MyMoreGamesManger::isShowMoreGames(c.GetEngine()); });
}

}  // namespace hollowmere
