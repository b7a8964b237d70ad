#include "store/FileFormat.h"

#include <algorithm>
#include <cstdio>

namespace hm::store_internal {

namespace {

std::uint32_t Be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t Le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]));
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

}  // namespace

HeaderCheck CheckDatabaseHeader(std::string_view head, std::uint64_t fileSize) {
  HeaderCheck c;
  auto damaged = [&c](std::string why) {
    c.verdict = FileVerdict::Damaged;
    c.reason = "is damaged (" + std::move(why) + ")";
    return c;
  };
  if (fileSize == 0) return damaged("the file is empty");
  if (fileSize < kHeaderSize || head.size() < kHeaderSize)
    return damaged("the file is " + std::to_string(fileSize) + " bytes, shorter than a database header");
  if (head.substr(0, 16) != std::string_view("SQLite format 3\0", 16)) return damaged("not a database");
  const std::uint32_t field = Be32(head, 14) & 0xffffu;  // the two bytes at 16
  const std::uint32_t pageSize = field == 1 ? 65536 : field;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
    return damaged("its header gives no valid page size (" + std::to_string(field) + ")");
  // Pages are only ever written whole, so a file that does not end on a page boundary was cut
  // short (or added to); the database would read the missing bytes as zeros without a word.
  if (fileSize % pageSize != 0)
    return damaged("its " + std::to_string(fileSize) + " bytes are not a whole number of " +
                   std::to_string(pageSize) + "-byte pages");
  // The file format versions for writing and for reading: 1 (rollback journal) or 2 (WAL). The
  // database opens a file with a higher one for writing read-only, and one with a higher one for
  // reading not at all: such a store could never be written again.
  for (const auto& [at, what] : {std::pair{18, "writing"}, std::pair{19, "reading"}})
    if (const auto version = static_cast<unsigned char>(head[at]); version != 1 && version != 2)
      return damaged("its header gives file format version " + std::to_string(version) + " for " + what +
                     "; only 1 and 2 can be written");
  c.walMode = head[18] == 2 && head[19] == 2;
  // Players' saves from the build before the marks carry neither, and that build always kept
  // its files in WAL mode. Such a file is checked like ours (table text, -wal, pages) and set
  // aside only if it fails; throwing away a returning player's progress is no safe default.
  if (Be32(head, 68) == 0 && Be32(head, 60) == 0 && c.walMode) {
    c.verdict = FileVerdict::Ours;
    c.pageSize = pageSize;
    c.unmarked = true;
    return c;
  }
  if (const std::uint32_t id = Be32(head, 68); id != kApplicationId) {
    c.verdict = FileVerdict::Foreign;
    c.reason = "is not a store of this game (a database with application id " + Hex(id) + ")";
    return c;
  }
  if (const std::uint32_t version = Be32(head, 60); version != kSchemaVersion) {
    c.verdict = FileVerdict::Foreign;
    c.reason = "is a store of schema version " + std::to_string(version) + "; this build reads version " +
               std::to_string(kSchemaVersion);
    return c;
  }
  c.verdict = FileVerdict::Ours;
  c.pageSize = pageSize;
  return c;
}

Status CheckWalHeader(std::string_view head, std::uint64_t walSize, std::uint32_t pageSize) {
  if (walSize == 0) return {};
  const std::string_view start = head.substr(0, kWalHeaderSize);
  // A log that was extended but never written holds nothing that was ever committed.
  if (start.size() == std::min<std::uint64_t>(walSize, kWalHeaderSize) &&
      std::all_of(start.begin(), start.end(), [](char b) { return b == 0; }))
    return {};
  if (walSize < kWalHeaderSize || head.size() < kWalHeaderSize)
    return Status::Fail("its -wal file is " + std::to_string(walSize) + " bytes, shorter than its header");
  const std::uint32_t magic = Be32(head, 0);
  if (magic != 0x377f0682 && magic != 0x377f0683) return Status::Fail("its -wal file is not a write-ahead log");
  if (Be32(head, 4) != 3007000) return Status::Fail("its -wal file has an unknown format version");
  if (Be32(head, 8) != pageSize)
    return Status::Fail("its -wal file holds pages of " + std::to_string(Be32(head, 8)) + " bytes, the database " +
                        std::to_string(pageSize));
  // The header's own checksum: 32-bit words in the byte order the magic number names.
  std::uint32_t s0 = 0, s1 = 0;
  for (std::size_t at = 0; at < 24; at += 8) {
    const bool big = (magic & 1) != 0;
    s0 += (big ? Be32(head, at) : Le32(head, at)) + s1;
    s1 += (big ? Be32(head, at + 4) : Le32(head, at + 4)) + s0;
  }
  if (s0 != Be32(head, 24) || s1 != Be32(head, 28))
    return Status::Fail("the header of its -wal file fails its checksum");
  return {};
}

}  // namespace hm::store_internal
