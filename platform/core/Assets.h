// Assets as the headless engine keeps them: by name only, never their bytes. An
// empty name is no asset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// The pixels of a sprite made by code (a downloaded icon): its size at once, its pixels
// when something draws them. How they are kept is the maker's: an icon keeps the
// compressed bytes it was read back from, a placeholder its few pixels.
class SpriteImage {
 public:
  SpriteImage(int w, int h) : width(w), height(h) {}
  virtual ~SpriteImage() = default;
  SpriteImage(const SpriteImage&) = delete;
  SpriteImage& operator=(const SpriteImage&) = delete;

  const int width, height;
  // The bytes it keeps in memory.
  virtual std::size_t HeldBytes() const = 0;
  // Its pixels, made afresh at each call; none when they cannot be.
  virtual std::optional<Picture> Pixels() const = 0;
};

// Pixels kept as they are.
class PlainSpriteImage final : public SpriteImage {
 public:
  explicit PlainSpriteImage(Picture p) : SpriteImage(p.width, p.height), picture_(std::move(p)) {}
  std::size_t HeldBytes() const override { return picture_.rgba.size(); }
  std::optional<Picture> Pixels() const override { return picture_; }

 private:
  Picture picture_;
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
  std::shared_ptr<const SpriteImage> picture = nullptr;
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
