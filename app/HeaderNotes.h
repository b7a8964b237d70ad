// What the component headers' comments say of each class, gathered at build time by
// app/notes/header_notes.cpp: for `hollowmere describe` and docs/components.md.
#pragma once

#include <string_view>
#include <vector>

namespace hollowmere {

struct HeaderNote {
  std::string_view type;     // the class name
  std::string_view base;     // the class it derives from, empty when none
  std::string_view summary;  // the comment above the class, else the header's opening comment
  std::string_view look;     // the comment above its Describe override: what `look` shows; empty without one
  std::string_view header;   // "game/MyOpenDoor.h"
};

// Every class of every component header, in header order.
const std::vector<HeaderNote>& HeaderNotes();

}  // namespace hollowmere
