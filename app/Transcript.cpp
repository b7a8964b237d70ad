/*
 * Copies output into a regular file as plain text. TranscriptTee passes characters to its target
 * buffer first, then hands what was accepted to Transcript, which strips them line by line and
 * writes to a descriptor. A failed write closes the file and keeps the reason until TakeFailure
 * collects it, while the target goes on receiving output.
 */
#include "Transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "Console.h"

namespace hollowmere {

namespace fs = std::filesystem;

hm::Status CheckOutputFile(const fs::path& file) {
  if (file.empty()) return hm::Status::Fail("no file named");
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);  // where a link leads
  // Tested before ec, which may also be set for a missing file; Open creates that one.
  if (st.type() == fs::file_type::not_found) return {};
  if (ec) return hm::Status::Fail("cannot look at " + file.string() + ": " + ec.message());
  if (st.type() == fs::file_type::directory) return hm::Status::Fail(file.string() + " is a folder");
  if (st.type() != fs::file_type::regular) return hm::Status::Fail(file.string() + " is not a regular file");
  return {};
}

hm::Status Transcript::Open(const fs::path& file, const std::vector<fs::path>& keepOff) {
  if (hm::Status writable = CheckOutputFile(file); !writable) return writable;
  std::error_code ec;
  // Compares the files themselves, so a link or another spelling is caught. This must precede
  // open, whose O_TRUNC empties the file.
  for (const fs::path& other : keepOff)
    if (fs::equivalent(file, other, ec))
      return hm::Status::Fail(file.string() + " is the game's own " + other.filename().string());
  // Not blocking: a pipe put in its place since the check is refused rather than waited on.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return hm::Status::Fail("cannot write " + file.string() + ": " + std::strerror(errno));
  struct stat st {};
  // Asks about the descriptor actually opened, as the path may have changed since the check.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return hm::Status::Fail(file.string() + " is not a regular file");
  }
  // The previous transcript is closed only here, so a failed Open leaves it running.
  Close();
  fd_ = fd;
  file_ = file;
  failure_ = {};
  return {};
}

void Transcript::Write(std::string_view text) {
  if (fd_ < 0 || text.empty()) return;
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Each line is stripped without its newline, which is put back afterwards.
    plain += StripControls(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    plain += '\n';
    at = end + 1;
  }
  // write may take only part of the text, so the loop resumes at the first byte not taken.
  for (std::size_t done = 0; done < plain.size();) {
    const ssize_t n = write(fd_, plain.data() + done, plain.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = hm::Status::Fail("the transcript " + file_.string() + " could not be written (" +
                                  (n < 0 ? std::strerror(errno) : "nothing was taken") + "); it is stopped");
      Close();
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Clears the failure as it returns it, so each is reported once.
hm::Status Transcript::TakeFailure() { return std::exchange(failure_, {}); }

void Transcript::Close() {
  if (fd_ >= 0) close(fd_);
  // With -1 a repeated Close does nothing and Write returns at once.
  fd_ = -1;
}

int TranscriptTee::overflow(int c) {
  // eof carries no character to write; not_eof returns a value that means success.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char ch = static_cast<char>(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize TranscriptTee::xsputn(const char* s, std::streamsize n) {
  const std::streamsize put = to_->sputn(s, n);
  transcript_.Write(std::string_view(s, static_cast<std::size_t>(put)));
  return put;
}

}  // namespace hollowmere
