/*
 * Runs four numbered waves through shared steps: the public start and damage entries only pass
 * their number on, and Waves() maps it to that wave's lists and door time. Delays are sequences on
 * this component, so they end with it. A kill report leads from TookDamage through a timed wait
 * back into StartWave, and one kill counter serves whichever wave is running.
 */
#include "MyWavesManager.h"

#include "Faults.h"
#include "core/Engine.h"

namespace hollowmere {

namespace {

// Puts `target` at the pose of `list[i]`; a missing pose is a fault that leaves it where it is.
void PutAtPose(hm::Transform& target, std::vector<hm::Ref<hm::Transform>>& list, std::size_t i,
               const hm::Component& who, const std::string& listName) {
  hm::Ref<hm::Transform>* entry = At(list, static_cast<std::int64_t>(i), who, listName);
  if (!entry) return;
  hm::Transform* pose = Need(*entry, who, listName + " entry " + std::to_string(i));
  if (!pose) return;
  target.SetPosition(pose->Position());
  target.SetRotation(pose->Rotation());
}

}  // namespace

// Pointers into this component's own fields, so writes through them reach the fields; wave n sits
// at index n - 1.
std::array<MyWavesManager::Wave, 4> MyWavesManager::Waves() {
  return {{{&wave1, &wave1Pos, &timeToCloseDoorWave1},
           {&wave2, &wave2Pos, &timeToCloseDoorWave2},
           {&wave3, &wave3Pos, &timeToCloseDoorWave3},
           {&wave4, &wave4Pos, &timeToCloseDoorWave4}}};
}

void MyWavesManager::ResetWaves() {
  auto waves = Waves();
  for (std::size_t n = 0; n < waves.size(); ++n) {
    auto& enemies = *waves[n].enemies;
    const std::string wave = "wave" + std::to_string(n + 1);
    for (std::size_t i = 0; i < enemies.size(); ++i) {
      hm::SceneObject* enemy = Need(enemies[i], *this, wave + " entry " + std::to_string(i));
      if (!enemy) continue;
      PutAtPose(enemy->GetTransform(), *waves[n].poses, i, *this, wave + "Pos");
      // Runs even when the pose was missing, so the enemy is then hidden where it stands.
      enemy->Hide();
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (hm::Transform* line = Need(lines[i], *this, "lines entry " + std::to_string(i)))
      PutAtPose(*line, linesInit, i, *this, "linesInit");
  SET_SHOWN_FIELD(triggerKillCamera, false);
  SET_SHOWN_FIELD(stopCube, true);
  enemyKilled = 0;
}

void MyWavesManager::StartWave1() { StartWave(1); }
void MyWavesManager::StartWave2() { StartWave(2); }
void MyWavesManager::StartWave3() { StartWave(3); }
void MyWavesManager::StartWave4() { StartWave(4); }
void MyWavesManager::Wave1TookDamage() { TookDamage(1); }
void MyWavesManager::Wave2TookDamage() { TookDamage(2); }
void MyWavesManager::Wave3TookDamage() { TookDamage(3); }

void MyWavesManager::SetActive(int n, bool active) {
  auto& enemies = *Waves()[n - 1].enemies;
  for (std::size_t i = 0; i < enemies.size(); ++i)
    if (hm::SceneObject* enemy = Need(enemies[i], *this, "wave" + std::to_string(n) + " entry " + std::to_string(i)))
      enemy->SetShown(active);
}

void MyWavesManager::StartWave(int n) {
  SetActive(n, true);
  if (MyOpenDoor* door = NEED_FIELD(openDoor)) door->OpenDoor();
  // The door time is copied into the sequence now, so a later edit of the field affects only later
  // starts.
  StartSequence(CloseDoorWave(*Waves()[n - 1].doorTime));
}

void MyWavesManager::TookDamage(int n) {
  // With three enemies, reports 1 and 2 return below; report 3 matches, zeroes the counter and
  // starts the wait.
  enemyKilled = SaturatingAdd(enemyKilled, 1);
  // Equality only: a count already past the wave's size never ends it.
  if (static_cast<std::int64_t>(enemyKilled) != static_cast<std::int64_t>(Waves()[n - 1].enemies->size())) return;
  enemyKilled = 0;
  // Callers pass 1 to 3, so the next wave is at most 4, the last one Waves() holds.
  StartSequence(WaitBeforeStartWave(n + 1));
}

hm::Sequence MyWavesManager::CloseDoorWave(float seconds) {
  co_await hm::WaitSeconds{seconds};
  // Looked up after the wait, since the door may have gone meanwhile.
  if (MyOpenDoor* door = NEED_FIELD(openDoor)) door->CloseDorr();
}

hm::Sequence MyWavesManager::WaitBeforeStartWave(int next) {
  co_await hm::WaitSeconds{2};
  // The finished wave's enemies are hidden only after the wait, just before the next ones are
  // shown.
  SetActive(next - 1, false);
  StartWave(next);
}

// Each wave's poses against its enemies, entry by entry, in the order a scene lists them.
void MyWavesManager::CheckAuthoring(std::vector<std::string>& faults) const {
  // Waves() hands out non-const pointers, so this const method lists the fields itself.
  const std::vector<hm::Ref<hm::SceneObject>>* enemyLists[] = {&wave1, &wave2, &wave3, &wave4};
  const std::vector<hm::Ref<hm::Transform>>* poseLists[] = {&wave1Pos, &wave2Pos, &wave3Pos, &wave4Pos};
  for (std::size_t n = 0; n < 4; ++n) {
    const std::string wave = "wave" + std::to_string(n + 1);
    const auto& enemies = *enemyLists[n];
    const auto& poses = *poseLists[n];
    // Spare poses are no fault: 5 poses for 4 enemies pass, 3 for 4 do not.
    if (poses.size() < enemies.size())
      faults.push_back(wave + "Pos has " + std::to_string(poses.size()) + " start poses for " +
                       std::to_string(enemies.size()) + " enemies");
    for (std::size_t i = 0; i < enemies.size(); ++i)
      if (!enemies[i]) faults.push_back(wave + " entry " + std::to_string(i) + " is not set");
    // Stops at the shorter list, as missing poses were reported above by count.
    for (std::size_t i = 0; i < poses.size() && i < enemies.size(); ++i)
      if (!poses[i]) faults.push_back(wave + "Pos entry " + std::to_string(i) + " is not set");
  }
  if (linesInit.size() < lines.size())
    faults.push_back("linesInit has " + std::to_string(linesInit.size()) + " start poses for " +
                     std::to_string(lines.size()) + " lines");
}

}  // namespace hollowmere
