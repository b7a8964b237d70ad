/*
 * Puts carried plates and chairs down at the character's hold points and returns them to their
 * start poses. A drop draws on two references set beforehand: the carried object, given by a
 * SetHolded method, and the hold point, found by a SetReference method on the saved character.
 * Plates and chairs keep separate references but share FindHolder, Drop and Reset. Resetting works
 * from the authored lists alone and does not touch the carried references.
 */
#include "MyItemsHolderManager.h"

#include "Faults.h"
#include "MyGameMAnager.h"
#include "MyPlayerHolderManager.h"
#include "SavedCharacter.h"
#include "physics/RigidBody.h"

namespace hollowmere {

// Only remembers the object; nothing moves until the matching drop.
void MyItemsHolderManager::SetHoldedObject(hm::SceneObject* NewObject) { holided_Object = NewObject; }
void MyItemsHolderManager::SetHoldedChaire1Object(hm::SceneObject* NewObject) { holided_Chaire_Object = NewObject; }
void MyItemsHolderManager::SetReference_Plate1() { FindHolder(true); }
void MyItemsHolderManager::SetReference_Chaire1() { FindHolder(false); }

// Stores the holder's transform rather than a copy of its pose, so a later drop uses the place the
// holder has by then. When a lookup fails, the reference found earlier stays in place.
void MyItemsHolderManager::FindHolder(bool plate) {
  hm::SceneObject* character = SavedCharacter(*this);
  if (!character) return;
  auto* holders = character->Get<MyPlayerHolderManager>();
  if (!holders) {
    LogFault(*this, "the character '" + character->id + "' has no MyPlayerHolderManager");
    return;
  }
  hm::SceneObject* holder = plate ? Need(holders->plateHolder_Reference, *this, "the character's plateHolder_Reference")
                                  : Need(holders->Chair1Holder_Reference, *this, "the character's Chair1Holder_Reference");
  if (!holder) return;
  (plate ? reference_Object : reference_Chaire_Object) = &holder->GetTransform();
}

void MyItemsHolderManager::DropObject() {
  Drop(holided_Object, reference_Object, "holided_Object", "reference_Object");
}

void MyItemsHolderManager::DropChaireObject() {
  Drop(holided_Chaire_Object, reference_Chaire_Object, "holided_Chaire_Object", "reference_Chaire_Object");
}

// The names are passed only for the fault messages. The carried reference is not cleared, so a
// second drop brings the same object back to the holder.
void MyItemsHolderManager::Drop(const hm::Ref<hm::SceneObject>& carried, const hm::Ref<hm::Transform>& holder,
                                const char* carriedName, const char* holderName) {
  hm::SceneObject* object = Need(carried, *this, carriedName);
  hm::Transform* at = Need(holder, *this, holderName);
  // Tested after both lookups, so that two missing references are both reported in one call.
  if (!object || !at) return;
  object->GetTransform().SetPosition(at->Position());
  object->GetTransform().SetRotation(at->Rotation());
  object->Show();
  // Ending the kinematic state hands the body to the physics simulation. It comes after the move,
  // so the fall starts at the holder and not where the object was before.
  if (auto* body = object->Get<hm::RigidBody>()) body->SetKinematic(false);
  else LogFault(*this, std::string(carriedName) + " '" + object->id + "' has no rigid body");
}

void MyItemsHolderManager::ResetPlates1_Transform() {
  Reset(plates_1, platesOriginalTransform_1, "plates_1", "platesOriginalTransform_1");
}

void MyItemsHolderManager::ResetChaire1_Transform() {
  Reset(chaire_1, chaireOriginalTransform_1, "chaire_1", "chaireOriginalTransform_1");
}

// Objects and poses are paired by index. With 3 objects and 2 poses the first two are shown and
// moved, while the third is shown and stays where it is. An unset object is skipped without
// stopping the loop. The body's kinematic state is left as it is.
void MyItemsHolderManager::Reset(std::vector<hm::Ref<hm::SceneObject>>& objects,
                                 std::vector<hm::Ref<hm::Transform>>& poses, const std::string& objectsName,
                                 const std::string& posesName) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    hm::SceneObject* object = Need(objects[i], *this, objectsName + " entry " + std::to_string(i));
    if (!object) continue;
    object->Show();
    // A missing start pose leaves the object where it is.
    hm::Ref<hm::Transform>* entry = At(poses, static_cast<std::int64_t>(i), *this, posesName);
    hm::Transform* pose = entry ? Need(*entry, *this, posesName + " entry " + std::to_string(i)) : nullptr;
    if (!pose) continue;
    object->GetTransform().SetPosition(pose->Position());
    object->GetTransform().SetRotation(pose->Rotation());
  }
}

// Not said as rules: the characters' holders are other objects' components, and each list's
// entries are judged with their start poses, entry by entry.
void MyItemsHolderManager::CheckAuthoring(std::vector<std::string>& faults) const {
  // Shared by both pairs of lists. Surplus poses are no fault, since Reset walks the objects and
  // would not reach them.
  auto check = [&](const std::vector<hm::Ref<hm::SceneObject>>& objects, const std::vector<hm::Ref<hm::Transform>>& poses,
                   const std::string& objectsName, const std::string& posesName) {
    if (poses.size() < objects.size())
      faults.push_back(posesName + " has " + std::to_string(poses.size()) + " start poses for " +
                       std::to_string(objects.size()) + " objects of " + objectsName);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const hm::SceneObject* o = objects[i].get();
      if (!o) faults.push_back(objectsName + " entry " + std::to_string(i) + " is not set");
      else if (!o->Get<hm::RigidBody>()) faults.push_back(objectsName + " entry " + std::to_string(i) + " has no rigid body");
      // Poses past the end of the list are covered by the count message above, so only existing
      // entries are read here.
      if (i < poses.size() && !poses[i]) faults.push_back(posesName + " entry " + std::to_string(i) + " is not set");
    }
  };
  // The characters come from the game manager on the same object. Unset entries are passed over,
  // because that manager's own check reports them.
  if (const auto* manager = Object().Get<MyGameMAnager>()) {
    for (std::size_t i = 0; i < manager->all_Players.size(); ++i)
      if (const hm::SceneObject* p = manager->all_Players[i].get(); p && !p->Get<MyPlayerHolderManager>())
        faults.push_back("character " + std::to_string(i) + " of all_Players has no MyPlayerHolderManager");
  } else {
    faults.push_back("there is no MyGameMAnager on this object to give the characters");
  }
  check(plates_1, platesOriginalTransform_1, "plates_1", "platesOriginalTransform_1");
  check(chaire_1, chaireOriginalTransform_1, "chaire_1", "chaireOriginalTransform_1");
}

}  // namespace hollowmere
