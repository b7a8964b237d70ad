// The frame's passes as the engine keeps them: which components each pass visits,
// the components waiting for their first frame, and the sequences' timers. Core's
// own: no header outside core/ sees it, so what a caller may use stays in Engine.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/Sequence.h"

namespace hm::detail {

// One component of a pass, and whether it is started, active and enabled: kept
// here, the pass reads no component it skips, and one it calls only through its call.
struct PassEntry {
  Component* component;  // nullptr where removed
  bool runs;
};

// The components of one pass in creation order. While the pass walks `entries` they
// stay where they are: one made meanwhile joins at the end once the walk is over,
// and its place counts on from the end of `entries`.
struct PassList {
  std::vector<PassEntry> entries, joining;
  int walks = 0;

  void Add(Component& c, std::uint32_t& slot) {
    slot = static_cast<std::uint32_t>(entries.size() + joining.size());
    (walks > 0 ? joining : entries).push_back({&c, false});
  }
  PassEntry* Find(const Component& c, std::uint32_t slot) {
    PassEntry* e = nullptr;
    if (slot < entries.size()) e = &entries[slot];
    else if (slot - entries.size() < joining.size()) e = &joining[slot - entries.size()];
    return e && e->component == &c ? e : nullptr;
  }
  // Drops removed entries, between walks, and tells the others their new places.
  void CloseUp(std::uint32_t Component::*slot) {
    std::erase_if(entries, [](const PassEntry& e) { return e.component == nullptr; });
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].component->*slot = static_cast<std::uint32_t>(i);
  }

  // Runs `call` on each component that runs; a step that throws is handed to
  // `failed(component, why)` (why is null for what is no std::exception).
  template <class Call, class Failed>
  void Walk(Call call, Failed failed) {
    // One guard for the whole pass, not one per call: nothing is paid while no step
    // throws, and after one does the pass goes on with the next component. A component
    // made meanwhile is not started before the next frame: the walk ends where the list
    // ended when it began, and the list does not move under it.
    ++walks;
    const PassEntry* at = entries.data();
    const PassEntry* const end = at + entries.size();
    for (;;) {
      try {
        for (; at != end; ++at)
          if (at->runs) call(*at->component);
        break;
      } catch (const std::exception& e) {
        if (Component* c = at->component) failed(*c, e.what());
      } catch (...) {
        if (Component* c = at->component) failed(*c, nullptr);
      }
      ++at;
    }
    if (--walks == 0 && !joining.empty()) {
      entries.insert(entries.end(), joining.begin(), joining.end());
      joining.clear();
    }
  }
};

// A component enabled and not yet started, in the first-frame pass's list.
struct Waiting {
  std::size_t order;     // its registry index: the list is sorted by it
  Component* component;  // nullptr where removed, until the list is next closed up
};

// A sequence parked until a time.
struct Timer {
  double end;
  std::uint64_t order;
  std::int64_t frame;  // frame in which the wait began: resumes in a later one
  std::weak_ptr<SequenceControl> sequence;
  bool operator>(const Timer& o) const { return end != o.end ? end > o.end : order > o.order; }
};
using TimerQueue = std::priority_queue<Timer, std::vector<Timer>, std::greater<>>;

struct FramePasses {
  // Components whose type overrides the every-frame or the physics step, in creation
  // order: a pass visits no one else.
  PassList frame, physics;

  // Enabled, not yet started, in creation order; startingAt is the first-frame
  // pass's place while it runs.
  std::vector<Waiting> waiting;
  std::optional<std::size_t> startingAt;
  // The first entry of the waiting list at or after this place in creation order.
  std::vector<Waiting>::iterator WaitingPlace(std::size_t registryIndex) {
    return std::lower_bound(waiting.begin(), waiting.end(), registryIndex,
                            [](const Waiting& w, std::size_t index) { return w.order < index; });
  }

  // The sequence step: timers by game and by real time, and the sequences due.
  TimerQueue gameTimers, realTimers;
  std::vector<Timer> deferred;
  std::vector<std::weak_ptr<SequenceControl>> ready, resuming;
  std::uint64_t timerOrder = 0;
  // Moves the timers of `queue` due at `now` to the ready list, but those that began
  // in frame `frame`, which wait for the next.
  void CollectDue(TimerQueue& queue, double now, std::int64_t frame) {
    while (!queue.empty() && queue.top().end <= now + 1e-9) {
      Timer t = queue.top();
      queue.pop();
      if (t.frame == frame) deferred.push_back(std::move(t));  // began this frame: not before the next
      else ready.push_back(std::move(t.sequence));
    }
    for (Timer& t : deferred) queue.push(std::move(t));
    deferred.clear();
  }

  // Whether a walk of one of the lists is under way, which must not move.
  bool Walking() const { return frame.walks || physics.walks || startingAt; }
};

}  // namespace hm::detail
