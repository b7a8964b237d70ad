/*
 * Carries sound settings between the save store, the sliders and the scene's audio sources:
 * restoring reads the store into sources and sliders, while a moved slider writes to sources and
 * store. A source or label that Need can't resolve is skipped and the loop goes on.
 */
#include "SavedSettings.h"

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

void RestoreSavedSound(const hm::Component& who, std::vector<hm::Ref<hm::AudioSource>>& audioSFX,
                       const hm::Ref<hm::Slider>& audio_Slider, std::vector<hm::Ref<hm::AudioSource>>& musicSFX,
                       const hm::Ref<hm::Slider>& music_Slider, const hm::Ref<MyMusicSelect>& musicSelect) {
  auto& save = who.GetEngine().Save();
  for (auto& ref : audioSFX) {
    hm::AudioSource* source = Need(ref, who, "an audioSFX source");
    if (!source) continue;
    source->SetVolume(save.ReadFloat(keys::AudioSFX, 0.5f));
    // Read back from the source, so the slider shows the volume it really holds; with several
    // sources the last one decides.
    if (hm::Slider* s = Need(audio_Slider, who, "audio_Slider")) s->SetValue(source->Volume());
  }
  for (auto& ref : musicSFX) {
    hm::AudioSource* source = Need(ref, who, "a musicSFX source");
    if (!source) continue;
    source->SetVolume(save.ReadFloat(keys::MusicSFX, 0.5f));
    if (hm::Slider* s = Need(music_Slider, who, "music_Slider")) s->SetValue(source->Volume());
    // Stopped before the track is looked up, so a source without a valid track stays silent.
    source->Stop();
    MyMusicSelect* select = Need(musicSelect, who, "musicSelect");
    const hm::AudioClip* track =
        select ? At(select->musics, save.ReadInt(keys::CurrMusic, 0), who, "musicSelect's musics") : nullptr;
    if (!track) continue;  // no track to start
    source->clip = *track;
    source->Play();
  }
}

void ApplySliderVolume(std::vector<hm::Ref<hm::AudioSource>>& sources, const hm::Ref<hm::Slider>& slider,
                       std::string_view key, const hm::Component& who, std::string_view sliderName) {
  // With no sources, the slider isn't looked up and nothing is saved.
  if (sources.empty()) return;
  hm::Slider* s = Need(slider, who, sliderName);
  if (!s) return;
  for (auto& ref : sources) {
    if (hm::AudioSource* source = Need(ref, who, "a volume source")) source->SetVolume(s->value);
    // Saved even when this source's reference is missing.
    who.GetEngine().Save().WriteFloat(key, s->value);
  }
}

void ShowOnCounters(std::vector<hm::Ref<hm::TextLabel>>& labels, const std::string& text, const hm::Component& who) {
  for (auto& label : labels)
    if (hm::TextLabel* l = Need(label, who, "a counter label")) l->text = text;
}

}  // namespace hollowmere
