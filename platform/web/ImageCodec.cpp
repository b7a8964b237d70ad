#include "web/ImageCodec.h"

#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "web/LateLibrary.h"

namespace hm {

namespace {

// The codec libraries are opened at the first picture, not at launch (see LateLibrary.h).
struct Png {
  decltype(&png_create_read_struct_2) create_read_struct_2;
  decltype(&png_create_info_struct) create_info_struct;
  decltype(&png_destroy_read_struct) destroy_read_struct;
  decltype(&png_get_error_ptr) get_error_ptr;
  decltype(&png_get_io_ptr) get_io_ptr;
  decltype(&png_get_mem_ptr) get_mem_ptr;
  decltype(&png_set_read_fn) set_read_fn;
  decltype(&png_set_user_limits) set_user_limits;
  decltype(&png_set_chunk_malloc_max) set_chunk_malloc_max;
  decltype(&png_set_chunk_cache_max) set_chunk_cache_max;
  decltype(&png_set_keep_unknown_chunks) set_keep_unknown_chunks;
  decltype(&png_read_info) read_info;
  decltype(&png_get_IHDR) get_IHDR;
  decltype(&png_get_valid) get_valid;
  decltype(&png_set_expand) set_expand;
  decltype(&png_set_scale_16) set_scale_16;
  decltype(&png_set_gray_to_rgb) set_gray_to_rgb;
  decltype(&png_set_add_alpha) set_add_alpha;
  decltype(&png_set_alpha_mode) set_alpha_mode;
  decltype(&png_set_interlace_handling) set_interlace_handling;
  decltype(&png_read_update_info) read_update_info;
  decltype(&png_get_rowbytes) get_rowbytes;
  decltype(&png_read_image) read_image;
  decltype(&png_read_end) read_end;
  decltype(&png_image_write_to_memory) write_to_memory;
  Status usable;  // ok, or why it cannot be used
};

const Png& PngLibrary() {
  static const Png png = [] {
    Png p{};
    web_internal::LateLibrary lib("libpng16.so.16", "the PNG library");
    lib.Bind(p.create_read_struct_2, "png_create_read_struct_2");
    lib.Bind(p.create_info_struct, "png_create_info_struct");
    lib.Bind(p.destroy_read_struct, "png_destroy_read_struct");
    lib.Bind(p.get_error_ptr, "png_get_error_ptr");
    lib.Bind(p.get_io_ptr, "png_get_io_ptr");
    lib.Bind(p.get_mem_ptr, "png_get_mem_ptr");
    lib.Bind(p.set_read_fn, "png_set_read_fn");
    lib.Bind(p.set_user_limits, "png_set_user_limits");
    lib.Bind(p.set_chunk_malloc_max, "png_set_chunk_malloc_max");
    lib.Bind(p.set_chunk_cache_max, "png_set_chunk_cache_max");
    lib.Bind(p.set_keep_unknown_chunks, "png_set_keep_unknown_chunks");
    lib.Bind(p.read_info, "png_read_info");
    lib.Bind(p.get_IHDR, "png_get_IHDR");
    lib.Bind(p.get_valid, "png_get_valid");
    lib.Bind(p.set_expand, "png_set_expand");
    lib.Bind(p.set_scale_16, "png_set_scale_16");
    lib.Bind(p.set_gray_to_rgb, "png_set_gray_to_rgb");
    lib.Bind(p.set_add_alpha, "png_set_add_alpha");
    lib.Bind(p.set_alpha_mode, "png_set_alpha_mode");
    lib.Bind(p.set_interlace_handling, "png_set_interlace_handling");
    lib.Bind(p.read_update_info, "png_read_update_info");
    lib.Bind(p.get_rowbytes, "png_get_rowbytes");
    lib.Bind(p.read_image, "png_read_image");
    lib.Bind(p.read_end, "png_read_end");
    lib.Bind(p.write_to_memory, "png_image_write_to_memory");
    p.usable = lib.Usable();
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
  Status usable;  // ok, or why it cannot be used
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
    j.usable = lib.Usable();
    return j;
  }();
  return jpeg;
}

Status CheckSize(long long width, long long height, const ImageLimits& limits) {
  if (width <= 0 || height <= 0) return Status::Fail("the image has no pixels");
  if (width > limits.maxWidth || height > limits.maxHeight)
    return Status::Fail("the image is " + std::to_string(width) + " by " + std::to_string(height) +
                        " pixels, more than " + std::to_string(limits.maxWidth) + " by " +
                        std::to_string(limits.maxHeight));
  // Both are at most int-sized and positive: the product fits in 64 bits.
  const unsigned long long bytes = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4u;
  if (bytes > limits.maxPixelBytes && !limits.pixelBudget.empty())
    return Status::Fail("the image's " + std::to_string(width) + " by " + std::to_string(height) +
                        " pixels need " + std::to_string(bytes) + " bytes, more than the " +
                        std::to_string(limits.maxPixelBytes) + " left of " + limits.pixelBudget);
  if (bytes > limits.maxPixelBytes)
    return Status::Fail("the image's " + std::to_string(width) + " by " + std::to_string(height) +
                        " pixels need more than " + std::to_string(limits.maxPixelBytes) + " bytes");
  return {};
}

// For the JPEG path, whose frame must hold no object with a destructor.
bool SizeFits(long long width, long long height, const ImageLimits& limits, char* why, std::size_t whySize) {
  const Status fits = CheckSize(width, height, limits);
  std::snprintf(why, whySize, "%s", fits.Why().c_str());
  return fits.Ok();
}

Result<Picture> Failed(std::string why) { return Status::Fail(std::move(why)); }

// --- JPEG: libjpeg reports errors through a callback that must not return ---

struct JpegError {
  // Must stay the first member: JpegFail casts the jpeg_error_mgr pointer that libjpeg holds back
  // to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Formats the message while the decompressor still exists, then jumps to the setjmp in
// JpegDecodeInto, which destroys it. Returning would let libjpeg carry on from a state it has
// given up on.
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
  // Must be armed before the first libjpeg call that can fail. Errors from here to the end of the
  // function land in this branch, and the non-empty `why` tells DecodeJpeg to drop whatever was
  // put in `out`.
  if (setjmp(err.jump)) {
    std::snprintf(why, whySize, "not a readable JPEG: %s", err.message);
    jpeg.destroy_decompress(&cinfo);
    return;
  }
  // Clears the struct but keeps the error manager, and creates `mem`, so the memory limit and the
  // progress hook have to be set afterwards.
  jpeg.create_decompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxDecoderBytes);
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  jpeg.mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg.read_header(&cinfo, TRUE);
  // The header alone gives the size, so an oversized image is turned away before start_decompress
  // allocates its working memory.
  if (!SizeFits(cinfo.image_width, cinfo.image_height, limits, why, whySize)) {
    jpeg.destroy_decompress(&cinfo);
    return;
  }
  // read_header picks a default output colour space, so this has to follow it. The extended RGBA
  // format is libjpeg-turbo's and fills the alpha byte with 0xff.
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
  // read_scanlines advances output_scanline by the rows it delivered. In an image 100 wide, row 3
  // starts at byte 3 * 100 * 4 = 1200.
  while (cinfo.output_scanline < height) {
    JSAMPROW row = out->rgba.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 4u;
    jpeg.read_scanlines(&cinfo, &row, 1);
  }
  jpeg.finish_decompress(&cinfo);
  jpeg.destroy_decompress(&cinfo);
}

// --- PNG: libpng reports errors through a callback that must not return ---

// Largest ancillary chunk libpng may take into memory (a colour profile fits), and how many
// it may keep; the chunks an icon has no use for are skipped unread.
constexpr png_alloc_size_t kPngChunkBytes = 1u << 20;
constexpr png_uint_32 kPngChunkCount = 64;

// Widened to 32 bits before the shifts, so a top byte of 0x80 or more does not run into the sign
// bit of int. The bytes 00 00 01 2c give 300.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

std::string ChunkName(const std::uint8_t* type) {
  for (int i = 0; i < 4; ++i)
    if (!std::isalpha(type[i])) return "unnamed";
  return std::string(reinterpret_cast<const char*>(type), 4);
}

// Every chunk's claimed length against the bytes that follow it, and the header's size against
// the limits, before libpng sees the file: libpng takes memory for what a chunk claims before
// it finds the data missing.
Status CheckPngLayout(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  if (bytes.size() < 8) return {};  // no signature: libpng says so
  std::size_t at = 8;  // the signature
  while (bytes.size() - at >= 8) {
    const std::uint32_t length = BigEndian32(&bytes[at]);
    const std::uint8_t* type = &bytes[at + 4];
    const std::size_t follow = bytes.size() - at - 8;  // the data and the checksum, as far as the file goes
    if (length > 0x7fffffffu || std::size_t(length) + 4 > follow)
      return Status::Fail("the PNG's " + ChunkName(type) + " chunk claims " + std::to_string(length) +
                          " bytes, but only " + std::to_string(follow) + " follow");
    // libpng only warns about a chunk past its limit; an icon has no use for one that large.
    if (length > kPngChunkBytes && std::memcmp(type, "IDAT", 4) != 0)
      return Status::Fail("the PNG's " + ChunkName(type) + " chunk of " + std::to_string(length) +
                          " bytes is too large (at most " + std::to_string(kPngChunkBytes) + ")");
    if (at == 8 && std::memcmp(type, "IHDR", 4) == 0 && length >= 8)
      if (Status fits = CheckSize(BigEndian32(type + 4), BigEndian32(type + 8), limits); !fits) return fits;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 12 + std::size_t(length);
  }
  return {};  // a file cut short between chunks is libpng's to report
}

// What the callbacks share with the decoding frames: only plain data, so a long jump from a
// callback skips no destructor.
struct PngRun {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::size_t memoryLeft = 0;  // what libpng may still take
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Good only while the function that called setjmp is still running, so PngBegin and PngFinish
  // each set it anew.
  std::jmp_buf jump;
  char message[256] = {};
};

[[noreturn]] void PngStop(PngRun* run, const char* message) {
  std::snprintf(run->message, sizeof run->message, "%s", message);
  std::longjmp(run->jump, 1);
}

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  PngStop(static_cast<PngRun*>(PngLibrary().get_error_ptr(png)), message);
}

void PngWarn(png_structp, png_const_charp) {}  // the picture is still good

void PngRead(png_structp png, png_bytep out, std::size_t count) {
  auto* run = static_cast<PngRun*>(PngLibrary().get_io_ptr(png));
  if (count > run->size - run->at) PngStop(run, "the data ends early");
  std::memcpy(out, run->data + run->at, count);
  run->at += count;
}

// Every block libpng takes counts against the decoder's memory; a block carries its size.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

// Puts the size in front of the block and returns the address after it. The header is as long as
// the strictest standard alignment, so the returned address stays aligned. Where that alignment is
// 16, a request for 100 bytes takes 116 from malloc and 100 from memoryLeft.
png_voidp PngAlloc(png_structp png, png_alloc_size_t size) {
  auto* run = static_cast<PngRun*>(PngLibrary().get_mem_ptr(png));
  if (size > run->memoryLeft || size > SIZE_MAX - kBlockHeader) return nullptr;  // libpng reports it
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  run->memoryLeft -= size;
  std::memcpy(block, &size, sizeof size);
  return block + kBlockHeader;
}

// Must get blocks from PngAlloc, as it steps back over the header to find the size. The freed
// bytes return to memoryLeft, so the limit bounds what is held at one time, not the total over the
// decoding.
void PngFree(png_structp png, png_voidp p) {
  if (!p) return;
  auto* run = static_cast<PngRun*>(PngLibrary().get_mem_ptr(png));
  unsigned char* block = static_cast<unsigned char*>(p) - kBlockHeader;
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  run->memoryLeft += size;
  std::free(block);
}

// Reads the header and sets the transforms to 8-bit RGBA. False with `run.message` set.
bool PngBegin(PngRun& run, const ImageLimits& limits) {
  const Png& png = PngLibrary();
  run.png = png.create_read_struct_2(PNG_LIBPNG_VER_STRING, &run, PngFail, PngWarn, &run, PngAlloc, PngFree);
  if (!run.png) {
    std::snprintf(run.message, sizeof run.message, "the PNG decoder cannot start");
    return false;
  }
  if (setjmp(run.jump)) return false;
  run.info = png.create_info_struct(run.png);
  if (!run.info) PngStop(&run, "the PNG decoder cannot start");
  png.set_read_fn(run.png, &run, PngRead);
  // What libpng calls benign (a tRNS longer than the palette, a gAMA after the PLTE, a known
  // faulty colour profile) stays a warning, as in its defaults: such a chunk is dropped and the
  // picture is still good, as browsers show it. No limit rests on it: every allocation is
  // counted by PngAlloc, and the sizes, the claimed lengths and a chunk past kPngChunkBytes are
  // refused by CheckPngLayout before libpng starts.
  png.set_user_limits(run.png, static_cast<png_uint_32>(limits.maxWidth), static_cast<png_uint_32>(limits.maxHeight));
  png.set_chunk_malloc_max(run.png, kPngChunkBytes);
  png.set_chunk_cache_max(run.png, kPngChunkCount);
  static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0tIME\0hIST\0oFFs\0pHYs\0eXIf\0bKGD\0sBIT";
  png.set_keep_unknown_chunks(run.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);  // chunks libpng does not know
  png.set_keep_unknown_chunks(run.png, PNG_HANDLE_CHUNK_NEVER, kUnused, static_cast<int>(sizeof kUnused / 5));
  png.read_info(run.png, run.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png.get_IHDR(run.png, run.info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  png.set_expand(run.png);  // palette to RGB, small grey to 8 bits, transparency to alpha
  if (depth == 16) png.set_scale_16(run.png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png.set_gray_to_rgb(run.png);
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !png.get_valid(run.png, run.info, PNG_INFO_tRNS))
    png.set_add_alpha(run.png, 0xff, PNG_FILLER_AFTER);
  png.set_alpha_mode(run.png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png.set_interlace_handling(run.png);
  png.read_update_info(run.png, run.info);
  return true;
}

// Runs after a successful PngBegin, with one row pointer for each line of the image. It arms its
// own jump because PngBegin's frame is gone. read_end goes on through the chunks behind the
// pixels, so damage there can still fail the picture.
bool PngFinish(PngRun& run, png_bytepp rows) {
  const Png& png = PngLibrary();
  if (setjmp(run.jump)) return false;
  png.read_image(run.png, rows);
  png.read_end(run.png, nullptr);
  return true;
}

}  // namespace

// Goes by content, not by a file name or a declared type. The lengths are tested first, so empty
// or very short data is Unknown.
ImageFormat SniffImage(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return ImageFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

Result<Picture> DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  switch (SniffImage(bytes)) {
    case ImageFormat::Png: return DecodePng(bytes, limits);
    case ImageFormat::Jpeg: return DecodeJpeg(bytes, limits);
    case ImageFormat::Unknown: break;
  }
  return Failed("the data is neither a PNG nor a JPEG image");
}

Result<Picture> DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  const Png& png = PngLibrary();
  if (!png.usable) return png.usable;
  if (Status layout = CheckPngLayout(bytes, limits); !layout) return layout;
  PngRun run;
  run.data = bytes.data();
  run.size = bytes.size();
  run.memoryLeft = limits.maxDecoderBytes;
  struct Release {
    PngRun& run;
    ~Release() {
      if (run.png) PngLibrary().destroy_read_struct(&run.png, run.info ? &run.info : nullptr, nullptr);
    }
  } release{run};
  if (!PngBegin(run, limits)) return Failed(std::string("not a readable PNG: ") + run.message);
  png_uint_32 width = 0, height = 0;
  png.get_IHDR(run.png, run.info, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (Status fits = CheckSize(width, height, limits); !fits) return fits;
  if (png.get_rowbytes(run.png, run.info) != std::size_t(width) * 4u)
    return Failed("the PNG decoder gave an unexpected layout");
  Picture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.rgba.assign(std::size_t(width) * height * 4u, 0);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = p.rgba.data() + std::size_t(y) * width * 4u;
  if (!PngFinish(run, rows.data())) return Failed(std::string("not a readable PNG: ") + run.message);
  return p;
}

Result<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  if (bytes.empty()) return Failed("not a readable JPEG: no data");
  if (const Jpeg& jpeg = JpegLibrary(); !jpeg.usable) return jpeg.usable;
  Picture p;
  char why[JMSG_LENGTH_MAX + 64];
  JpegDecodeInto(bytes.data(), bytes.size(), limits, &p, why, sizeof why);
  if (why[0]) return Failed(why);
  return p;
}

ImageDownload::ImageDownload(WebClient& client, std::string url, ImageLimits limits)
    : request_(client, std::move(url)), limits_(limits) {}

const std::optional<Picture>& ImageDownload::Image() {
  if (decoded_ || !request_.Done() || !request_.Result().Ok()) return image_;
  decoded_ = true;
  const std::string& body = request_.Result().body;
  hm::Result<Picture> d = DecodeImage({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}, limits_);
  if (d) image_ = std::move(d).Value();
  else request_.Client().Trace("image " + PrintableText(request_.Url()) + ": " + d.Why());
  return image_;
}

Result<std::vector<std::uint8_t>> EncodePng(const Picture& picture) {
  auto fail = [](std::string why) { return Status::Fail(std::move(why)); };
  if (picture.width <= 0 || picture.height <= 0) return fail("the picture has no pixels");
  const Png& png = PngLibrary();
  if (!png.usable) return png.usable;
  if (picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4u)
    return fail("the picture's pixel data does not match its size");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // One pass into room for the largest PNG the picture can make, rather than one to learn the
  // size and one to write: deflating is nearly all an encoding costs. The room is taken but not
  // filled, so only the pages written are ever resident.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::unique_ptr<std::uint8_t[]> room(new (std::nothrow) std::uint8_t[size]);
  if (!room) return fail("cannot encode a PNG: no memory for " + std::to_string(size) + " bytes");
  if (!png.write_to_memory(&image, room.get(), &size, 0, picture.rgba.data(), 0, nullptr))
    return fail(std::string("cannot encode a PNG: ") + image.message);
  return std::vector<std::uint8_t>(room.get(), room.get() + size);
}

}  // namespace hm
