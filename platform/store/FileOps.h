// The file operations the store file needs beyond what the database library does:
// looking at a path without following it, renaming without replacing, syncing,
// moving a damaged file aside with its companions, and a private copy to read from.
// Each reports failure by its result, never by throwing. Internal to platform/store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Status.h"

namespace hm::store_internal {

// Whether anything (a file, a folder, a dangling link) is at `p`.
[[nodiscard]] bool Exists(const std::filesystem::path& p);

// What the file system says of one path, and its first bytes.
struct FileFacts {
  int error = 0;  // errno of looking; ENOENT: there is no such file
  bool regular = false;
  std::uint64_t size = 0;
  std::string head;
};
// Up to `headBytes` of a regular file; a link is not followed.
[[nodiscard]] FileFacts Look(const std::string& path, std::size_t headBytes);

// 0 or an errno; never replaces an existing file.
[[nodiscard]] int RenameNoReplace(const std::string& from, const std::string& to);

// 0 or an errno; `flags` open the path (O_RDONLY, with O_DIRECTORY for a folder).
[[nodiscard]] int SyncPath(const std::string& path, int flags);

// Moves the file and its companions (-wal, -shm, -journal) to the first
// "<file>.damaged-N" whose names are all free, so that the moved set can still be
// opened as one database; the name it now has.
Result<std::string> MoveAside(const std::filesystem::path& file);

// A file: URI of a path, for the open options that only a URI can carry.
[[nodiscard]] std::string FileUri(const std::string& path, const char* query);

// A copy of a database and its -wal in a fresh private folder, removed with it.
class TempCopy {
 public:
  TempCopy() = default;
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;
  ~TempCopy();
  // The copy's path.
  Result<std::string> Make(const std::filesystem::path& file);

 private:
  std::filesystem::path folder_;
};

}  // namespace hm::store_internal
