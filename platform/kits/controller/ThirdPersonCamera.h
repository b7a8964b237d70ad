// The controller kit's camera: a third-person camera that follows one list of camera
// states at a time, the lists it switches between, and the touch control that turns
// it. Each lives with its object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"

namespace hm {

// A set of named camera states (distances, heights, angles as the kit frames them).
class CameraStateList : public Component {
 public:
  std::vector<std::string> states;
};

BOOST_DESCRIBE_STRUCT(CameraStateList, (), (states))
HM_COMPONENT(CameraStateList);

class ThirdPersonCamera : public Component {
 public:
  Ref<CameraStateList> cameraStateList;  // the list in use; empty: the kit's default framing

  // Switches to `list` (nullptr: none); counted even when it is the list in use.
  void ChangeCameraStateList(CameraStateList* list);
  std::uint64_t SwitchCount() const { return switches_; }
  // camera states "ID", the state list in use; "camera, default framing" without one.
  std::string Describe() const override;

 private:
  std::uint64_t switches_ = 0;
};

BOOST_DESCRIBE_STRUCT(ThirdPersonCamera, (), (cameraStateList, ChangeCameraStateList))
HM_COMPONENT(ThirdPersonCamera);

// Touch input that turns the camera; one sensitivity is handed to both axes.
class TouchCameraControl : public Component {
 public:
  float sensitivityX = 1;
  float sensitivityY = 1;

  void SetSensitivity(float value) { sensitivityX = sensitivityY = value; }
  // touch sensitivity X, or "X by Y" when the two axes differ.
  std::string Describe() const override;
};

BOOST_DESCRIBE_STRUCT(TouchCameraControl, (), (sensitivityX, sensitivityY, SetSensitivity))
HM_COMPONENT(TouchCameraControl);

}  // namespace hm
