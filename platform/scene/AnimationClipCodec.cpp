// An animation clip, by name.
#include "scene/CodecSupport.h"

namespace hm::detail {

HM_ASSET_CODEC(AnimationClip, "animation clip")

}  // namespace hm::detail
