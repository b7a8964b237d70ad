#include "MyChangeCameraView.h"

#include <functional>
#include <optional>

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

// In the cycle the last list is the first-person view. A single list is never first
// person: the cycle keeps it in third person.
bool MyChangeCameraView::IsFirstPerson(std::int32_t state) const {
  return cameraLists.size() >= 2 && static_cast<std::size_t>(state) == cameraLists.size() - 1;
}

void MyChangeCameraView::OnCreate() {
  currentCameraState = GetEngine().Save().ReadInt(keys::CurrentCameraState, 0);
  if (cameraLists.empty()) {
    LogFault(*this, "cameraLists is empty: no view to restore");
    return;
  }
  std::int32_t state = currentCameraState;
  if (state < 0 || static_cast<std::size_t>(state) >= cameraLists.size()) {
    LogFault(*this, "the saved CurrentCameraState " + std::to_string(state) + " is not an index of cameraLists (" +
                        std::to_string(cameraLists.size()) + "): list 0 is used");
    state = 0;
  }
  currentCameraState = state;
  if (hm::ThirdPersonCamera* camera = NEED_FIELD(thirdPersCamera))
    camera->ChangeCameraStateList(Need(cameraLists[static_cast<std::size_t>(state)], *this, "a cameraLists entry"));
  // The restore knows the shipped level's five views: view 4 is first person whatever
  // the length of the list, so a level with six views restores its view 4 in first
  // person while its cycle reaches first person at 5. Other views keep the mask and
  // movement the scene set up.
  if (state == kRestoredFirstPersonState) Apply(state, true);
}

void MyChangeCameraView::ChangeCameraState() {
  if (cameraLists.empty()) {
    LogFault(*this, "cameraLists is empty: no view to change to");
    return;
  }
  const auto n = static_cast<std::int64_t>(cameraLists.size());
  const std::int64_t s = currentCameraState;
  if (s < 0) LogFault(*this, "currentCameraState " + std::to_string(s) + " is below 0: back to view 0");
  std::int32_t next = 0;
  if (s >= 0 && s < n - 2) next = static_cast<std::int32_t>(s + 1);
  else if (s >= 0 && s == n - 2) next = static_cast<std::int32_t>(s + 1);
  Apply(next, IsFirstPerson(next));
  GetEngine().Save().WriteInt(keys::CurrentCameraState, next);
}

void MyChangeCameraView::Apply(std::int32_t state, bool firstPerson) {
  currentCameraState = state;
  if (hm::ThirdPersonCamera* camera = NEED_FIELD(thirdPersCamera))
    camera->ChangeCameraStateList(Need(cameraLists[static_cast<std::size_t>(state)], *this, "a cameraLists entry"));
  if (hm::Camera* cam = NEED_FIELD(mainCamera)) cam->drawnLayers = firstPerson ? layersWithoutPlayer : allLayers;
  if (MyGameMAnager* manager = NEED_FIELD(gameManager)) manager->SetFirstPersonCamera(firstPerson);
}

namespace {
// Position of `c` in the order creation steps run when the scene loads: objects
// depth first in file order, components in their order on the object. Empty when
// the component is on an object the load leaves hidden (created only when shown).
std::optional<std::size_t> CreationRank(const hm::Component& c) {
  const hm::Scene* scene = c.Object().GetScene();
  if (!scene) return std::nullopt;
  std::size_t rank = 0;
  std::optional<std::size_t> found;
  std::function<void(const hm::SceneObject&)> walk = [&](const hm::SceneObject& o) {
    if (found || !o.IsShown()) return;  // a hidden object's subtree is created later
    for (const auto& k : o.Components()) {
      if (k.get() == &c) found = rank;
      ++rank;
    }
    for (const auto& child : o.Children()) walk(*child);
  };
  for (const auto& root : scene->Roots()) walk(*root);
  return found;
}
}  // namespace

void MyChangeCameraView::CheckAuthoring(std::vector<std::string>& faults) const {
  // Where the manager is made against this component: an order between two objects.
  const MyGameMAnager* manager = gameManager.get();
  if (!manager) return;
  const auto mine = CreationRank(*this), theirs = CreationRank(*manager);
  if (mine && (!theirs || *theirs > *mine))
    faults.push_back("gameManager is created after this component, but the restore needs its player controller: "
                     "place the MyGameMAnager earlier in the file");
}

}  // namespace hollowmere
