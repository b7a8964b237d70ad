// A decoded image in memory: 8-bit RGBA rows, top row first. Made by the image
// codecs (platform/web) and held by sprites; plain data, copied or shared freely.
#pragma once

#include <cstdint>
#include <vector>

namespace hm {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace hm
