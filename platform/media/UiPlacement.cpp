/*
 * Checks a UI object's anchor name against a fixed list of nine and reports any other as an
 * authoring fault.
 */
#include "media/UiPlacement.h"

#include <array>
#include <string_view>

namespace hm {

bool UiPlacement::IsAnchor(const std::string& name) {
  static constexpr std::array<std::string_view, 9> kAnchors{
      "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right"};
  // The match is exact, so "Top", "top_left" or an empty anchor is refused.
  for (std::string_view a : kAnchors)
    if (a == name) return true;
  return false;
}

void UiPlacement::CheckAuthoring(std::vector<std::string>& faults) const {
  if (!IsAnchor(anchor))
    faults.push_back("anchor must be top-left, top, top-right, left, center, right, bottom-left, bottom or "
                     "bottom-right, got '" + anchor + "'");
}

}  // namespace hm
