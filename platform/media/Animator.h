// Animator: plays animation states by name. Headless, it remembers which states
// were asked for. Lives with its object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"

namespace hm {

class Animator : public Component {
 public:
  std::string lastState;  // the state most recently played, empty before any

  void Play(const std::string& state) {
    lastState = state;
    played_.push_back(state);
  }
  const std::vector<std::string>& Played() const { return played_; }

 private:
  std::vector<std::string> played_;
};

BOOST_DESCRIBE_STRUCT(Animator, (), (lastState, Play))
HM_COMPONENT(Animator);

}  // namespace hm
