// A sprite, by name.
#include "scene/CodecSupport.h"

namespace hm::detail {

HM_ASSET_CODEC(Sprite, "sprite")

}  // namespace hm::detail
