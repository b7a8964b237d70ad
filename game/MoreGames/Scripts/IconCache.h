// What both catalogue components share: the steps of the load around its waits,
// the icon cache files in the data folder and the building of one entry from the
// template. Each component keeps its own sequences (Loadjson, LoadImage) and its own
// step that builds an entry and sets its panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MoreGames/Scripts/GameData.h"
#include "core/Assets.h"
#include "core/Component.h"
#include "core/Picture.h"
#include "core/Ref.h"
#include "core/Sequence.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "web/ImageCodec.h"
#include "web/Worker.h"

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

// The name of an icon's cache file in the data folder: " Icon", its index in the catalogue,
// then the component's ending (" Icon0.jpg"; the bytes are PNG whatever the ending). An
// entry's icon sprite is named after the file it was read back from.
std::string CacheFileName(std::int32_t index, const std::string& imageName);
// Whether `name` is one such name (an ending of a dot and at most 8 letters or digits, or none):
// what a front that shows the icons may read of the data folder.
bool IsCacheFileName(std::string_view name);

// An entry's icon keeps the bytes of its cache file as it was read back, not its pixels: a
// 1024 by 1024 icon holds its file's few hundred kilobytes, not 4 MiB. The icons shown in
// entries, those of both catalogue components and of every load, hold at most this many
// bytes together: an icon whose file would take more than is left is refused as a response
// without an image is ("Texture is null"), before its file is written, and the web trace says
// why; an entry's icon gives its share back when the entry is destroyed.
inline constexpr std::size_t kIconBudgetBytes = 256u << 20;

// The bytes the engine's entries' icons hold now, and the budget they share (a test may
// lower it; the next icon is held to the new one).
std::size_t IconBytesHeld(hm::Engine& engine);
void SetIconBudget(hm::Engine& engine, std::size_t bytes);

// The image and file work of one icon once its download has completed, handed to the
// engine's worker so that no frame waits for it: the download decoded, encoded as PNG and
// written to the index's file (SaveIconTexture), read back and decoded (LoadSprite). What it
// finds is logged in the frame loop, in that order, when `Cached` and `Sprite` are asked.
// Lives in `LoadImage`'s frame: `co_await hm::WaitWork{work.Job()}`.
class IconWork {
 public:
  // A failed download is logged at once and hands nothing over.
  IconWork(const hm::Component& who, hm::ImageDownload& download, std::int32_t index, const std::string& imageName);
  // The same for an icon's bytes that arrived from `url`.
  IconWork(const hm::Component& who, hm::WebClient& client, std::string url, std::string bytes, std::int32_t index,
           const std::string& imageName);
  ~IconWork();
  IconWork(const IconWork&) = delete;
  IconWork& operator=(const IconWork&) = delete;

  hm::WorkerJob& Job() { return job_; }
  // Once the job is done: true when the icon's file is written and its entry is to be built;
  // else why not is logged ("Could not download image ...", "Texture is null", the error).
  bool Cached(const hm::Component& who);
  // LoadSprite's result: a sprite over the read-back copy, pivot at its centre in whole
  // pixels; none when there was no file. Its faults are logged now. Once.
  std::optional<hm::Sprite> Sprite(const hm::Component& who);

 private:
  struct Outcome;
  void Start(const hm::Component& who, std::int32_t index, const std::string& imageName);

  hm::WebClient* client_ = nullptr;
  std::string downloadError_;  // the request failed: nothing handed over
  std::shared_ptr<Outcome> outcome_;
  hm::WorkerJob job_;
};

// Steps 1 and 2 of building an entry: a copy of the template under the parent,
// filled from gamedatas[index], its icon the sprite `icon` read back. nullptr (with a logged
// fault) when it cannot be built.
GameEntryItem* BuildEntry(const hm::Component& who, const hm::Ref<hm::SceneObject>& entryTemplate,
                          const hm::Ref<hm::Transform>& parent, const std::vector<GameData>& gamedatas,
                          std::int32_t index, IconWork& icon);

// The catalogue's load, as both catalogue components run it: reads `text` into `gamedatas`,
// then downloads each game's icon in catalogue order, one at a time (the list is read
// afresh at every step), makes it an icon on the worker (`imageName` is its file's
// ending) and hands each one cached to `use`, which builds the entry.
hm::Sequence LoadCatalogue(hm::Component& who, std::vector<GameData>& gamedatas, std::string text,
                           std::string imageName, std::function<void(std::int32_t, IconWork&)> use);

// The content check's faults of a catalogue component's panel fields: each must be
// set, the template must carry a GameEntryItem and must not hold the parent.
void CheckPanel(const hm::Ref<hm::SceneObject>& entryTemplate, const hm::Ref<hm::SceneObject>& panel,
                const hm::Ref<hm::Transform>& parent, std::vector<std::string>& faults);

}  // namespace icons
}  // namespace hollowmere
