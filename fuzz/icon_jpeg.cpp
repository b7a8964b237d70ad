// Icon bytes as a server sends them, decoded as JPEG.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "web/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hm::ImageLimits limits;
  limits.maxWidth = limits.maxHeight = 1024;
  limits.maxPixelBytes = 4u << 20;
  limits.maxDecoderBytes = 16u << 20;
  const hm::DecodedImage d = hm::DecodeJpeg({data, size}, limits);
  if (!d.picture) {
    if (d.error.empty()) std::abort();
    return 0;
  }
  const hm::Picture& p = *d.picture;
  if (p.width <= 0 || p.height <= 0 || p.width > 1024 || p.height > 1024 ||
      p.rgba.size() != static_cast<std::size_t>(p.width) * p.height * 4)
    std::abort();
  return 0;
}
