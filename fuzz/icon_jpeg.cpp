// Icon bytes as a server sends them, decoded as JPEG.
#include <cstddef>
#include <cstdint>

#include "IconChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckedIcon(hm::DecodeJpeg({data, size}, FuzzIconLimits()));
  return 0;
}
