/*
 * File access for the engine through plain POSIX calls, with failures returned as a status whose
 * text names the path and the system's reason. Reading gathers a file chunk by chunk up to a size
 * limit. Writing and the existence test are static and use only the path they are given, not the
 * stored folder.
 */
#include "web/DataFolder.h"

#include "core/Engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hm {

namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

DataFolder& DataFolder::Of(Engine& engine) { return engine.Scoped<DataFolder>(); }

bool DataFolder::FileExists(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<std::vector<std::uint8_t>> DataFolder::ReadAllBytes(const std::string& path) const {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Fail(Reason("cannot open", path));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is built before close, which may overwrite errno.
      Status failed = Status::Fail(Reason("cannot read", path));
      ::close(fd);
      return failed;
    }
    if (n == 0) break;
    // The bytes held never exceed the limit, so the subtraction cannot wrap; a file of exactly
    // maxReadBytes passes.
    if (static_cast<std::size_t>(n) > maxReadBytes - bytes.size()) {
      ::close(fd);
      return Status::Fail("cannot read " + path + ": larger than " + std::to_string(maxReadBytes) + " bytes");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

Status DataFolder::WriteAllBytes(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode) {
  // Same directory as the target, since rename cannot cross file systems.
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Status::Fail(Reason("cannot write", path));
  ::fchmod(fd, static_cast<mode_t>(mode));
  auto fail = [&](const char* what) {
    Status failed = Status::Fail(Reason(what, path));
    ::close(fd);
    ::unlink(temp.c_str());
    return failed;
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    // A write may take fewer bytes than asked; the next pass continues from there.
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush");
  // The `fail` helper would close the descriptor a second time, so cleanup from here only unlinks.
  if (::close(fd) != 0) {
    Status failed = Status::Fail(Reason("cannot write", path));
    ::unlink(temp.c_str());
    return failed;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Status failed = Status::Fail(Reason("cannot replace", path));
    ::unlink(temp.c_str());
    return failed;
  }
  return {};
}

}  // namespace hm
