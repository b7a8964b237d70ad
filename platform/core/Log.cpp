/*
 * Stamps and stores each line, then answers queries by scanning the stored list.
 */
#include "core/Log.h"

#include <algorithm>

namespace hm {

void Log::Write(LogLevel level, std::string_view text) {
  lines_.push_back(LogLine{level, std::string(text), frame});
  // The line is stored first, so the sink finds it last in Lines().
  if (sink) sink(lines_.back());
}

bool Log::Contains(std::string_view text, std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i)
    if (lines_[i].text == text) return true;
  return false;
}

std::size_t Log::ErrorCount() const {
  return static_cast<std::size_t>(std::count_if(
      lines_.begin(), lines_.end(), [](const LogLine& l) { return l.level == LogLevel::Error; }));
}

}  // namespace hm
