// Image files for tests: the sample images of tests/data, and hostile variants made from
// them (huge claimed dimensions or chunks, cut short).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "LocalServer.h"

#ifndef HM_TESTDATA
#error "HM_TESTDATA names the folder of the sample images (tests/data)"
#endif

namespace hmtest {

inline std::string TestData(const std::string& relative) { return std::string(HM_TESTDATA) + "/" + relative; }

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void PutBigEndian(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v >> 24);
  s[at + 1] = static_cast<char>(v >> 16);
  s[at + 2] = static_cast<char>(v >> 8);
  s[at + 3] = static_cast<char>(v);
}

// A sample PNG whose header claims width by height (with a correct checksum).
inline std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
  std::string png = ReadFileText(TestData("png/valid/basn6a08.png"));
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  const auto* chunk = reinterpret_cast<const std::uint8_t*>(png.data()) + 12;  // "IHDR" + 13 bytes
  PutBigEndian(png, 29, Crc32(chunk, 17));
  return png;
}

// The sample baseline JPEG with its frame header claiming width by height.
inline std::string JpegClaiming(std::uint16_t width, std::uint16_t height) {
  std::string jpg = ReadFileText(TestData("jpeg/valid/testorig.jpg"));
  for (std::size_t i = 2; i + 9 < jpg.size(); ++i) {
    if (static_cast<unsigned char>(jpg[i]) == 0xff && static_cast<unsigned char>(jpg[i + 1]) == 0xc0) {
      jpg[i + 5] = static_cast<char>(height >> 8);
      jpg[i + 6] = static_cast<char>(height);
      jpg[i + 7] = static_cast<char>(width >> 8);
      jpg[i + 8] = static_cast<char>(width);
      return jpg;
    }
  }
  throw std::runtime_error("the sample JPEG has no baseline frame header");
}

// One PNG chunk: length, type, data and checksum.
inline std::string PngChunk(const std::string& type, const std::string& data) {
  std::string chunk(4, '\0');
  PutBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()));
  chunk += type + data;
  const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(chunk.data()) + 4, chunk.size() - 4);
  chunk += std::string(4, '\0');
  PutBigEndian(chunk, chunk.size() - 4, crc);
  return chunk;
}

// A 1 by 1 grey PNG of 57 bytes whose `type` chunk, after the header, claims a gibibyte that
// is not there: what follows it is a checksum and the end chunk.
inline std::string PngWithHugeChunk(const std::string& type) {
  std::string ihdr("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13);
  std::string huge(4, '\0');
  PutBigEndian(huge, 0, 1u << 30);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + huge + type + std::string(4, '\0') +
         PngChunk("IEND", "");
}

// `png` with one more chunk right after its header chunk.
inline std::string WithChunkAfterHeader(std::string png, const std::string& type, const std::string& data) {
  return png.insert(8 + 25, PngChunk(type, data));
}

// `png` with one more chunk right after its first chunk of type `after`.
inline std::string WithChunkAfter(std::string png, const std::string& after, const std::string& type,
                                  const std::string& data) {
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
                               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    const bool found = png.compare(at + 4, 4, after) == 0;
    at += 12 + length;
    if (found) return png.insert(at, PngChunk(type, data));
  }
  throw std::runtime_error("the PNG has no " + after + " chunk");
}

inline std::string CutShort(std::string bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// Width and height as the PNG header states them.
inline std::pair<int, int> PngHeaderSize(const std::vector<std::uint8_t>& png) {
  auto at = [&](std::size_t i) {
    return static_cast<int>((std::uint32_t(png[i]) << 24) | (std::uint32_t(png[i + 1]) << 16) |
                            (std::uint32_t(png[i + 2]) << 8) | std::uint32_t(png[i + 3]));
  };
  return {at(16), at(20)};
}

}  // namespace hmtest
