/*
 * Registers a component that only holds a camera reference.
 */
#include "MyConnectToGameManager.h"

#include "Registration.h"

namespace hollowmere {

HM_REGISTER_GAME_COMPONENT(MyConnectToGameManager)

}  // namespace hollowmere
