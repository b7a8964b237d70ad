/*
 * Loads the menu's state from the save in two steps, then turns control events into saved or
 * forwarded changes. Creation reads lives, coins and the frame rate, fills the counters and fires
 * the first-launch entry; the first frame sets the sound sources and sliders from their saved
 * values. After that each handler carries one change: camera sensitivity goes to the save, volumes
 * through ApplySliderVolume with their save key, lives and coins to the consumable manager.
 */
#include "MyMainMenuManager.h"

#include "Faults.h"
#include "SaveKeys.h"
#include "SavedSettings.h"
#include "TimeScale.h"
#include "core/Engine.h"

namespace hollowmere {

namespace {
// Counted from 0, so the list needs at least three entries for this one to exist.
constexpr std::int32_t kFirstLaunchEntry = 2;
}  // namespace

void MyMainMenuManager::OnCreate() {
  hm::Engine& engine = GetEngine();
  auto& save = engine.Save();
  remaining_lifes = save.ReadInt(keys::Lifes, 3);
  ShowOnCounters(life_Counts, std::to_string(remaining_lifes), *this);
  remaining_Coins = save.ReadInt(keys::Coins, 0);
  ShowOnCounters(coins_Counts, std::to_string(remaining_Coins), *this);
  // MyMusicSelect applies the same key with the same default of 30 when it is created, so the rate
  // is the same whichever of the two runs first.
  engine.SetTargetFrameRate(save.ReadInt(keys::FPScount, 30));
  if (save.ReadInt(keys::FirstGame, 0) == 0) {
    save.WriteInt(keys::FirstGame, 1);  // before firing: the actions run on this launch only
    if (hm::DelayedEventList* list = NEED_FIELD(eventWithDelay)) list->Fire(kFirstLaunchEntry);
  }
}

void MyMainMenuManager::OnFirstFrame() {
  RestoreSavedSound(*this, audioSFX, audio_Slider, musicSFX, music_Slider, musicSelect);
  if (hm::Slider* s = NEED_FIELD(camera_Slider)) s->SetValue(GetEngine().Save().ReadFloat(keys::CameraSens, 0.3f));
}

void MyMainMenuManager::PauseGame(std::int32_t index) { SetPauseScale(*this, index); }

void MyMainMenuManager::AddLifes(std::int32_t amount) {
  if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) ledger->AddLifes(amount);
}

void MyMainMenuManager::AddCoins(std::int32_t amount) {
  if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) ledger->AddCoins(amount);
}

void MyMainMenuManager::Change_Audio() { ApplySliderVolume(audioSFX, audio_Slider, keys::AudioSFX, *this, "audio_Slider"); }

void MyMainMenuManager::Change_Music() { ApplySliderVolume(musicSFX, music_Slider, keys::MusicSFX, *this, "music_Slider"); }

void MyMainMenuManager::Change_Sensitivity() {
  if (hm::Slider* s = NEED_FIELD(camera_Slider)) GetEngine().Save().WriteFloat(keys::CameraSens, s->value);
}

void MyMainMenuManager::LoadGameScene(std::int32_t index) { GetEngine().LoadScene(index); }

// With 3 scenes in the build list, 2 passes while 3 and -1 are faults. The negative test comes
// first, so the cast to unsigned only sees values of 0 or more.
void MyMainMenuManager::CheckSceneIndex(std::int64_t index, std::vector<std::string>& faults) const {
  const std::size_t scenes = GetEngine().BuildList().size();
  if (index < 0 || static_cast<std::uint64_t>(index) >= scenes)
    faults.push_back("build index " + std::to_string(index) + " has no scene (the build list has " +
                     std::to_string(scenes) + ")");
}

void MyMainMenuManager::CheckAuthoring(std::vector<std::string>& faults) const {
  // The length of a list another component holds, and a field needed only when another is set.
  if (const auto* list = eventWithDelay.get(); list && list->entries.size() <= static_cast<std::size_t>(kFirstLaunchEntry))
    faults.push_back("eventWithDelay has no entry 2 for the first-launch actions");
  if (!musicSFX.empty() && !musicSelect) faults.push_back("musicSelect is not set but musicSFX sources are");
}

}  // namespace hollowmere
