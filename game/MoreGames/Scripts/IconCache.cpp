#include "MoreGames/Scripts/IconCache.h"

#include <algorithm>
#include <memory>

#include "Faults.h"
#include "MoreGames/Scripts/GameEntryItem.h"
#include "MoreGames/Scripts/JsonHelper.h"
#include "core/Engine.h"
#include "core/ObjectCopier.h"
#include "web/DataFolder.h"

namespace hollowmere::icons {

bool ReadCatalogue(const hm::Component& who, std::vector<GameData>& gamedatas, const std::string& text) {
  if (text.empty()) {
    who.GetEngine().GetLog().Info("External file url is null or empty");
    return false;
  }
  std::string error;
  auto items = JsonHelper::FromJson<GameData>(text, &error);
  // Nothing is assigned before the text has been read whole: the earlier catalogue
  // stays, and a load still running from it goes on.
  if (!items) {
    who.GetEngine().GetLog().Error("the more-games catalogue cannot be read: " + error);
    return false;
  }
  gamedatas = std::move(*items);
  return true;
}

namespace {

// Every picture handed to an entry's icon, while something still shows it.
struct IconLedger {
  std::vector<std::weak_ptr<const hm::Picture>> pictures;
};

void Hold(hm::Engine& engine, const std::shared_ptr<const hm::Picture>& picture) {
  engine.Scoped<IconLedger>().pictures.push_back(picture);
}

}  // namespace

std::size_t IconBytesHeld(hm::Engine& engine) {
  auto& pictures = engine.Scoped<IconLedger>().pictures;
  std::erase_if(pictures, [](const std::weak_ptr<const hm::Picture>& p) { return p.expired(); });
  std::size_t held = 0;
  for (const auto& p : pictures)
    if (const auto picture = p.lock()) held += picture->rgba.size();
  return held;
}

bool CacheIcon(const hm::Component& who, hm::ImageDownload& download, std::int32_t index, const std::string& imageName) {
  if (!download.Result().Ok()) {
    who.GetEngine().GetLog().Error("Could not download image " + download.Result().error);
    return false;
  }
  // Decoded only now, within what is left: nothing waits between here and the entry holding
  // its icon, so two loads at once cannot both take the same share.
  hm::ImageLimits limits;
  const std::size_t held = std::min(kIconBudgetBytes, IconBytesHeld(who.GetEngine()));
  limits.maxPixelBytes = std::min(limits.maxPixelBytes, kIconBudgetBytes - held);
  limits.pixelBudget = "the catalogue icons' " + std::to_string(kIconBudgetBytes >> 20) + " MiB";
  const std::optional<hm::Picture>& image = download.Image(limits);
  if (!image) {
    who.GetEngine().GetLog().Info("Texture is null");
    return false;
  }
  // An icon that could not be cached gets no entry: whatever file is there is not this icon.
  return SaveIconTexture(who, *image, index, imageName);
}

std::string IconPath(const hm::Component& who, std::int32_t index, const std::string& imageName) {
  const std::string& folder = hm::DataFolder::Of(who.GetEngine()).Path();
  if (folder.empty()) {
    // Without a folder the plain concatenation would name a file at the file system's root.
    LogFault(who, "there is no data folder for the icon files");
    return {};
  }
  return folder + "/ Icon" + std::to_string(index) + imageName;
}

bool SaveIconTexture(const hm::Component& who, const hm::Picture& image, std::int32_t index,
                     const std::string& imageName) {
  const std::string path = IconPath(who, index, imageName);
  if (path.empty()) return false;
  std::string error;
  const std::vector<std::uint8_t> png = hm::EncodePng(image, &error);
  if (png.empty() || !hm::DataFolder::WriteAllBytes(path, png, error)) {
    who.GetEngine().GetLog().Error(error);
    return false;
  }
  return true;
}

std::optional<hm::Sprite> LoadSprite(const hm::Component& who, std::int32_t index, const std::string& imageName) {
  const std::string path = IconPath(who, index, imageName);
  if (path.empty() || !hm::DataFolder::FileExists(path)) return std::nullopt;
  std::string error;
  auto bytes = hm::DataFolder::Of(who.GetEngine()).ReadAllBytes(path, error);
  // The placeholder: 2 by 2, kept when the bytes do not decode.
  auto image = std::make_shared<hm::Picture>(hm::Picture{2, 2, std::vector<std::uint8_t>(16, 0)});
  if (!bytes) {
    who.GetEngine().GetLog().Error(error);
  } else if (hm::DecodedImage d = hm::DecodeImage(*bytes); d.picture) {
    *image = std::move(*d.picture);
  } else {
    who.GetEngine().GetLog().Error(path + ": " + d.error);
  }
  Hold(who.GetEngine(), image);
  hm::Sprite sprite;
  sprite.name = path.substr(path.rfind('/') + 1);
  sprite.rect = {0, 0, static_cast<float>(image->width), static_cast<float>(image->height)};
  sprite.pivotX = static_cast<float>(image->width / 2);
  sprite.pivotY = static_cast<float>(image->height / 2);
  sprite.picture = std::move(image);
  return sprite;
}

GameEntryItem* BuildEntry(const hm::Component& who, const hm::Ref<hm::SceneObject>& entryTemplate,
                          const hm::Ref<hm::Transform>& parent, const std::vector<GameData>& gamedatas,
                          std::int32_t index, const std::string& imageName) {
  hm::SceneObject* original = Need(entryTemplate, who, "GameEntryTemplate");
  hm::Transform* under = Need(parent, who, "GameEntryParent");
  if (!original || !under) return nullptr;
  // A later, shorter load may have replaced the list while this icon downloaded.
  if (index < 0 || static_cast<std::size_t>(index) >= gamedatas.size()) {
    LogFault(who, "gamedatas has no entry " + std::to_string(index) + " (it has " + std::to_string(gamedatas.size()) +
                      ")");
    return nullptr;
  }
  hm::Result<hm::ObjectCopy> made = hm::ObjectCopier::Of(who.GetEngine()).Copy(*original, under->Object());
  if (!made) {
    LogFault(who, "copying GameEntryTemplate: " + made.Why());
    return nullptr;
  }
  if (!made->faults.empty()) LogFault(who, "copying GameEntryTemplate: " + made->faults);
  hm::SceneObject* copy = made->root;
  auto* item = copy->Get<GameEntryItem>();
  if (!item) {
    LogFault(who, "GameEntryTemplate has no GameEntryItem");
    return nullptr;
  }
  const GameData& data = gamedatas[static_cast<std::size_t>(index)];
  item->index = index;
  if (hm::Image* icon = Need(item->IconImage, *item, "IconImage")) icon->sprite = LoadSprite(who, index, imageName).value_or(hm::Sprite{});
  item->GameUrl = data.GameUrl;
  if (hm::TextLabel* title = Need(item->Title, *item, "Title")) title->text = data.GameName;
  return item;
}

void CheckPanel(const hm::Ref<hm::SceneObject>& entryTemplate, const hm::Ref<hm::SceneObject>& panel,
                const hm::Ref<hm::Transform>& parent, std::vector<std::string>& faults) {
  const hm::SceneObject* original = entryTemplate.get();
  if (!original) faults.push_back("GameEntryTemplate is not set");
  if (!panel) faults.push_back("allMoreGames is not set");
  if (!parent) faults.push_back("GameEntryParent is not set");
  if (!original) return;
  if (!original->Get<GameEntryItem>())
    faults.push_back("GameEntryTemplate '" + original->id + "' carries no GameEntryItem: no entry can be built");
  if (const hm::Transform* under = parent.get())
    for (const hm::SceneObject* o = &under->Object(); o; o = o->Parent())
      if (o == original) {
        faults.push_back("GameEntryParent '" + under->Object().id + "' lies inside GameEntryTemplate '" +
                         original->id + "': an entry cannot be copied into itself");
        break;
      }
}

}  // namespace hollowmere::icons
