// Where kits report what they do: one trace line per request or change, kept apart
// from the game's log. Engine-wide; the command-line runner prints the lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

class Engine;

class KitTrace {
 public:
  // The engine's one trace, made on first use.
  static KitTrace& Of(Engine& engine);

  // "[kit] text"
  void Write(std::string_view kit, std::string_view text);
  const std::vector<std::string>& Lines() const { return lines_; }

  // Called for every line as it is written.
  std::function<void(const std::string&)> sink;

 private:
  std::vector<std::string> lines_;
};

// Writes to the engine's kit trace.
void TraceKit(Engine& engine, std::string_view kit, std::string_view text);

}  // namespace hm
