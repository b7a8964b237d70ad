/*
 * Switches the camera's state list and describes the camera and its touch control, naming a list
 * by its object's id, or by the object's name without one.
 */
#include "kits/controller/ThirdPersonCamera.h"

#include "core/SceneObject.h"
#include "core/Text.h"

namespace hm {

void ThirdPersonCamera::ChangeCameraStateList(CameraStateList* list) {
  cameraStateList = Ref<CameraStateList>(list);
  ++switches_;
}

std::string ThirdPersonCamera::Describe() const {
  const CameraStateList* list = cameraStateList.get();
  if (!list) return "camera, default framing";
  const SceneObject& o = list->Object();
  return "camera states " + QuoteText(o.id.empty() ? o.name : o.id);
}

std::string TouchCameraControl::Describe() const {
  // Exact comparison suffices, since SetSensitivity gives both axes the same value.
  if (sensitivityX == sensitivityY) return "touch sensitivity " + FormatFloat(sensitivityX);
  return "touch sensitivity " + FormatFloat(sensitivityX) + " by " + FormatFloat(sensitivityY);
}

}  // namespace hm
