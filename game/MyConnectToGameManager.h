// Keeps a reference to the third-person camera for the scene's wiring; no behaviour.
// Lives with its scene object.
#pragma once

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "kits/controller/ThirdPersonCamera.h"

namespace hollowmere {

class MyConnectToGameManager : public hm::Component {
 public:
  hm::Ref<hm::ThirdPersonCamera> thirdPersCamera;
};

BOOST_DESCRIBE_STRUCT(MyConnectToGameManager, (), (thirdPersCamera))
HM_COMPONENT(MyConnectToGameManager);

}  // namespace hollowmere
