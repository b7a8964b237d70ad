// PNG and JPEG bytes to pictures and pictures to PNG bytes. The format is told by
// the content, never by a name. Limits are checked against the header before any
// pixel memory is taken, so a damaged or hostile file is an error, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Picture.h"

namespace hm {

struct ImageLimits {
  int maxWidth = 4096;
  int maxHeight = 4096;
  std::size_t maxPixelBytes = 64u << 20;  // width * height * 4
  std::size_t maxDecoderBytes = 64u << 20;  // the JPEG decoder's own working memory
};

struct DecodedImage {
  std::optional<Picture> picture;  // none on error
  std::string error;               // why there is none
};

enum class ImageFormat { Unknown, Png, Jpeg };
ImageFormat SniffImage(std::span<const std::uint8_t> bytes);

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});
DecodedImage DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});
DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});

// PNG bytes of the picture (RGBA, 8 bits); empty with `error` set on failure.
std::vector<std::uint8_t> EncodePng(const Picture& picture, std::string* error = nullptr);

}  // namespace hm
