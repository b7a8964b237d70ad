// What both catalogue components share: the steps of the load around its waits,
// the icon cache files in the data folder and the building of one entry from the
// template. Each component keeps its own sequences (Loadjson, LoadImage) and its own
// step that builds an entry and sets its panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MoreGames/Scripts/GameData.h"
#include "core/Component.h"
#include "core/Picture.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "core/Assets.h"
#include "web/ImageCodec.h"

namespace hollowmere {

class GameEntryItem;

namespace icons {

// The start of `Loadjson(text)`: false, with its log line, when there is nothing to
// load (an empty text, or one that is not the catalogue format, which also empties
// `gamedatas`); else `gamedatas` is the parsed catalogue.
bool ReadCatalogue(const hm::Component& who, std::vector<GameData>& gamedatas, const std::string& text);

// Whether `Loadjson` goes on with `index`: one of the current catalogue's.
inline bool HasIndex(const std::vector<GameData>& gamedatas, std::size_t index) {
  return index < gamedatas.size() && index <= static_cast<std::size_t>(INT32_MAX);
}

// The bytes of pixels that the icons shown in entries may hold together, those of both
// catalogue components and of every load: a phone's share for a panel of icons. An icon that
// would take more than is left is refused as a response without an image is ("Texture is
// null"), before its pixels are decoded, and the web trace says why; an entry's icon gives
// its share back when the entry is destroyed.
inline constexpr std::size_t kIconBudgetBytes = 32u << 20;

// The bytes of pixels the engine's entries' icons hold now.
std::size_t IconBytesHeld(hm::Engine& engine);

// The end of `LoadImage(iconUrl, index)`, once its download has completed: a failed
// download or a response without an image (or one past the icons' budget) is logged; else
// the icon is cached. True when the icon's file is written and its entry is to be built.
bool CacheIcon(const hm::Component& who, hm::ImageDownload& download, std::int32_t index, const std::string& imageName);

// The data folder's path, "/ Icon", the index, then `imageName`; empty (with a logged
// error) when the engine has no data folder.
std::string IconPath(const hm::Component& who, std::int32_t index, const std::string& imageName);

// Encodes `image` as PNG and writes it to the index's file, replacing it whole.
// False (with a logged error) when it could not be written.
bool SaveIconTexture(const hm::Component& who, const hm::Picture& image, std::int32_t index,
                     const std::string& imageName);

// A sprite over the whole picture read back from the index's file, pivot at its
// centre in whole pixels; none when there is no file.
std::optional<hm::Sprite> LoadSprite(const hm::Component& who, std::int32_t index, const std::string& imageName);

// Steps 1 and 2 of building an entry: a copy of the template under the parent,
// filled from gamedatas[index]. nullptr (with a logged fault) when it cannot be built.
GameEntryItem* BuildEntry(const hm::Component& who, const hm::Ref<hm::SceneObject>& entryTemplate,
                          const hm::Ref<hm::Transform>& parent, const std::vector<GameData>& gamedatas,
                          std::int32_t index, const std::string& imageName);

// The content check's faults of a catalogue component's panel fields: each must be
// set, the template must carry a GameEntryItem and must not hold the parent.
void CheckPanel(const hm::Ref<hm::SceneObject>& entryTemplate, const hm::Ref<hm::SceneObject>& panel,
                const hm::Ref<hm::Transform>& parent, std::vector<std::string>& faults);

}  // namespace icons
}  // namespace hollowmere
