// What the console's screen showed, written to a file as plain text (`transcript FILE`):
// the game's lines and the typed ones as the player saw them, without a terminal's control
// sequences. Also the check every file a player names for the game to write goes through.
#pragma once

#include <filesystem>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace hollowmere {

// Ok when `file` may be written by the game: a regular file or none yet. Anything else
// (a folder, a pipe or a device, which could hold the game up or are not a player's file)
// gets why not.
hm::Status CheckOutputFile(const std::filesystem::path& file);

class Transcript {
 public:
  Transcript() = default;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  ~Transcript() { Close(); }

  // Starts a fresh file, or says why not; `keepOff` are files it must never be (the record,
  // the history).
  hm::Status Open(const std::filesystem::path& file, const std::vector<std::filesystem::path>& keepOff);
  // Whole lines of what was shown. A write that fails stops the transcript: TakeFailure says
  // so once (ok after that, and while nothing failed).
  void Write(std::string_view text);
  hm::Status TakeFailure();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& File() const { return file_; }

 private:
  int fd_ = -1;
  std::filesystem::path file_;
  hm::Status failure_;
};

// What is written through it goes on to `to`, and into the transcript while one is written:
// piped play's output, the game's trace and the answers in the order they came.
class TranscriptTee : public std::streambuf {
 public:
  TranscriptTee(std::streambuf* to, Transcript& transcript) : to_(to), transcript_(transcript) {}

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
  Transcript& transcript_;
};

}  // namespace hollowmere
