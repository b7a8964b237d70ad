// The build list file, read from a temporary content folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/BuildList.h"

namespace {

namespace fs = std::filesystem;

// One folder per process, removed at a normal exit.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "hm-fuzz-build-list-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    // With an error code, a failed removal is ignored instead of throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempFolder folder;
  {
    // Truncation drops the previous input's bytes, and the stream closes with this block, so the
    // file is complete before ReadBuildList opens it.
    std::ofstream out(folder.path / "build.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  std::vector<hm::SceneError> errors;
  for (const auto& e : hm::ReadBuildList(folder.path, errors)) (void)e.file.string();
  for (const auto& e : errors) (void)e.ToString();
  return 0;
}
