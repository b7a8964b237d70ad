// What a store file must look like before it is opened: the marks of this game's files
// in the database header, and the checks of the header and of the -wal file's, which
// read bytes only (never the database library). Internal to platform/store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Status.h"

namespace hm::store_internal {

// Marks of our files in the database header: a file without them was not made by this game.
inline constexpr std::uint32_t kApplicationId = 0x484d5354;  // "HMST"
inline constexpr std::uint32_t kSchemaVersion = 1;
inline constexpr std::size_t kHeaderSize = 100;
inline constexpr std::size_t kWalHeaderSize = 32;

enum class FileVerdict {
  Ours,     // marked as ours and whole, as far as its header and size tell
  Damaged,  // not a database, or not all of one
  Foreign,  // a database, but not one this game made (or of another schema version)
};

struct HeaderCheck {
  FileVerdict verdict = FileVerdict::Damaged;
  std::string reason;          // for the log line; empty for Ours
  std::uint32_t pageSize = 0;  // valid when the verdict is Ours
  bool walMode = false;
  // Made before files were marked: taken as ours only once its contents prove it, then marked.
  bool unmarked = false;
};

// `head` holds the file's first bytes (up to kHeaderSize), `fileSize` its length.
[[nodiscard]] HeaderCheck CheckDatabaseHeader(std::string_view head, std::uint64_t fileSize);

// Ok when the -wal file can be trusted: absent, empty, never written (zeros), or with a valid
// header for pages of `pageSize` bytes. Otherwise why it cannot: the database would silently drop
// whatever it holds.
Status CheckWalHeader(std::string_view head, std::uint64_t walSize, std::uint32_t pageSize);

}  // namespace hm::store_internal
