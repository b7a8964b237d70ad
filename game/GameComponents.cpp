#include "GameComponents.h"

#include "00_Hollowmere/MyScripts/MyAddForce.h"
#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "00_Hollowmere/MyScripts/MyTimerManager.h"
#include "MyBowInventoryManager.h"
#include "MyChangeCameraView.h"
#include "MoreGames/MyMoreGamesHolder.h"
#include "MoreGames/MyMoreGamesManger.h"
#include "MoreGames/Scripts/GameEntryItem.h"
#include "MoreGames/Scripts/MoreGamesManager.h"
#include "MyCharactersMAnager.h"
#include "MyConnectToGameManager.h"
#include "MyConsumableManager.h"
#include "MyEnemyHealthRefill.h"
#include "MyGameMAnager.h"
#include "MyGameSettings.h"
#include "MyItemsHolderManager.h"
#include "MyLEaderBoard.h"
#include "MyHeadShotManager.h"
#include "MyMainMenuManager.h"
#include "MyMainPlayerItemsHolder.h"
#include "MyMusicSelect.h"
#include "MyOpenDoor.h"
#include "MyPlayerHolderManager.h"
#include "MyRewardedVideoManager.h"
#include "MySFXmanager.h"
#include "MySetToPosition.h"
#include "MyWavesManager.h"

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry) {
  registry.Register<MyConsumableManager>("MyConsumableManager");
  registry.Register<MyMusicSelect>("MyMusicSelect");
  registry.Register<MyMainMenuManager>("MyMainMenuManager");
  registry.Register<MyCharactersMAnager>("MyCharactersMAnager");
  registry.Register<MyTimerManager>("MyTimerManager");
  registry.Register<MyAddForce>("MyAddForce");
  // the level
  registry.Register<MyAdsManager>("MyAdsManager");
  registry.Register<MyGameMAnager>("MyGameMAnager");
  registry.Register<MyGameSettings>("MyGameSettings");
  registry.Register<MyChangeCameraView>("MyChangeCameraView");
  registry.Register<MyOpenDoor>("MyOpenDoor");
  registry.Register<MySetToPosition>("MySetToPosition");
  registry.Register<MyEnemyHealthRefill>("MyEnemyHealthRefill");
  registry.Register<MyHeadShotManager>("MyHeadShotManager");
  registry.Register<MyBowInventoryManager>("MyBowInventoryManager");
  registry.Register<MySFXmanager>("MySFXmanager");
  registry.Register<MyPlayerHolderManager>("MyPlayerHolderManager");
  registry.Register<MyMainPlayerItemsHolder>("MyMainPlayerItemsHolder");
  registry.Register<MyConnectToGameManager>("MyConnectToGameManager");
  registry.Register<MyWavesManager>("MyWavesManager");
  registry.Register<MyItemsHolderManager>("MyItemsHolderManager");
  registry.Register<MyRewardedVideoManager>("MyRewardedVideoManager");
  registry.Register<MoreGamesManager>("MoreGamesManager");
  registry.Register<MyMoreGamesHolder>("MyMoreGamesHolder");
  registry.Register<MyMoreGamesManger>("MyMoreGamesManger");
  registry.Register<GameEntryItem>("GameEntryItem");
  registry.Register<MyLEaderBoard>("MyLEaderBoard");
}

}  // namespace hollowmere
