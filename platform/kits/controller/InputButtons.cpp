#include "kits/controller/InputButtons.h"

#include "core/SceneObject.h"
#include "input/Input.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"

namespace hm {

// A refused press has nothing to report to: a tap is not an error.
void InputButtons::Jump() { static_cast<void>(Input::Of(GetEngine()).Press(Button::Jump)); }
void InputButtons::Attack() { static_cast<void>(Input::Of(GetEngine()).Press(Button::Attack)); }
void InputButtons::Throw() { static_cast<void>(Input::Of(GetEngine()).Press(Button::Throw)); }


void InputButtons::Equip(const std::string& item) {
  PlayerController* player = PlayerController::Playing(GetEngine());
  if (ItemManager* items = player ? player->Object().Get<ItemManager>() : nullptr) static_cast<void>(items->Equip(item));
}

}  // namespace hm
