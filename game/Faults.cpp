/*
 * Builds the error line for a scene fault, naming the component's object by its id, or by its name
 * when the id is empty.
 */
#include "Faults.h"

#include "core/Engine.h"

namespace hollowmere {

void LogFault(const hm::Component& who, std::string_view what) {
  const hm::SceneObject& o = who.Object();
  who.GetEngine().GetLog().Error("scene fault on '" + (o.id.empty() ? o.name : o.id) + "': " + std::string(what));
}

void LogUnset(const hm::Component& who, std::string_view fieldName) {
  LogFault(who, std::string(fieldName) + " is not set");
}

}  // namespace hollowmere
