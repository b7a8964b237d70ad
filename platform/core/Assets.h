// Assets as the headless engine keeps them: by name only, never their bytes. An
// empty name is no asset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Picture.h"

namespace hm {

struct AudioClip {
  std::string name;
  bool operator==(const AudioClip&) const = default;
  explicit operator bool() const { return !name.empty(); }
};

struct AnimationClip {
  std::string name;
  bool operator==(const AnimationClip&) const = default;
  explicit operator bool() const { return !name.empty(); }
};

// A sprite named in a scene carries only its name; one made by code from a picture
// (a downloaded icon) also holds the picture, the rectangle it shows and its pivot,
// in pixels.
struct SpriteRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SpriteRect&) const = default;
};

struct Sprite {
  std::string name;
  std::shared_ptr<const Picture> picture = nullptr;
  SpriteRect rect = {};
  float pivotX = 0, pivotY = 0;
  bool operator==(const Sprite&) const = default;
  explicit operator bool() const { return !name.empty() || picture != nullptr; }
};

// Set of layers 0 to 31, bit n for layer n.
struct LayerMask {
  std::uint32_t bits = 0;
  bool Has(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
  bool operator==(const LayerMask&) const = default;
};

}  // namespace hm
