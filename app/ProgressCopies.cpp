/*
 * Saves, loads and lists named copies of the engine's two stores, each copy a folder under
 * "saves". Saving reads both stores, writes them into a hidden folder and swaps that in by
 * renaming. Loading reads the copy first, then works out which keys differ and applies just those
 * to the live stores, one transaction inside the other. A name passes CheckCopyName before it
 * becomes part of a path. Saving and loading report a failure with its reason, while listing gives
 * an empty or shorter list.
 */
#include "ProgressCopies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <system_error>

#include "core/Engine.h"
#include "core/Log.h"
#include "store/SaveStore.h"

namespace hollowmere {

namespace fs = std::filesystem;

namespace {

// The message in CheckCopyName spells this number out, so the two change together.
constexpr std::size_t kMaxName = 40;
constexpr const char* kSaves = "saves";
constexpr const char* kSaveFile = "save.db";
constexpr const char* kPreferencesFile = "preferences.db";

// Thrown out of the save store's change when the preferences' own change was not kept, so
// that the first is not kept either.
struct NotKept {};

// Both callers ask only when the log counts an error, or pick other words themselves, so the
// fallback text is a last resort.
std::string FirstError(const hm::Log& log) {
  for (const hm::LogLine& l : log.Lines())
    if (l.level == hm::LogLevel::Error) return l.text;
  return "an error";
}

// The folder the copies live in, made when `make`; a link or a file in its place is refused.
hm::Result<fs::path> SavesFolder(const fs::path& data, bool make) {
  const fs::path saves = data / kSaves;
  std::error_code ec;
  if (make) fs::create_directories(saves, ec);
  // symlink_status does not follow links, so a link to a folder is refused like a file. It also
  // overwrites `ec`: a folder that could not be made is noticed here, by not being a directory.
  const fs::file_status st = fs::symlink_status(saves, ec);
  // A missing folder is no error for a reader; it just holds no copies. This comes before the test
  // of `ec`, which may be set for a missing path as well.
  if (!make && st.type() == fs::file_type::not_found) return saves;
  if (ec || st.type() != fs::file_type::directory)
    return hm::Status::Fail(saves.string() + " is not a folder" + (ec ? " (" + ec.message() + ")" : std::string()));
  return saves;
}

// Asks for the folder's own entries, and so the renames in it, to reach the disk. It is a best
// effort: by then the copy has its name, so a failure is not reported.
void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void WriteValue(hm::SaveStore& store, const hm::StoredValue& v) {
  if (v.type == hm::StoreValueType::Int) store.WriteInt(v.key, v.intValue);
  else store.WriteFloat(v.key, v.floatValue);
}

// Floats are compared by their bits, so 0.0 and -0.0 differ and a NaN equals the same NaN. With ==
// a NaN would be rewritten at every load.
bool SameValue(const hm::StoredValue& a, const hm::StoredValue& b) {
  return a.type == b.type && (a.type == hm::StoreValueType::Int
                                  ? a.intValue == b.intValue
                                  : std::bit_cast<std::int32_t>(a.floatValue) == std::bit_cast<std::int32_t>(b.floatValue));
}

// What has to change for `now` to become `want`: the keys to write and the keys to take away.
void Difference(const std::vector<hm::StoredValue>& now, const std::vector<hm::StoredValue>& want,
                std::vector<hm::StoredValue>& set, std::vector<std::string>& removed) {
  // The maps hold views and pointers into `now` and `want`, which must stay unchanged until the
  // end. With a=1, b=2, d=5 held and b=3, c=4, d=5 wanted, `removed` gets a, `set` gets b=3 and
  // c=4, and d is left alone.
  std::map<std::string_view, const hm::StoredValue*> wanted;
  for (const hm::StoredValue& v : want) wanted[v.key] = &v;
  std::map<std::string_view, const hm::StoredValue*> held;
  for (const hm::StoredValue& v : now) {
    held[v.key] = &v;
    if (!wanted.contains(v.key)) removed.push_back(v.key);
  }
  for (const hm::StoredValue& v : want)
    if (const auto it = held.find(v.key); it == held.end() || !SameValue(*it->second, v)) set.push_back(v);
}

}  // namespace

hm::Status CheckCopyName(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return hm::Status::Fail("a save's name has 1 to 40 characters");
  // This shuts out "." and "..", which would name the saves folder itself or its parent, and keeps
  // the hidden working folders of SaveProgressCopy from being taken for copies.
  if (name.front() == '.') return hm::Status::Fail("a save's name does not start with '.'");
  // The ranges are written out so that the locale has no say, and '/' is refused with everything
  // else outside them.
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
      return hm::Status::Fail("a save's name is made of letters, digits, '-', '_' and '.'");
  return {};
}

hm::Result<SavedCopy> SaveProgressCopy(hm::Engine& engine, const fs::path& dataFolder, const std::string& name) {
  if (hm::Status named = CheckCopyName(name); !named) return named;
  hm::Result<fs::path> saves = SavesFolder(dataFolder, true);
  if (!saves) return saves.GetStatus();
  // Read in one go: the save store's change holds its lock while both are listed.
  std::vector<hm::StoredValue> values, preferences;
  if (!engine.Save().Transaction([&] {
        values = engine.Save().List();
        preferences = engine.Preferences().List();
      }))
    return hm::Status::Fail("the saved values could not be read");
  // Checked before anything is written, since preferences are copied with WriteInt alone.
  for (const hm::StoredValue& v : preferences)
    if (v.type != hm::StoreValueType::Int)
      return hm::Status::Fail("the preferences hold a float under \"" + v.key + "\", which a copy cannot keep");

  const fs::path final = *saves / name;
  const std::string pid = std::to_string(getpid());
  // For the name "a" and process 12 these are ".a.new-12" and ".a.old-12". They sit beside the
  // final folder so that each rename stays within one folder.
  const fs::path made = *saves / ("." + name + ".new-" + pid);
  const fs::path old = *saves / ("." + name + ".old-" + pid);
  std::error_code ec;
  fs::remove_all(made, ec);  // left by a run that stopped half way
  {
    // A log of its own, so that ErrorCount() speaks of this copy alone. The block closes both
    // stores before their folder is renamed.
    hm::Log log;
    std::unique_ptr<hm::SaveStore> save = hm::OpenSaveStore(made, log);
    std::unique_ptr<hm::PreferencesStore> prefs = hm::OpenPreferencesStore(made, log);
    const bool keptValues = save->Transaction([&] {
      for (const hm::StoredValue& v : values) WriteValue(*save, v);
    });
    const bool keptPreferences = prefs->Transaction([&] {
      for (const hm::StoredValue& v : preferences) prefs->WriteInt(v.key, v.intValue);
    });
    if (!keptValues || !keptPreferences || log.ErrorCount() > 0) {
      const std::string why = log.ErrorCount() > 0 ? FirstError(log) : "its values could not be written";
      // The stores are closed before the folder under them is deleted.
      save.reset();
      prefs.reset();
      fs::remove_all(made, ec);
      return hm::Status::Fail("the copy could not be made: " + why);
    }
  }
  SavedCopy result{fs::symlink_status(final, ec).type() != fs::file_type::not_found, values.size(), preferences.size()};
  // Looking for a copy that is not there may leave `ec` set, and the rename below would then be
  // skipped for a first save.
  ec.clear();
  // The old copy steps aside before the new one takes its name, and goes only then.
  if (result.replaced) fs::rename(final, old, ec);
  if (!ec) fs::rename(made, final, ec);
  if (ec) {
    const std::string why = ec.message();
    // Puts the old copy back when it had stepped aside but the new one could not follow. If the
    // first rename was the one that failed, `final` still exists and there is nothing to undo. The
    // reason was taken above because these calls overwrite `ec`.
    if (result.replaced && !fs::exists(final)) fs::rename(old, final, ec);
    fs::remove_all(made, ec);
    return hm::Status::Fail("the copy could not take its name " + final.string() + ": " + why);
  }
  // Comes before the old copy is deleted, so that the new name is on its way to disk first.
  SyncFolder(*saves);
  if (result.replaced) fs::remove_all(old, ec);
  return result;
}

hm::Result<LoadedCopy> LoadProgressCopy(hm::Engine& engine, const fs::path& dataFolder, const std::string& name) {
  if (hm::Status named = CheckCopyName(name); !named) return named;
  hm::Result<fs::path> saves = SavesFolder(dataFolder, false);
  if (!saves) return saves.GetStatus();
  const fs::path folder = *saves / name;
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory)
    return hm::Status::Fail("there is no save named " + name + " (saves lists them)");
  // A file that is not there would read as an empty store: a copy is whole or not loaded.
  for (const char* file : {kSaveFile, kPreferencesFile})
    if (fs::symlink_status(folder / file, ec).type() != fs::file_type::regular)
      return hm::Status::Fail("the save " + name + " is not whole: " + (folder / file).string() + " is missing");
  hm::Log log;
  hm::StoreOptions look;
  look.lookOnly = true;
  std::vector<hm::StoredValue> values, preferences;
  {
    auto save = hm::OpenSaveStore(folder, log, look);
    auto prefs = hm::OpenPreferencesStore(folder, log, look);
    values = save->List();
    preferences = prefs->List();
  }
  // The lists count only once the log shows no error, and the live stores have not been touched up
  // to here.
  if (log.ErrorCount() > 0) return hm::Status::Fail("the save " + name + " cannot be read: " + FirstError(log));
  for (const hm::StoredValue& v : preferences)
    if (v.type != hm::StoreValueType::Int)
      return hm::Status::Fail("the save " + name + " cannot be read: its preferences hold a float under \"" + v.key + "\"");

  LoadedCopy changed;
  hm::SaveStore& save = engine.Save();
  hm::PreferencesStore& prefs = engine.Preferences();
  bool kept = false;
  try {
    kept = save.Transaction([&] {
      // Compared inside the transaction, against what the store holds at that moment. The lists in
      // `changed` are both the work to do and the result handed back.
      Difference(save.List(), values, changed.saveSet, changed.saveRemoved);
      for (const std::string& key : changed.saveRemoved) save.Remove(key);
      for (const hm::StoredValue& v : changed.saveSet) WriteValue(save, v);
      // Runs inside the save store's change, so that a refusal here can still undo the save
      // store's part by throwing.
      if (!prefs.Transaction([&] {
            Difference(prefs.List(), preferences, changed.prefSet, changed.prefRemoved);
            for (const std::string& key : changed.prefRemoved) prefs.Remove(key);
            for (const hm::StoredValue& v : changed.prefSet) prefs.WriteInt(v.key, v.intValue);
          }))
        throw NotKept{};
    });
  } catch (const NotKept&) {
    kept = false;
  }
  if (!kept) return hm::Status::Fail("the stores could not take the save " + name + " (the log says why); nothing changed");
  return changed;
}

std::vector<CopyEntry> ListProgressCopies(const fs::path& dataFolder) {
  std::vector<CopyEntry> out;
  hm::Result<fs::path> saves = SavesFolder(dataFolder, false);
  if (!saves) return out;
  std::error_code ec;
  fs::directory_iterator it(*saves, ec), end;
  // The count bounds the work in a crowded folder. An error while stepping ends the loop and keeps
  // what was found so far.
  for (int n = 0; !ec && it != end && n < 10'000; it.increment(ec), ++n) {
    const std::string name = it->path().filename().string();
    std::error_code skip;
    if (!CheckCopyName(name) || it->symlink_status(skip).type() != fs::file_type::directory) continue;
    struct stat st {};
    // The time is the last change of the copy's save file, or 0 when that cannot be read; the copy
    // is listed either way.
    out.push_back({name, stat((it->path() / kSaveFile).c_str(), &st) == 0 ? st.st_mtime : 0});
  }
  // Folders are read in no set order. Names compare by character code, so "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const CopyEntry& a, const CopyEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace hollowmere
