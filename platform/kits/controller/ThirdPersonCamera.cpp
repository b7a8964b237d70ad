#include "kits/controller/ThirdPersonCamera.h"

namespace hm {

void ThirdPersonCamera::ChangeCameraStateList(CameraStateList* list) {
  cameraStateList = Ref<CameraStateList>(list);
  ++switches_;
}

}  // namespace hm
