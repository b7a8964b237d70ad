// What the main menu and the level's settings both do with the saved settings:
// bring the sound back on the first frame, follow a volume slider, show a count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MyMusicSelect.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "media/Audio.h"
#include "media/Controls.h"
#include "media/TextLabel.h"

namespace hollowmere {

// Each sound-effects and music source gets its saved volume, shown on its slider; each
// music source then plays the saved track of `musicSelect`. Faults name `who`'s fields.
void RestoreSavedSound(const hm::Component& who, std::vector<hm::Ref<hm::AudioSource>>& audioSFX,
                       const hm::Ref<hm::Slider>& audio_Slider, std::vector<hm::Ref<hm::AudioSource>>& musicSFX,
                       const hm::Ref<hm::Slider>& music_Slider, const hm::Ref<MyMusicSelect>& musicSelect);

// Applies a slider's value to every source, saving it under `key` once per source.
void ApplySliderVolume(std::vector<hm::Ref<hm::AudioSource>>& sources, const hm::Ref<hm::Slider>& slider,
                       std::string_view key, const hm::Component& who, std::string_view sliderName);

// Shows `text` on every counter label.
void ShowOnCounters(std::vector<hm::Ref<hm::TextLabel>>& labels, const std::string& text, const hm::Component& who);

}  // namespace hollowmere
