// Icon bytes as a server sends them, decoded as PNG, and re-encoded when they decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "IconChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hm::ImageLimits limits = FuzzIconLimits();
  const hm::Result<hm::Picture> d = hm::DecodePng({data, size}, limits);
  const hm::Picture* p = CheckedIcon(d);
  if (!p) return 0;
  const hm::Result<std::vector<std::uint8_t>> png = hm::EncodePng(*p);
  if (!png) std::abort();  // a picture that decoded always encodes
  const hm::Result<hm::Picture> back = hm::DecodePng(*png, limits);
  if (!back || back->rgba != p->rgba) std::abort();
  return 0;
}
