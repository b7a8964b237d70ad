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
#include "core/Status.h"
#include "web/WebClient.h"

namespace hm {

struct ImageLimits {
  int maxWidth = 4096;
  int maxHeight = 4096;
  std::size_t maxPixelBytes = 64u << 20;  // width * height * 4
  std::size_t maxDecoderBytes = 64u << 20;  // each decoder's own working memory
  // When maxPixelBytes is what is left of a budget shared by many pictures, that budget's
  // name for the error ("the icons' 32 MiB").
  std::string pixelBudget;
};

enum class ImageFormat { Unknown, Png, Jpeg };
ImageFormat SniffImage(std::span<const std::uint8_t> bytes);

// The picture, or why the bytes make none.
Result<Picture> DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});
Result<Picture> DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});
Result<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});

class WebClient;

// Image download by address: the request, then its body decoded by content. A
// decoding failure is traced through the client and yields no image.
class ImageDownload {
 public:
  ImageDownload(WebClient& client, std::string url, ImageLimits limits = {});
  WebRequest& Request() { return request_; }
  ImageDownload& Send() {
    request_.Send();
    return *this;
  }
  const WebResult& Result() const { return request_.Result(); }
  // The decoded image, or none (also for a failed request). Decoded once.
  const std::optional<Picture>& Image();
  // The same, decoded within `limits` instead of those it was made with.
  const std::optional<Picture>& Image(const ImageLimits& limits) {
    if (!decoded_) limits_ = limits;
    return Image();
  }

 private:
  WebRequest request_;
  ImageLimits limits_;
  bool decoded_ = false;
  std::optional<Picture> image_;
};

// PNG bytes of the picture (RGBA, 8 bits), or why not.
Result<std::vector<std::uint8_t>> EncodePng(const Picture& picture);

}  // namespace hm
