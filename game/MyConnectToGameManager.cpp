#include "MyConnectToGameManager.h"


namespace hollowmere {

}  // namespace hollowmere
