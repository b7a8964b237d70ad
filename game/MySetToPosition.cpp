/*
 * Copies another transform's pose or changes the parent, and answers a null argument with a logged
 * fault and no move.
 */
#include "MySetToPosition.h"

#include "Faults.h"

namespace hollowmere {

void MySetToPosition::SetToPosition(hm::Transform* initPos) {
  if (!initPos) {
    LogFault(*this, "SetToPosition was given no transform");
    return;
  }
  GetTransform().SetPosition(initPos->Position());
  GetTransform().SetRotation(initPos->Rotation());
}

void MySetToPosition::SetAsChildOff(hm::SceneObject* objectT) {
  if (!objectT) {
    LogFault(*this, "SetAsChildOff was given no object");
    return;
  }
  // A false return means refused; the fault names the object by id, or by name without one.
  if (!GetTransform().SetParent(&objectT->GetTransform(), true))
    LogFault(*this, "cannot become a child of '" + (objectT->id.empty() ? objectT->name : objectT->id) + "'");
}

}  // namespace hollowmere
