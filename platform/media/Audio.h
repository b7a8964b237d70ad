// Audio source: plays clips at a volume. The headless engine plays nothing but
// records what was asked, for traces and expectations. Lives with its object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Assets.h"

namespace hm {

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1;  // 0 to 1; a scene value outside is held at the ends on creation
  bool playOnCreate = false;
  bool loop = false;

  float Volume() const { return volume; }
  void SetVolume(float v);  // held within 0 to 1, as a source reports it
  void Play();              // the clip from its beginning
  void Stop();
  void PlayOnce(const AudioClip& c);  // on top of whatever plays
  bool IsPlaying() const { return playing_; }

  // What was asked of this source, oldest first: "play NAME", "once NAME", "stop".
  const std::vector<std::string>& History() const { return history_; }

 protected:
  void OnCreate() override;

 private:
  bool playing_ = false;
  std::vector<std::string> history_;
};

BOOST_DESCRIBE_STRUCT(AudioSource, (), (clip, volume, playOnCreate, loop, Play, Stop, PlayOnce))
HM_COMPONENT(AudioSource);

}  // namespace hm
