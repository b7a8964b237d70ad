// Applies the saved sound-effects volume to one sound whenever its object is enabled,
// and writes two debugging lines. Lives with its scene object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "media/Audio.h"

namespace hollowmere {

class MySFXmanager : public hm::Component {
 public:
  hm::Ref<hm::AudioSource> sfx;

  void DebugLoff();        // logs "drawing"
  void FinishDebugLoff();  // logs "Finsih"


 protected:
  void OnEnable() override;
};

BOOST_DESCRIBE_STRUCT(MySFXmanager, (), (sfx, DebugLoff, FinishDebugLoff))
HM_COMPONENT(MySFXmanager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MySFXmanager*) {
  using namespace hm::rules;
  return Declare(Set{&MySFXmanager::sfx});
}

}  // namespace hollowmere
