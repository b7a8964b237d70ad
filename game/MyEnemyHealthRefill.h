// An enemy's reset: whenever its object is activated (also the first time) the enemy
// is back at full health and its health bar is hidden. Lives with the enemy.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "kits/controller/HealthController.h"

namespace hollowmere {

class MyEnemyHealthRefill : public hm::Component {
 public:
  hm::Ref<hm::AICombatController> aiHealth;  // found on the enemy's own object when not set
  hm::Ref<hm::SceneObject> enemyBarUi;       // may be empty

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnEnable() override;
};

BOOST_DESCRIBE_STRUCT(MyEnemyHealthRefill, (), (aiHealth, enemyBarUi))
HM_COMPONENT(MyEnemyHealthRefill);

}  // namespace hollowmere
