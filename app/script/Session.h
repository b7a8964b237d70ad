// Carries out session-script commands on a running engine: player actions, time,
// and expectations checked against what a player or a file would see. Made by the
// `run` and `play` commands (and tests) for one engine; lives as long as the run.
// What each line does is its verb's (Verbs.h); the session holds what lines share.
#pragma once

#include <cstddef>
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
  using Result = StepResult;

  // Both must outlive the session.
  Session(hm::Engine& engine, const hm::ComponentRegistry& registry);

  Result Execute(const Command& command);
  // The active objects, each with what its components show of themselves.
  std::string Look() const;

  hm::Engine& GetEngine() const { return engine_; }
  const hm::ComponentRegistry& Registry() const { return registry_; }

  // Marks where "since the last time advance" begins; the time verbs call it
  // before they run frames.
  void MarkTimeAdvance();
  // Log lines before this index were written before the last time advance.
  std::size_t LogMark() const { return logMark_; }
  // Entries of the source's history before this index were asked for before the
  // last time advance (0 for a source made since).
  std::size_t AudioMark(const hm::AudioSource& source) const;

 private:
  hm::Engine& engine_;
  const hm::ComponentRegistry& registry_;
  std::size_t logMark_ = 0;
  std::vector<std::pair<hm::Ref<hm::AudioSource>, std::size_t>> audioMarks_;
};

}  // namespace hollowmere
