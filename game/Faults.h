// Scene authoring faults met at run time (an index outside a list, an empty
// reference): logged once per occurrence, and the step that needed it is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"

namespace hollowmere {

void LogFault(const hm::Component& who, std::string_view what);
// "<fieldName> is not set", apart so that a read that finds its reference set costs a test.
void LogUnset(const hm::Component& who, std::string_view fieldName);

// Element `index` of `list`, or nullptr with a logged fault when outside it.
template <class T>
T* At(std::vector<T>& list, std::int64_t index, const hm::Component& who, std::string_view listName) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) {
    LogFault(who, std::string(listName) + " has no entry " + std::to_string(index) + " (it has " +
                      std::to_string(list.size()) + ")");
    return nullptr;
  }
  return &list[static_cast<std::size_t>(index)];
}

// Target of `ref`, or nullptr with a logged fault when the reference is empty.
template <class T>
T* Need(const hm::Ref<T>& ref, const hm::Component& who, std::string_view fieldName) {
  T* p = ref.get();
  if (!p) [[unlikely]] LogUnset(who, fieldName);
  return p;
}

// Shows or hides the object `ref` names; a logged fault when it is not set.
inline void SetShown(const hm::Ref<hm::SceneObject>& ref, bool shown, const hm::Component& who,
                     std::string_view fieldName) {
  if (hm::SceneObject* o = Need(ref, who, fieldName)) o->SetShown(shown);
}

// The same for a field of the calling component, named as it is written, so that the
// fault names the field the scene author sets: NEED_FIELD(musicSelect),
// AT_FIELD(characters, index), SET_SHOWN_FIELD(buy_Button, false). Inside member
// functions only (the component is *this).
#define NEED_FIELD(field) ::hollowmere::Need((field), *this, #field)
#define AT_FIELD(list, index) ::hollowmere::At((list), (index), *this, #list)
#define SET_SHOWN_FIELD(field, shown) ::hollowmere::SetShown((field), (shown), *this, #field)

// a + b, held at the ends of the 32-bit range instead of overflowing.
inline std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(sum);
}

}  // namespace hollowmere
