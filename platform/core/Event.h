// Event wiring: an ordered list of actions (a call of a component operation, or
// showing or hiding an object) run when a control, volume or kit event fires.
// Set up by scene files or code; lives in the component that owns the event.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hm {

class Event {
 public:
  using Action = std::function<void()>;

  // `description` names the action for traces and `look` ("shop.NextCharacter()").
  void Add(Action action, std::string description = {}) {
    actions_.push_back({std::make_shared<const Action>(std::move(action)), std::move(description)});
  }
  // Runs every action in order. An action added while running waits for the next time.
  void Invoke() const {
    const std::size_t n = actions_.size();
    for (std::size_t i = 0; i < n && i < actions_.size(); ++i) {
      // Held apart from the list: an action that adds or clears actions would
      // otherwise move or free the very function that is running.
      const std::shared_ptr<const Action> run = actions_[i].run;
      (*run)();
    }
  }
  std::size_t Size() const { return actions_.size(); }
  bool Empty() const { return actions_.empty(); }
  const std::string& Description(std::size_t i) const { return actions_.at(i).description; }
  void Clear() { actions_.clear(); }

  // The wiring's scene-file form (JSON text) when it came from a scene, so that a
  // copy of its object can be wired afresh to the copy's own targets.
  std::string wiring;

 private:
  struct Entry {
    std::shared_ptr<const Action> run;
    std::string description;
  };
  std::vector<Entry> actions_;
};

}  // namespace hm
