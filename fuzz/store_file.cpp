// Opening a save store whose files are the input: a database file and, optionally, its -wal.
// The input is a 4-byte little-endian length of the database part, the database, then the -wal
// (absent when nothing is left). Whatever the bytes, looking at the store changes no file, and
// a value the game writes after opening it is there when the store is opened again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/Log.h"
#include "store/SaveStore.h"

namespace {

namespace fs = std::filesystem;

// One folder per process, removed at a normal exit.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "hm-fuzz-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void Write(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempFolder temp;
  const fs::path folder = temp.path / "data";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);

  size_t dbSize = 0;
  if (size >= 4) dbSize = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
  const size_t rest = size >= 4 ? size - 4 : 0;
  if (dbSize > rest) dbSize = rest;
  Write(folder / "save.db", data + 4 * (size >= 4), dbSize);
  if (rest > dbSize) Write(folder / "save.db-wal", data + 4 + dbSize, rest - dbSize);

  const auto before = Contents(folder);
  {
    hm::Log log;
    hm::StoreOptions look;
    look.lookOnly = true;
    auto store = hm::OpenSaveStore(folder, log, look);
    for (const auto& v : store->List()) (void)store->ReadInt(v.key, 0);
  }
  if (Contents(folder) != before) std::abort();  // looking moved, made or changed a file

  hm::StoreOptions play;
  play.durable = false;
  {
    hm::Log log;
    auto store = hm::OpenSaveStore(folder, log, play);
    (void)store->List();
    // A change the store cannot keep is logged; what matters here is that nothing breaks.
    static_cast<void>(store->Transaction([&] { store->WriteInt("fuzz", store->ReadInt("Coins", 0) == 7 ? 8 : 7); }));
    store->WriteFloat("fuzzed", 0.5f);
  }
  {
    hm::Log log;
    auto store = hm::OpenSaveStore(folder, log, play);
    const std::int32_t kept = store->ReadInt("fuzz", 0);
    if ((kept != 7 && kept != 8) || store->ReadFloat("fuzzed", 0) != 0.5f) std::abort();
    if (log.ErrorCount() != 0) std::abort();  // the store it made itself was not clean
  }
  return 0;
}
