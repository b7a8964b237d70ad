// Assets as the headless engine keeps them: by name only, never their bytes. An
// empty name is no asset.
#pragma once

#include <cstdint>
#include <string>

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

struct Sprite {
  std::string name;
  bool operator==(const Sprite&) const = default;
  explicit operator bool() const { return !name.empty(); }
};

// Set of layers 0 to 31, bit n for layer n.
struct LayerMask {
  std::uint32_t bits = 0;
  bool Has(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
  bool operator==(const LayerMask&) const = default;
};

}  // namespace hm
