#include "MyEnemyHealthRefill.h"

#include "Faults.h"

namespace hollowmere {

void MyEnemyHealthRefill::OnEnable() {
  if (!aiHealth) aiHealth = hm::Ref<hm::AICombatController>(Object().Get<hm::AICombatController>());
  // The kit holds health at the maximum, so adding the maximum is a full refill.
  if (hm::AICombatController* ai = NEED_FIELD(aiHealth)) ai->AddHealth(ai->MaxHealth());
  if (hm::SceneObject* bar = enemyBarUi.get()) bar->Hide();
}

// Not said as a rule: aiHealth may stay unset when the object itself carries the controller.
void MyEnemyHealthRefill::CheckAuthoring(std::vector<std::string>& faults) const {
  if (!aiHealth && !Object().Get<hm::AICombatController>())
    faults.push_back("aiHealth is not set and the enemy's object has no AICombatController to refill");
}

}  // namespace hollowmere
