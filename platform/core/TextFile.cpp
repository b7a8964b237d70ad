#include "core/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hm {

namespace {

std::string Reason(int error) {
  if (error == ENOENT || error == ENOTDIR) return "does not exist";
  return "cannot be read: " + std::generic_category().message(error);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string DescribeSize(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::string> ReadTextFile(const std::filesystem::path& file, std::size_t limit) {
  // Non-blocking, so that opening a pipe with no writer returns at once; the
  // regular-file check below then refuses it.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) {
    return Status::Fail(Reason(errno));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    return Status::Fail(Reason(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    return Status::Fail("is a folder, not a file");
  }
  if (!S_ISREG(st.st_mode)) {
    return Status::Fail("is not a regular file");
  }
  const std::string tooLarge = "is larger than " + DescribeSize(limit) + ", the most a file read as text may hold";
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit) {
    return Status::Fail(tooLarge);
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  // Read to the end, not to the size seen: the file may change meanwhile, and a
  // file that grew past the limit is refused all the same.
  while (true) {
    if (have == text.size()) {
      if (text.size() > limit) {
        return Status::Fail(tooLarge);
      }
      text.resize(std::min(limit + 1, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd.Get(), text.data() + have, text.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Fail(Reason(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > limit) {
    return Status::Fail(tooLarge);
  }
  text.resize(have);
  return text;
}

}  // namespace hm
