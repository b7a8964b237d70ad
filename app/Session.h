// Carries out session-script commands on a running engine: player actions, time,
// and expectations checked against what a player or a file would see. Made by the
// `run` and `play` commands (and tests) for one engine; lives as long as the run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Script.h"
#include "core/Engine.h"
#include "media/Audio.h"
#include "scene/Registry.h"

namespace hollowmere {

// What can be checked before running: component types, their fields and operations,
// event fields for `fire`, argument counts. An error text, empty when fine.
std::string CheckNames(const Command& command, const hm::ComponentRegistry& registry);

class Session {
 public:
  struct Result {
    bool ok = true;
    bool expectation = false;  // the line was an `expect`
    std::string message;       // why it failed: what was found, or what stood in the way
    std::string output;        // what `look` shows
  };

  // Both must outlive the session.
  Session(hm::Engine& engine, const hm::ComponentRegistry& registry);

  Result Execute(const Command& command);
  // The active objects with their labels, sliders and clickable buttons.
  std::string Look() const;

  // Drives `ads` and `network` lines; returns an error text, empty when done.
  // Unset, those lines fail as not available.
  std::function<std::string(const Command&)> world;

 private:
  Result Act(const Command& c);
  Result Expect(const Command& c);
  // Marks where "since the last time advance" begins for `expect log` and `expect played`.
  void MarkTimeAdvance();

  hm::Engine& engine_;
  const hm::ComponentRegistry& registry_;
  std::size_t logMark_ = 0;
  std::vector<std::pair<hm::Ref<hm::AudioSource>, std::size_t>> audioMarks_;
};

}  // namespace hollowmere
