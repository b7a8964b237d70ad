// What every icon decode must give, whatever the bytes: a picture within the limits
// whose pixels fill it exactly, or an error text.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "web/ImageCodec.h"

inline constexpr int kFuzzIconSide = 1024;

inline hm::ImageLimits FuzzIconLimits() {
  hm::ImageLimits limits;
  limits.maxWidth = limits.maxHeight = kFuzzIconSide;
  limits.maxPixelBytes = 4u << 20;
  limits.maxDecoderBytes = 16u << 20;
  return limits;
}

// The picture, or nullptr after an error; aborts on anything else.
inline const hm::Picture* CheckedIcon(const hm::Result<hm::Picture>& d) {
  if (!d) {
    if (d.Why().empty()) std::abort();
    return nullptr;
  }
  const hm::Picture& p = *d;
  if (p.width <= 0 || p.height <= 0 || p.width > kFuzzIconSide || p.height > kFuzzIconSide ||
      p.rgba.size() != static_cast<std::size_t>(p.width) * p.height * 4)
    std::abort();
  return &p;
}
