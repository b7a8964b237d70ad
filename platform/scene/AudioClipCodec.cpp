// An audio clip, by name.
#include "scene/CodecSupport.h"

namespace hm::detail {

HM_ASSET_CODEC(AudioClip, "audio clip")

}  // namespace hm::detail
