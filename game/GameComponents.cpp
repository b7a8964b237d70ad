#include "GameComponents.h"

// Every game component type, by the name scene files use. Each is registered by its own
// source file (Registration.h); a new component adds its line here.
#define HM_GAME_COMPONENTS(X) \
  X(MyConsumableManager)      \
  X(MyMusicSelect)            \
  X(MyMainMenuManager)        \
  X(MyCharactersMAnager)      \
  X(MyTimerManager)           \
  X(MyAddForce)               \
  X(MyAdsManager)             \
  X(MyGameMAnager)            \
  X(MyGameSettings)           \
  X(MyChangeCameraView)       \
  X(MyOpenDoor)               \
  X(MySetToPosition)          \
  X(MyEnemyHealthRefill)      \
  X(MyHeadShotManager)        \
  X(MyBowInventoryManager)    \
  X(MySFXmanager)             \
  X(MyPlayerHolderManager)    \
  X(MyMainPlayerItemsHolder)  \
  X(MyConnectToGameManager)   \
  X(MyWavesManager)           \
  X(MyItemsHolderManager)     \
  X(MyRewardedVideoManager)   \
  X(MoreGamesManager)         \
  X(MyMoreGamesHolder)        \
  X(MyMoreGamesManger)        \
  X(GameEntryItem)            \
  X(MyLEaderBoard)

namespace hollowmere {

#define HM_DECLARE_REGISTRATION(T) void Register##T(hm::ComponentRegistry& registry);
HM_GAME_COMPONENTS(HM_DECLARE_REGISTRATION)

void RegisterGameComponents(hm::ComponentRegistry& registry) {
#define HM_CALL_REGISTRATION(T) Register##T(registry);
  HM_GAME_COMPONENTS(HM_CALL_REGISTRATION)
}

}  // namespace hollowmere
