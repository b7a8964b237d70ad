// The arena's enemy waves: starting a wave activates its enemies and opens the door,
// which closes after the wave's door time; the last kill report of waves 1 to 3 starts
// the next wave 2 seconds later. Driven only by the scene's wiring; lives with the level.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "MyOpenDoor.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"
#include "core/Transform.h"

namespace hollowmere {

class MyWavesManager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> wave1;  // the enemies of wave 1
  std::vector<hm::Ref<hm::Transform>> wave1Pos;  // start pose of each, same index
  float timeToCloseDoorWave1 = 3;                // seconds of game time from the start until the door closes
  std::vector<hm::Ref<hm::SceneObject>> wave2;
  std::vector<hm::Ref<hm::Transform>> wave2Pos;
  float timeToCloseDoorWave2 = 3;
  std::vector<hm::Ref<hm::SceneObject>> wave3;
  std::vector<hm::Ref<hm::Transform>> wave3Pos;
  float timeToCloseDoorWave3 = 3;
  std::vector<hm::Ref<hm::SceneObject>> wave4;
  std::vector<hm::Ref<hm::Transform>> wave4Pos;
  float timeToCloseDoorWave4 = 3;
  hm::Ref<MyOpenDoor> openDoor;
  std::int32_t enemyKilled = 0;  // kills reported in the running wave, one counter for all
  hm::Ref<hm::SceneObject> triggerKillCamera;  // hidden by a reset
  hm::Ref<hm::SceneObject> stopCube;           // shown by a reset
  std::vector<hm::Ref<hm::Transform>> lines;      // put back to their start pose by a reset
  std::vector<hm::Ref<hm::Transform>> linesInit;  // start pose of each, same index

  void ResetWaves();
  void StartWave1();
  void StartWave2();
  void StartWave3();
  void StartWave4();
  // One enemy of the wave killed. Wave 4's kills are not counted here.
  void Wave1TookDamage();
  void Wave2TookDamage();
  void Wave3TookDamage();

  void CheckAuthoring(std::vector<std::string>& faults) const;

 private:
  struct Wave {
    std::vector<hm::Ref<hm::SceneObject>>* enemies;
    std::vector<hm::Ref<hm::Transform>>* poses;
    float* doorTime;
  };
  std::array<Wave, 4> Waves();
  void StartWave(int n);  // n from 1 to 4
  void TookDamage(int n);
  void SetActive(int n, bool active);
  hm::Sequence CloseDoorWave(float seconds);
  hm::Sequence WaitBeforeStartWave(int next);
};

BOOST_DESCRIBE_STRUCT(MyWavesManager, (),
                      (wave1, wave1Pos, timeToCloseDoorWave1, wave2, wave2Pos, timeToCloseDoorWave2, wave3, wave3Pos,
                       timeToCloseDoorWave3, wave4, wave4Pos, timeToCloseDoorWave4, openDoor, enemyKilled,
                       triggerKillCamera, stopCube, lines, linesInit, ResetWaves, StartWave1, StartWave2, StartWave3,
                       StartWave4, Wave1TookDamage, Wave2TookDamage, Wave3TookDamage))
HM_COMPONENT(MyWavesManager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyWavesManager*) {
  using namespace hm::rules;
  return Declare(OwnCheck{}, Set{&MyWavesManager::openDoor}, Set{&MyWavesManager::triggerKillCamera},
                 Set{&MyWavesManager::stopCube});
}

}  // namespace hollowmere
