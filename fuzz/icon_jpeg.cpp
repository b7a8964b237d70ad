// Icon bytes as a server sends them, decoded as JPEG.
#include <cstddef>
#include <cstdint>

#include "IconChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hm::Result<hm::Picture> d = hm::DecodeJpeg({data, size}, FuzzIconLimits());
  CheckedIcon(d);
  return 0;
}
