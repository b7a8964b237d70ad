// What both catalogue components share: the load itself, the icon cache files in
// the data folder and the building of one entry from the template. Each component
// keeps its own step that builds an entry and sets its panel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MoreGames/Scripts/GameData.h"
#include "core/Component.h"
#include "core/Picture.h"
#include "core/Ref.h"
#include "core/Sequence.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "core/Assets.h"

namespace hollowmere {

class GameEntryItem;

namespace icons {

// A component's own initGameUI: builds the entry of an icon that has just been cached.
using EntryStep = std::function<void(std::int32_t index)>;

// `Loadjson(text)`, a sequence on `who`: the catalogue parsed from `text` replaces
// `gamedatas` (the component's own, read afresh at every step), then each icon is
// loaded by LoadImage, strictly one at a time in catalogue order.
hm::Sequence Loadjson(hm::Component& who, std::vector<GameData>& gamedatas, std::string text, std::string imageName,
                      EntryStep initGameUI);

// `LoadImage(iconUrl, index)`, a sequence on `who`: downloads the icon; a failure is
// logged and ends it; else the icon is cached and, once its file is written,
// `initGameUI(index)` runs.
hm::Sequence LoadImage(hm::Component& who, std::string iconUrl, std::int32_t index, std::string imageName,
                       EntryStep initGameUI);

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
