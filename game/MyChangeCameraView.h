// Steps the level camera through its views with one control; the last view of the
// cycle is the first-person one (the player's own layers hidden, first-person
// movement). The view is saved and restored when a level opens; the restore puts
// view 4 in first person, whatever the number of views. Lives with the level scene, created
// after the level game manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "MyGameMAnager.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "kits/controller/ThirdPersonCamera.h"
#include "core/Assets.h"
#include "media/Camera.h"

namespace hollowmere {

class MyChangeCameraView : public hm::Component {
 public:
  hm::Ref<hm::ThirdPersonCamera> thirdPersCamera;
  std::vector<hm::Ref<hm::CameraStateList>> cameraLists;  // the views in cycle order; the last is first person
  hm::Ref<hm::Camera> mainCamera;
  hm::LayerMask layersWithoutPlayer;  // drawn in the first-person view
  hm::LayerMask allLayers;            // drawn in every other view
  std::int32_t currentCameraState = 0;
  hm::Ref<MyGameMAnager> gameManager;

  void ChangeCameraState();

  // The saved view the restore opens in first person.
  static constexpr std::int32_t kRestoredFirstPersonState = 4;

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;

 private:
  // Stores `state`, switches the camera to its list, the mask, the movement.
  void Apply(std::int32_t state, bool firstPerson);
  bool IsFirstPerson(std::int32_t state) const;
};

BOOST_DESCRIBE_STRUCT(MyChangeCameraView, (),
                      (thirdPersCamera, cameraLists, mainCamera, layersWithoutPlayer, allLayers, currentCameraState,
                       gameManager, ChangeCameraState))
HM_COMPONENT(MyChangeCameraView);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyChangeCameraView*) {
  using namespace hm::rules;
  return Declare(NotEmpty{&MyChangeCameraView::cameraLists}, EntriesSet{&MyChangeCameraView::cameraLists},
                 Set{&MyChangeCameraView::thirdPersCamera}, Set{&MyChangeCameraView::mainCamera},
                 Set{&MyChangeCameraView::gameManager}, OwnCheck{});
}

}  // namespace hollowmere
