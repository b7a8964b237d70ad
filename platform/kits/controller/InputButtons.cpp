#include "kits/controller/InputButtons.h"

#include "input/Input.h"

namespace hm {

// A refused press has nothing to report to: a tap is not an error.
void InputButtons::Jump() { static_cast<void>(Input::Of(GetEngine()).Press(Button::Jump)); }
void InputButtons::Attack() { static_cast<void>(Input::Of(GetEngine()).Press(Button::Attack)); }
void InputButtons::Throw() { static_cast<void>(Input::Of(GetEngine()).Press(Button::Throw)); }

}  // namespace hm
