/*
 * Parses the authored name into a button and presses it, with a trace line when either fails; the
 * authoring check parses the name the same way.
 */
#include "kits/controller/InputButton.h"

#include "core/Engine.h"
#include "core/Text.h"
#include "input/Input.h"
#include "kits/KitTrace.h"

namespace hm {

void InputButton::Press() {
  Button b{};
  if (!ParseButton(button, b)) {
    TraceKit(GetEngine(), "controller", "no such button " + QuoteText(button) + " to press");
    return;
  }
  // The input answers with its reason for refusing; empty means accepted.
  if (const std::string why = Input::Of(GetEngine()).Press(b); !why.empty())
    TraceKit(GetEngine(), "controller", std::string(ButtonName(b)) + " refused: " + why);
}

void InputButton::CheckAuthoring(std::vector<std::string>& faults) const {
  Button b{};
  if (!ParseButton(button, b)) faults.push_back("button '" + button + "' is none of \"jump\", \"attack\", \"throw\"");
}

}  // namespace hm
