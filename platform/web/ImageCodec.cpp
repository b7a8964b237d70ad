#include "web/ImageCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "web/LateLibrary.h"

namespace hm {

namespace {

// The codec libraries are opened at the first picture, not at launch (see LateLibrary.h).
struct Png {
  decltype(&png_image_begin_read_from_memory) begin_read_from_memory;
  decltype(&png_image_finish_read) finish_read;
  decltype(&png_image_free) image_free;
  decltype(&png_image_write_to_memory) write_to_memory;
  std::string error;  // why it cannot be used; empty when it can
};

const Png& PngLibrary() {
  static const Png png = [] {
    Png p{};
    web_internal::LateLibrary lib("libpng16.so.16", "the PNG library");
    lib.Bind(p.begin_read_from_memory, "png_image_begin_read_from_memory");
    lib.Bind(p.finish_read, "png_image_finish_read");
    lib.Bind(p.image_free, "png_image_free");
    lib.Bind(p.write_to_memory, "png_image_write_to_memory");
    p.error = lib.error;
    return p;
  }();
  return png;
}

struct Jpeg {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateDecompress) create_decompress;
  decltype(&jpeg_destroy_decompress) destroy_decompress;
  decltype(&jpeg_mem_src) mem_src;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start_decompress;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish_decompress;
  std::string error;
};

const Jpeg& JpegLibrary() {
  static const Jpeg jpeg = [] {
    Jpeg j{};
    web_internal::LateLibrary lib("libjpeg.so.62", "the JPEG library");
    lib.Bind(j.std_error, "jpeg_std_error");
    lib.Bind(j.create_decompress, "jpeg_CreateDecompress");
    lib.Bind(j.destroy_decompress, "jpeg_destroy_decompress");
    lib.Bind(j.mem_src, "jpeg_mem_src");
    lib.Bind(j.read_header, "jpeg_read_header");
    lib.Bind(j.start_decompress, "jpeg_start_decompress");
    lib.Bind(j.read_scanlines, "jpeg_read_scanlines");
    lib.Bind(j.finish_decompress, "jpeg_finish_decompress");
    j.error = lib.error;
    return j;
  }();
  return jpeg;
}

std::string CheckSize(long long width, long long height, const ImageLimits& limits) {
  if (width <= 0 || height <= 0) return "the image has no pixels";
  if (width > limits.maxWidth || height > limits.maxHeight)
    return "the image is " + std::to_string(width) + " by " + std::to_string(height) + " pixels, more than " +
           std::to_string(limits.maxWidth) + " by " + std::to_string(limits.maxHeight);
  // Both are at most int-sized and positive: the product fits in 64 bits.
  if (static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4u > limits.maxPixelBytes)
    return "the image's " + std::to_string(width) + " by " + std::to_string(height) + " pixels need more than " +
           std::to_string(limits.maxPixelBytes) + " bytes";
  return {};
}

// For the JPEG path, whose frame must hold no object with a destructor.
bool SizeFits(long long width, long long height, const ImageLimits& limits, char* why, std::size_t whySize) {
  const std::string fault = CheckSize(width, height, limits);
  std::snprintf(why, whySize, "%s", fault.c_str());
  return fault.empty();
}

DecodedImage Failed(std::string why) { return DecodedImage{std::nullopt, std::move(why)}; }

// --- JPEG: libjpeg reports errors through a callback that must not return ---

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// A warning means damaged data (a truncated file is padded with grey): an error here.
void JpegWarn(j_common_ptr cinfo, int level) {
  if (level < 0) JpegFail(cinfo);
}

// Progressive files may hold any number of scans; each costs a pass over the image.
void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > 256) {
      auto* e = reinterpret_cast<JpegError*>(cinfo->err);
      std::snprintf(e->message, sizeof e->message, "the JPEG has more than 256 scans");
      std::longjmp(e->jump, 1);
    }
  }
}

// Only plain data lives in this frame, so the long jump skips no destructor. `out`
// belongs to the caller. Returns an empty text on success.
void JpegDecodeInto(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, Picture* out,
                    char* why, std::size_t whySize) {
  const Jpeg& jpeg = JpegLibrary();
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg.std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegWarn;
  err.message[0] = 0;
  why[0] = 0;
  if (setjmp(err.jump)) {
    std::snprintf(why, whySize, "not a readable JPEG: %s", err.message);
    jpeg.destroy_decompress(&cinfo);
    return;
  }
  jpeg.create_decompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxDecoderBytes);
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  jpeg.mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg.read_header(&cinfo, TRUE);
  if (!SizeFits(cinfo.image_width, cinfo.image_height, limits, why, whySize)) {
    jpeg.destroy_decompress(&cinfo);
    return;
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg.start_decompress(&cinfo);
  const unsigned width = cinfo.output_width, height = cinfo.output_height;
  if (cinfo.output_components != 4 || width != cinfo.image_width || height != cinfo.image_height) {
    std::snprintf(why, whySize, "the JPEG decoder gave an unexpected layout");
    jpeg.destroy_decompress(&cinfo);
    return;
  }
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->rgba.assign(static_cast<std::size_t>(width) * height * 4u, 0);
  while (cinfo.output_scanline < height) {
    JSAMPROW row = out->rgba.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 4u;
    jpeg.read_scanlines(&cinfo, &row, 1);
  }
  jpeg.finish_decompress(&cinfo);
  jpeg.destroy_decompress(&cinfo);
}

}  // namespace

ImageFormat SniffImage(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return ImageFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  switch (SniffImage(bytes)) {
    case ImageFormat::Png: return DecodePng(bytes, limits);
    case ImageFormat::Jpeg: return DecodeJpeg(bytes, limits);
    case ImageFormat::Unknown: break;
  }
  return Failed("the data is neither a PNG nor a JPEG image");
}

DecodedImage DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  const Png& png = PngLibrary();
  if (!png.error.empty()) return Failed(png.error);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // The header pass reads up to the first image data; libpng bounds the chunks it keeps.
  if (!png.begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Failed(std::string("not a readable PNG: ") + image.message);
  if (std::string fault = CheckSize(image.width, image.height, limits); !fault.empty()) {
    png.image_free(&image);
    return Failed(fault);
  }
  image.format = PNG_FORMAT_RGBA;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png.finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    std::string why = std::string("not a readable PNG: ") + image.message;
    png.image_free(&image);
    return Failed(why);
  }
  png.image_free(&image);
  return DecodedImage{std::move(p), {}};
}

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  if (bytes.empty()) return Failed("not a readable JPEG: no data");
  if (const Jpeg& jpeg = JpegLibrary(); !jpeg.error.empty()) return Failed(jpeg.error);
  Picture p;
  char why[JMSG_LENGTH_MAX + 64];
  JpegDecodeInto(bytes.data(), bytes.size(), limits, &p, why, sizeof why);
  if (why[0]) return Failed(why);
  return DecodedImage{std::move(p), {}};
}

ImageDownload::ImageDownload(WebClient& client, std::string url, ImageLimits limits)
    : request_(client, std::move(url)), limits_(limits) {}

const std::optional<Picture>& ImageDownload::Image() {
  if (decoded_ || !request_.Done() || !request_.Result().Ok()) return image_;
  decoded_ = true;
  const std::string& body = request_.Result().body;
  DecodedImage d = DecodeImage({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}, limits_);
  image_ = std::move(d.picture);
  if (!image_) request_.Client().Trace("image " + PrintableText(request_.Url()) + ": " + d.error);
  return image_;
}

std::vector<std::uint8_t> EncodePng(const Picture& picture, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::vector<std::uint8_t>();
  };
  if (picture.width <= 0 || picture.height <= 0) return fail("the picture has no pixels");
  const Png& png = PngLibrary();
  if (!png.error.empty()) return fail(png.error);
  if (picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4u)
    return fail("the picture's pixel data does not match its size");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png.write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr))
    return fail(std::string("cannot encode a PNG: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png.write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr))
    return fail(std::string("cannot encode a PNG: ") + image.message);
  out.resize(size);
  return out;
}

}  // namespace hm
