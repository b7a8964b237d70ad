// Carries out session-script commands on a running engine: player actions, time,
// and expectations checked against what a player or a file would see. Made by the
// `run` and `play` commands (and tests) for one engine; lives as long as the run.
// What each line does is its verb's (Verbs.h); the session holds what lines share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Changes.h"
#include "Script.h"
#include "core/EngineFwd.h"
#include "core/Status.h"
#include "media/Audio.h"
#include "scene/Registry.h"

namespace hollowmere {

// What can be checked before running: component types, their fields and operations,
// event fields for `fire`, argument counts.
hm::Status CheckNames(const Command& command, const hm::ComponentRegistry& registry);

class Session {
 public:
  using Result = StepResult;

  // Both must outlive the session.
  Session(hm::Engine& engine, const hm::ComponentRegistry& registry);

  Result Execute(const Command& command);
  // What is on screen: the active objects that show something (labels, controls, bodies),
  // under their parents, and a count of the rest; with `all`, every active object.
  std::string Look(bool all = false) const;
  // One object (active or not) and everything under it, or why not (there is none).
  hm::Result<std::string> LookAt(const std::string& id) const;
  // The buttons and sliders a player can use now, one a line.
  std::string LookButtons() const;
  // The trigger volumes a player can walk into now, with where each is, one a line.
  std::string LookVolumes() const;
  // What changed since the last look of any form (the session's start before the first).
  std::string LookChanged();
  // Where `look changed` starts from next: now (every look marks it).
  void MarkLooked();

  // What the command adds to a session, which itself knows the platform only. Unset
  // means the session has none: `status` and `look --picture` then say so.
  struct Hooks {
    // One line: the scene and the player's counts as the game shows them.
    std::function<std::string(Session&)> status;
    // Draws the scene to a PNG file.
    std::function<hm::Status(Session&, const std::string& file)> picture;
  };
  Hooks hooks;
  // `look` puts the name a player reads beside each id ("playButton (Play): button"), as the
  // console on a terminal asks; scripts and pipes read the ids alone.
  bool displayNames = false;
  // Objects' ids as a line names them, for suggestions when one is mistyped.
  std::vector<std::string> Ids() const;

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
  // The same for the other histories a script reads: what an animation player or an
  // animator played, what the HUD notifier showed; nullptr for a component without one.
  static const std::vector<std::string>* History(const hm::Component& c);
  std::size_t HistoryMark(const hm::Component& c) const;

 private:
  hm::Engine& engine_;
  const hm::ComponentRegistry& registry_;
  std::size_t logMark_ = 0;
  std::vector<std::pair<hm::Ref<hm::AudioSource>, std::size_t>> audioMarks_;
  std::vector<std::pair<hm::Ref<hm::Component>, std::size_t>> historyMarks_;
  ScreenSnapshot lastLook_;
};

}  // namespace hollowmere
