// Carried plates and chairs: remembers which plate and chair are carried, finds the
// current character's holder objects, drops a carried object at its holder and hands
// it to physics, and puts every plate and chair back to its start pose. Sits on the
// level game manager's object; driven by the scene's wiring; lives with the level.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "core/Transform.h"

namespace hollowmere {

class MyItemsHolderManager : public hm::Component {
 public:
  hm::Ref<hm::SceneObject> holided_Object;            // the plate being carried
  hm::Ref<hm::Transform> reference_Object;            // where a dropped plate goes: the character's plate holder
  hm::Ref<hm::SceneObject> holided_Chaire_Object;     // the chair being carried
  hm::Ref<hm::Transform> reference_Chaire_Object;     // the character's chair holder
  std::vector<hm::Ref<hm::SceneObject>> chaire_1;     // the level's chairs
  std::vector<hm::Ref<hm::Transform>> chaireOriginalTransform_1;  // start pose of each, same index
  std::vector<hm::Ref<hm::SceneObject>> plates_1;     // the level's plates
  std::vector<hm::Ref<hm::Transform>> platesOriginalTransform_1;  // start pose of each, same index

  void SetHoldedObject(hm::SceneObject* NewObject);
  void SetHoldedChaire1Object(hm::SceneObject* NewObject);
  void SetReference_Plate1();
  void SetReference_Chaire1();
  void DropObject();
  void DropChaireObject();
  void ResetPlates1_Transform();
  void ResetChaire1_Transform();

  void CheckAuthoring(std::vector<std::string>& faults) const;

 private:
  void FindHolder(bool plate);
  void Drop(const hm::Ref<hm::SceneObject>& carried, const hm::Ref<hm::Transform>& holder, const char* carriedName,
            const char* holderName);
  void Reset(std::vector<hm::Ref<hm::SceneObject>>& objects, std::vector<hm::Ref<hm::Transform>>& poses,
             const std::string& objectsName, const std::string& posesName);
};

BOOST_DESCRIBE_STRUCT(MyItemsHolderManager, (),
                      (holided_Object, reference_Object, holided_Chaire_Object, reference_Chaire_Object, chaire_1,
                       chaireOriginalTransform_1, plates_1, platesOriginalTransform_1, SetHoldedObject,
                       SetHoldedChaire1Object, SetReference_Plate1, SetReference_Chaire1, DropObject, DropChaireObject,
                       ResetPlates1_Transform, ResetChaire1_Transform))
HM_COMPONENT(MyItemsHolderManager);

}  // namespace hollowmere
