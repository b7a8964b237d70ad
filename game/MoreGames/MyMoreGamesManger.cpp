#include "MoreGames/MyMoreGamesManger.h"

#include "Faults.h"
#include "ClassLevel.h"
#include "MoreGames/ClassWide.h"
#include "MoreGames/Scripts/IconCache.h"
#include "MoreGames/Scripts/JsonHelper.h"
#include "core/Engine.h"
#include "web/ImageCodec.h"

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
  if (text.empty()) {
    GetEngine().GetLog().Info("External file url is null or empty");
    co_return;
  }
  std::string error;
  auto items = JsonHelper::FromJson<GameData>(text, &error);
  if (!items) {
    gamedatas.clear();
    GetEngine().GetLog().Error("the more-games catalogue cannot be read: " + error);
    co_return;
  }
  gamedatas = std::move(*items);
  for (std::size_t index = 0; index < gamedatas.size() && index <= INT32_MAX; ++index) {
    hm::SequenceHandle icon =
        StartSequence(LoadImage(gamedatas[index].GameIconUrl, static_cast<std::int32_t>(index)));
    co_await hm::WaitFor{icon};
  }
}

hm::Sequence MyMoreGamesManger::LoadImage(std::string iconUrl, std::int32_t index) {
  hm::ImageDownload download(hm::WebClient::Of(GetEngine()), std::move(iconUrl));
  co_await hm::WaitWeb{download.Send().Request()};
  if (!download.Result().Ok()) {
    GetEngine().GetLog().Error("Could not download image " + download.Result().error);
    co_return;
  }
  const std::optional<hm::Picture>& image = download.Image();
  if (!image) {
    GetEngine().GetLog().Info("Texture is null");
    co_return;
  }
  icons::SaveIconTexture(*this, *image, index, ImageName);
  initGameUI(index);
}

void MyMoreGamesManger::initGameUI(std::int32_t index) {
  if (!icons::BuildEntry(*this, GameEntryTemplate, GameEntryParent, gamedatas, index, ImageName)) return;
  if (static_cast<std::size_t>(index) + 1 == gamedatas.size())
    SetShown(allMoreGames, isShowMoreGames(GetEngine()), *this, "allMoreGames");
}

}  // namespace hollowmere
