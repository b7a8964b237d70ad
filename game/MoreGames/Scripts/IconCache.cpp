#include "MoreGames/Scripts/IconCache.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <utility>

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
  hm::Result<std::vector<GameData>> items = JsonHelper::FromJson<GameData>(text);
  // Nothing is assigned before the text has been read whole: the earlier catalogue
  // stays, and a load still running from it goes on.
  if (!items) {
    who.GetEngine().GetLog().Error("the more-games catalogue cannot be read: " + items.Why());
    return false;
  }
  gamedatas = std::move(items).Value();
  return true;
}

namespace {

// What the icons held by entries take, shared by the frame loop (which reads it), the
// worker (which reserves a share before an icon's file is written) and every icon (which
// gives its share back when it goes).
class Budget {
 public:
  bool Reserve(std::size_t bytes, std::size_t& left) {
    std::lock_guard lock(m_);
    left = limit_ - std::min(limit_, held_);
    if (bytes > left) return false;
    held_ += bytes;
    return true;
  }
  void Release(std::size_t bytes) {
    std::lock_guard lock(m_);
    held_ -= std::min(held_, bytes);
  }
  std::size_t Held() {
    std::lock_guard lock(m_);
    return held_;
  }
  std::size_t Limit() {
    std::lock_guard lock(m_);
    return limit_;
  }
  void SetLimit(std::size_t bytes) {
    std::lock_guard lock(m_);
    limit_ = bytes;
  }

 private:
  std::mutex m_;
  std::size_t held_ = 0;
  std::size_t limit_ = kIconBudgetBytes;
};

struct BudgetHolder {
  std::shared_ptr<Budget> budget = std::make_shared<Budget>();
};

std::shared_ptr<Budget> BudgetOf(hm::Engine& engine) { return engine.Scoped<BudgetHolder>().budget; }

// A share of the budget, given back when it goes.
class Share {
 public:
  Share() = default;
  Share(std::shared_ptr<Budget> budget, std::size_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
  Share(Share&& other) noexcept : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}
  Share& operator=(Share&&) = delete;
  ~Share() {
    if (budget_) budget_->Release(bytes_);
  }

 private:
  std::shared_ptr<Budget> budget_;
  std::size_t bytes_ = 0;
};

// An entry's icon: the read-back copy's bytes, decoded when drawn.
class HeldIcon final : public hm::SpriteImage {
 public:
  HeldIcon(int w, int h, std::vector<std::uint8_t> bytes, Share share)
      : SpriteImage(w, h), bytes_(std::move(bytes)), share_(std::move(share)) {}
  std::size_t HeldBytes() const override { return bytes_.size(); }
  std::optional<hm::Picture> Pixels() const override {
    hm::Result<hm::Picture> decoded = hm::DecodeImage(bytes_);
    if (!decoded) return std::nullopt;
    return std::move(decoded).Value();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  Share share_;
};

constexpr std::string_view kCachePrefix = " Icon";

std::string PathIn(const std::string& folder, std::int32_t index, const std::string& imageName) {
  return folder.empty() ? std::string() : folder + "/" + CacheFileName(index, imageName);
}

std::string BudgetName(std::size_t limit) {
  return limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
}

}  // namespace

std::string CacheFileName(std::int32_t index, const std::string& imageName) {
  return std::string(kCachePrefix) + std::to_string(index) + imageName;
}

bool IsCacheFileName(std::string_view name) {
  if (!name.starts_with(kCachePrefix)) return false;
  name.remove_prefix(kCachePrefix.size());
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || digits > 10) return false;
  name.remove_prefix(digits);
  if (name.empty()) return true;
  if (name.front() != '.' || name.size() < 2 || name.size() > 9) return false;
  for (char c : name.substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::size_t IconBytesHeld(hm::Engine& engine) { return BudgetOf(engine)->Held(); }
void SetIconBudget(hm::Engine& engine, std::size_t bytes) { BudgetOf(engine)->SetLimit(bytes); }

// Handed to the worker, then read by the frame loop once the job is seen done. The worker
// touches nothing of the engine: what it needs is copied in, and what it finds is left here.
struct IconWork::Outcome {
  // Given.
  std::string url, bytes, path;
  hm::DataFolder folder;
  std::shared_ptr<Budget> budget;
  std::size_t budgetLimit = 0;
  // Found, in the order of the steps.
  std::string decodeError;  // the download's bytes give no image
  std::string budgetError;  // its file would take more than is left
  std::string saveError;    // encoding or writing failed
  bool saved = false;
  bool fileFound = false;   // read back: there was a file
  std::string readError;    // it could not be read
  std::string backError;    // it did not decode (the placeholder is shown)
  std::shared_ptr<const hm::SpriteImage> image;

  void Work() {
    hm::Result<hm::Picture> decoded =
        hm::DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    std::string().swap(bytes);
    if (!decoded) {
      decodeError = decoded.Why();
      return;
    }
    if (path.empty()) return;  // no data folder: the frame loop says so
    // SaveIconTexture: encoded as PNG and written, replacing the file whole.
    hm::Result<std::vector<std::uint8_t>> encoded = hm::EncodePng(*decoded);
    std::vector<std::uint8_t>().swap(decoded->rgba);
    if (!encoded) {
      saveError = encoded.Why();
      return;
    }
    std::vector<std::uint8_t> png = std::move(encoded).Value();
    std::size_t left = 0;
    if (!budget->Reserve(png.size(), left)) {
      budgetError = "its cache file of " + std::to_string(png.size()) + " bytes is more than the " +
                    std::to_string(left) + " left of the catalogue icons' " + BudgetName(budgetLimit);
      return;
    }
    Share share(budget, png.size());
    if (const hm::Status written = hm::DataFolder::WriteAllBytes(path, png); !written) {
      saveError = written.Why();
      return;
    }
    saved = true;
    std::vector<std::uint8_t>().swap(png);
    // LoadSprite: the file read back and decoded into the 2 by 2 placeholder.
    if (!hm::DataFolder::FileExists(path)) return;
    fileFound = true;
    hm::Result<std::vector<std::uint8_t>> back = folder.ReadAllBytes(path);
    if (!back) readError = back.Why();
    if (back) {
      const hm::Result<hm::Picture> d = hm::DecodeImage(*back);
      if (d) {
        image = std::make_shared<HeldIcon>(d->width, d->height, std::move(*back), std::move(share));
        return;
      }
      backError = path + ": " + d.Why();
    }
    image = std::make_shared<hm::PlainSpriteImage>(hm::Picture{2, 2, std::vector<std::uint8_t>(16, 0)});
  }
};

IconWork::IconWork(const hm::Component& who, hm::ImageDownload& download, std::int32_t index,
                   const std::string& imageName)
    : client_(&download.Request().Client()) {
  if (!download.Result().Ok()) {
    downloadError_ = download.Result().Why();
    return;
  }
  outcome_ = std::make_shared<Outcome>();
  outcome_->url = download.Request().Url();
  outcome_->bytes = download.Result().body;
  Start(who, index, imageName);
}

IconWork::IconWork(const hm::Component& who, hm::WebClient& client, std::string url, std::string bytes,
                   std::int32_t index, const std::string& imageName)
    : client_(&client) {
  outcome_ = std::make_shared<Outcome>();
  outcome_->url = std::move(url);
  outcome_->bytes = std::move(bytes);
  Start(who, index, imageName);
}

IconWork::~IconWork() = default;

void IconWork::Start(const hm::Component& who, std::int32_t index, const std::string& imageName) {
  hm::Engine& engine = who.GetEngine();
  outcome_->folder = hm::DataFolder::Of(engine);
  outcome_->path = PathIn(outcome_->folder.Path(), index, imageName);
  outcome_->budget = BudgetOf(engine);
  outcome_->budgetLimit = outcome_->budget->Limit();
  hm::Worker::Of(engine).Run(job_, [outcome = outcome_] { outcome->Work(); });
}

bool IconWork::Cached(const hm::Component& who) {
  hm::Log& log = who.GetEngine().GetLog();
  if (!outcome_) {
    log.Error("Could not download image " + downloadError_);
    return false;
  }
  const Outcome& o = *outcome_;
  if (!o.decodeError.empty() || !o.budgetError.empty()) {
    client_->Trace("image " + hm::PrintableText(o.url) + ": " + (o.decodeError.empty() ? o.budgetError : o.decodeError));
    log.Info("Texture is null");
    return false;
  }
  if (o.path.empty()) {
    // Without a folder the plain concatenation would name a file at the file system's root.
    LogFault(who, "there is no data folder for the icon files");
    return false;
  }
  // An icon that could not be cached gets no entry: whatever file is there is not this icon.
  if (!o.saved) {
    log.Error(o.saveError);
    return false;
  }
  return true;
}

std::optional<hm::Sprite> IconWork::Sprite(const hm::Component& who) {
  if (!outcome_ || !outcome_->fileFound) return std::nullopt;
  const Outcome& o = *outcome_;
  if (!o.readError.empty()) who.GetEngine().GetLog().Error(o.readError);
  else if (!o.backError.empty()) who.GetEngine().GetLog().Error(o.backError);
  hm::Sprite sprite;
  sprite.name = o.path.substr(o.path.rfind('/') + 1);
  sprite.rect = {0, 0, static_cast<float>(o.image->width), static_cast<float>(o.image->height)};
  sprite.pivotX = static_cast<float>(o.image->width / 2);
  sprite.pivotY = static_cast<float>(o.image->height / 2);
  sprite.picture = o.image;
  outcome_.reset();
  return sprite;
}

GameEntryItem* BuildEntry(const hm::Component& who, const hm::Ref<hm::SceneObject>& entryTemplate,
                          const hm::Ref<hm::Transform>& parent, const std::vector<GameData>& gamedatas,
                          std::int32_t index, IconWork& icon) {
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
  if (hm::Image* image = Need(item->IconImage, *item, "IconImage")) image->sprite = icon.Sprite(who).value_or(hm::Sprite{});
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
  // The walk starts at the parent's own object, so naming the template itself as parent is caught
  // as well as a parent deeper inside it.
  if (const hm::Transform* under = parent.get())
    for (const hm::SceneObject* o = &under->Object(); o; o = o->Parent())
      if (o == original) {
        faults.push_back("GameEntryParent '" + under->Object().id + "' lies inside GameEntryTemplate '" +
                         original->id + "': an entry cannot be copied into itself");
        break;
      }
}

namespace {

hm::Sequence LoadIcon(hm::Component& who, std::string url, std::int32_t index, std::string imageName,
                      std::function<void(std::int32_t, IconWork&)> use) {
  hm::ImageDownload download(hm::WebClient::Of(who.GetEngine()), std::move(url));
  co_await hm::WaitWeb{download.Send().Request()};
  // The image and file work runs on the worker: no frame waits for it.
  IconWork icon(who, download, index, imageName);
  co_await hm::WaitWork{icon.Job()};
  if (icon.Cached(who)) use(index, icon);
}

}  // namespace

hm::Sequence LoadCatalogue(hm::Component& who, std::vector<GameData>& gamedatas, std::string text,
                           std::string imageName, std::function<void(std::int32_t, IconWork&)> use) {
  if (!ReadCatalogue(who, gamedatas, text)) co_return;
  for (std::size_t index = 0; HasIndex(gamedatas, index); ++index) {
    hm::SequenceHandle icon = who.StartSequence(
        LoadIcon(who, gamedatas[index].GameIconUrl, static_cast<std::int32_t>(index), imageName, use));
    co_await hm::WaitFor{icon};
  }
}

}  // namespace hollowmere::icons
