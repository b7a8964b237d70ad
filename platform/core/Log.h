// Engine log: information and error lines, kept for tests and the session runner.
// Owned by the engine; lines live as long as the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  std::int64_t frame;  // engine frame count when written
};

class Log {
 public:
  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }

  const std::vector<LogLine>& Lines() const { return lines_; }
  // True when some line at or after index `from` has exactly this text.
  bool Contains(std::string_view text, std::size_t from = 0) const;
  std::size_t ErrorCount() const;
  void Clear() { lines_.clear(); }

  // Called for every line as it is written (the command-line trace).
  std::function<void(const LogLine&)> sink;
  // Read by Write to stamp each line; the engine keeps it current.
  std::int64_t frame = 0;

 private:
  void Write(LogLevel level, std::string_view text);
  std::vector<LogLine> lines_;
};

}  // namespace hm
