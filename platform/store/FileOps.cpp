/*
 * Works on store files through file system calls, without opening the database. Looking at a path
 * yields its size and first bytes, the kind of input the header checks take. Moving a database
 * aside goes through the no-replace rename for it and then for each companion, so a file already
 * set aside is not overwritten. A temporary copy lives in its own folder, which goes when the
 * TempCopy object does.
 */
#include "store/FileOps.h"

#include <fcntl.h>
#include <stdio.h>   // renameat2
#include <stdlib.h>  // mkdtemp
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace hm::store_internal {

namespace {

// The files that belong to a database besides itself. A rollback journal only ever sits beside a
// database that is not ours, but it is part of that database all the same.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

}  // namespace

// Does not follow links, so a dangling symlink still counts as taking the name. A status that
// cannot be read counts as absent.
bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

FileFacts Look(const std::string& path, std::size_t headBytes) {
  FileFacts f;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    f.error = errno;
    return f;
  }
  f.regular = S_ISREG(st.st_mode);
  if (!f.regular) return f;
  // The type is checked before opening because opening a FIFO could block. O_NOFOLLOW covers a
  // link put there since, and fstat takes the size from the file actually opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &st) != 0) {
    f.error = errno;
    if (fd >= 0) close(fd);
    return f;
  }
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(f.size, headBytes)));
  std::size_t got = 0;
  while (got < f.head.size()) {
    const ssize_t n = pread(fd, f.head.data() + got, f.head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error stops here without setting `error`; `head` is then cut to the
    // bytes read, so it can be shorter than `size` suggests.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  f.head.resize(got);
  close(fd);
  return f;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot rename without replacing; a hard link refuses to overwrite too.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) return errno;
  return 0;
}

int SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is saved before close, which may change it.
  const int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return err;
}

Result<std::string> MoveAside(const std::filesystem::path& file) {
  const std::string base = file.string();
  for (int n = 1; n <= 100000; ++n) {
    const std::string target = base + ".damaged-" + std::to_string(n);
    // A leftover companion also rules a name out: with only "x.damaged-1-wal" present, "x" moves
    // to "x.damaged-2", since a database must not be paired with another's log.
    if (Exists(target) || std::any_of(std::begin(kCompanions), std::end(kCompanions),
                                      [&](const char* s) { return Exists(target + s); }))
      continue;
    int err = RenameNoReplace(base, target);
    // The name was taken after the check above, so the next number is tried.
    if (err == EEXIST) continue;
    if (err != 0) return Status::Fail(std::strerror(err));
    for (const char* suffix : kCompanions) {
      if (!Exists(base + suffix)) continue;
      err = RenameNoReplace(base + suffix, target + suffix);
      if (err != 0)
        return Status::Fail(std::string("moved ") + base + " to " + target + " but not its " + suffix +
                            " file: " + std::strerror(err));
    }
    return target;
  }
  return Status::Fail("no free name");
}

std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      uri += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminator: a space becomes "%20", and "?" becomes
      // "%3F" so that it cannot start the query early.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?" + query;
}

TempCopy::~TempCopy() {
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

Result<std::string> TempCopy::Make(const std::filesystem::path& file) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "hollowmere-store-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) return Status::Fail("cannot make a temporary folder");
  folder_ = pattern;
  const std::filesystem::path copy = folder_ / file.filename();
  std::filesystem::copy_file(file, copy, ec);
  // The -wal file must exist too: without it this copy fails, and so does Make.
  if (!ec) std::filesystem::copy_file(file.string() + "-wal", copy.string() + "-wal", ec);
  if (ec) return Status::Fail("cannot copy it to " + folder_.string() + ": " + ec.message());
  return copy.string();
}

}  // namespace hm::store_internal
