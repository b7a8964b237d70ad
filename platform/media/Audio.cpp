/*
 * Turns playback requests into history lines and a playing flag; a clip played once leaves the
 * flag alone.
 */
#include "media/Audio.h"

#include <algorithm>
#include <cmath>

namespace hm {

void AudioSource::OnCreate() {
  SetVolume(volume);
  if (playOnCreate) Play();
}

void AudioSource::SetVolume(float v) {
  // std::clamp would let NaN through, so it becomes silence.
  volume = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

void AudioSource::Play() {
  playing_ = static_cast<bool>(clip);
  history_.push_back("play " + clip.name);
}

void AudioSource::Stop() {
  playing_ = false;
  history_.push_back("stop");
}

void AudioSource::PlayOnce(const AudioClip& c) { history_.push_back("once " + c.name); }

}  // namespace hm
