// The controller kit's camera: a third-person camera that follows the character the
// player steers from one list of camera states at a time, the lists it switches between,
// and the touch control that turns it. Each lives with its object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"

namespace hm {

class PlayerController;

// A set of named camera states, and how the camera frames the character while the list
// is in use: from `distance` behind, looking at a point `height` above the feet. A
// distance of 0 puts the camera at that point: the first-person state at the head.
class CameraStateList : public Component {
 public:
  std::vector<std::string> states;
  float distance = 4;   // units behind the character
  float height = 1.7f;  // units above the feet of the point it looks at

  void CheckAuthoring(std::vector<std::string>& faults) const;
};

BOOST_DESCRIBE_STRUCT(CameraStateList, (), (states, distance, height))
HM_COMPONENT(CameraStateList);

class ThirdPersonCamera : public Component {
 public:
  Ref<CameraStateList> cameraStateList;  // the list in use; empty: the kit's default framing

  static constexpr float kMinPitch = -60, kMaxPitch = 45;  // degrees, upwards

  // Switches to `list` (nullptr: none); counted even when it is the list in use.
  void ChangeCameraStateList(CameraStateList* list);
  std::uint64_t SwitchCount() const { return switches_; }
  // Degrees about the vertical it faces (0 along +z, clockwise seen from above), and
  // upwards; both turned by the look input.
  float Yaw() const { return yaw_; }
  float Pitch() const { return pitch_; }
  // camera states "ID", the state list in use, or "camera, default framing" without one;
  // then while it follows the character ", facing 90, 4.0 behind" (", at the head" in first
  // person, ", pulled in to 2.5 by a wall" when a wall stands in the way).
  std::string Describe() const override;

 protected:
  void OnFrame() override;

 private:
  std::uint64_t switches_ = 0;
  float yaw_ = 0, pitch_ = -15;
  bool placed_ = false;      // it has framed the character at least once
  float distanceNow_ = -1;   // as framed last, after a wall pulled it in; -1: not following
  float distanceWanted_ = 0;
  Ref<PlayerController> following_;
};

BOOST_DESCRIBE_STRUCT(ThirdPersonCamera, (), (cameraStateList, ChangeCameraStateList))
HM_COMPONENT(ThirdPersonCamera);

// Touch input that turns the camera; one sensitivity is handed to both axes. The camera
// turns by the look input times these.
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
