// Applies the saved sound-effects volume to one sound whenever its object is enabled,
// and writes two debugging lines. Lives with its scene object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "media/Audio.h"

namespace hollowmere {

class MySFXmanager : public hm::Component {
 public:
  hm::Ref<hm::AudioSource> sfx;

  void DebugLoff();        // logs "drawing"
  void FinishDebugLoff();  // logs "Finsih"

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnEnable() override;
};

BOOST_DESCRIBE_STRUCT(MySFXmanager, (), (sfx, DebugLoff, FinishDebugLoff))
HM_COMPONENT(MySFXmanager);

}  // namespace hollowmere
