/*
 * Connects the level's counters, sliders and checkpoints to the save store. OnCreate fills the
 * counters, and OnFirstFrame puts the saved volumes and sensitivity back on the sliders. Coins and
 * lives are changed only through the consumable manager, while remaining_lifes and remaining_Coins
 * are copies of what was last read. Reviving joins these parts: it needs a stored life, a
 * checkpoint set earlier and the game manager.
 */
#include "MyGameSettings.h"

#include "Faults.h"
#include "SaveKeys.h"
#include "SavedSettings.h"
#include "TimeScale.h"
#include "core/Engine.h"
#include "kits/hud/PickupNotifier.h"

namespace hollowmere {

namespace {
constexpr std::int64_t kCoinsPerCheckpoint = 10;
constexpr float kNotificationDelay = 0.1f, kNotificationTime = 4.0f;
constexpr float kSensitivityShare = 0.5f;

// The coins a checkpoint pays, held at the largest int: 10 x id may not fit.
std::int32_t CheckpointPay(std::int32_t id) {
  // Multiplied in 64 bits: id 3 pays 30, while id 214748365 gives 2147483650, which is held at
  // 2147483647.
  const std::int64_t pay = kCoinsPerCheckpoint * id;
  return pay > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(pay);
}
}  // namespace

void MyGameSettings::OnCreate() {
  auto& save = GetEngine().Save();
  remaining_lifes = save.ReadInt(keys::Lifes, 3);
  ShowOnCounters(life_Counts, "x" + std::to_string(remaining_lifes), *this);
  remaining_Coins = save.ReadInt(keys::Coins, 0);
  ShowOnCounters(coins_Counts, "x" + std::to_string(remaining_Coins), *this);
}

void MyGameSettings::OnFirstFrame() {
  RestoreSavedSound(*this, audioSFX, audio_Slider, musicSFX, music_Slider, musicSelect);
  hm::Slider* camera = NEED_FIELD(camera_Slider);
  if (!camera) return;
  // With nothing saved the slider is set to 0.5, and the camera gets 0.25 if the slider's range
  // allows that value.
  camera->SetValue(GetEngine().Save().ReadFloat(keys::CameraSens, 0.5f));
  // Read back: the slider's range may have held the saved value.
  if (hm::TouchCameraControl* touch = NEED_FIELD(moveCamera))
    touch->SetSensitivity(kSensitivityShare * camera->value);
}

void MyGameSettings::PauseGame(std::int32_t index) { SetPauseScale(*this, index); }

void MyGameSettings::AddLifes(std::int32_t amount) {
  if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) ledger->AddLifes(amount);
}

void MyGameSettings::AddCoins(std::int32_t amount) {
  if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) ledger->AddCoins(amount);
}

void MyGameSettings::SetLastCheckPoint(hm::Transform* checkPoint) { lastCheckPoint = hm::Ref<hm::Transform>(checkPoint); }

void MyGameSettings::AddCoinOnCheckPoint(std::int32_t id) {
  // Only a number above the highest one paid counts. Going from checkpoint 1 straight to 3 pays
  // 30, and reaching 2 afterwards pays nothing.
  if (currentCheckPoint >= id) return;
  currentCheckPoint = id;
  const std::int32_t pay = CheckpointPay(id);
  AddCoins(pay);
  if (hm::PickupNotifier* hud = hm::PickupNotifier::Instance(GetEngine()))
    hud->ShowNotification("Checkpoint + " + std::to_string(pay), CheckBoxIcon, kNotificationDelay, kNotificationTime);
  if (hm::TextLabel* cups = NEED_FIELD(cups_Counts)) cups->text = std::to_string(id);
  auto& save = GetEngine().Save();
  // The stored number only rises, so replaying early checkpoints does not lower it, although the
  // label shows the current one.
  if (save.ReadInt(keys::Cups, 0) < id) save.WriteInt(keys::Cups, id);
}

void MyGameSettings::RevivePlayer() {
  // Read afresh because the consumable manager changes the stored lives without updating this
  // copy.
  remaining_lifes = GetEngine().Save().ReadInt(keys::Lifes, 3);
  if (remaining_lifes < 1) {
    SET_SHOWN_FIELD(shopPanel, true);
    if (!audioSFX.empty())
      if (hm::AudioSource* sfx = Need(audioSFX[0], *this, "audioSFX entry 0")) sfx->PlayOnce(errorClip);
    return;
  }
  hm::Transform* checkpoint = lastCheckPoint.get();
  if (!checkpoint) return;
  // No life is taken for a revive that cannot happen.
  MyGameMAnager* manager = NEED_FIELD(gameManager);
  if (!manager) return;
  manager->RevivePlayer(checkpoint);
  // Taken last, once the manager has been asked to revive.
  AddLifes(-1);
}

void MyGameSettings::Change_Audio() { ApplySliderVolume(audioSFX, audio_Slider, keys::AudioSFX, *this, "audio_Slider"); }

void MyGameSettings::Change_Music() { ApplySliderVolume(musicSFX, music_Slider, keys::MusicSFX, *this, "music_Slider"); }

void MyGameSettings::Change_Sensitivity() {
  hm::Slider* s = NEED_FIELD(camera_Slider);
  if (!s) return;
  if (hm::TouchCameraControl* touch = NEED_FIELD(moveCamera))
    touch->SetSensitivity(kSensitivityShare * s->value);
  // The slider's own value is saved, not the halved one, or each restore would halve it again: a
  // slider at 0.8 gives the camera 0.4 and saves 0.8.
  GetEngine().Save().WriteFloat(keys::CameraSens, s->value);
}


void MyGameSettings::CheckAuthoring(std::vector<std::string>& faults) const {
  // A field needed only when another is set.
  if (!musicSFX.empty() && !musicSelect) faults.push_back("musicSelect is not set but musicSFX sources are");
}

}  // namespace hollowmere
