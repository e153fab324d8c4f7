/*
 * Turns PNG and JPEG bytes into tightly packed 8-bit RGBA rows held by a Texture2D, and encodes
 * those rows back to either format. LoadImage tells the format by the leading bytes, decodes into
 * a local buffer and replaces the texture's size and pixels only once that succeeded, so a failed
 * load leaves the texture as it was. Each change to the contents raises m_Revision, and replacing
 * them whole also clears m_Fetch. The JPEG half leaves libjpeg errors by longjmp, which is why it
 * is split into small functions working on structs their callers own.
 */
#include "engine/assets/Texture2D.h"

#include <fmt/format.h>
#include <png.h>
// libjpeg's header needs size_t and FILE first.
#include <jpeglib.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// Always returns false, so a failing path can report and return in one statement; `error` may be
// null.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Far beyond any texture; an image header claiming more is refused before memory is taken for it.
constexpr int kMaxSide = 1 << 15;
// Tighter than the side limit alone: 32768x8192 is exactly 2^28 pixels and passes (1 GiB as RGBA),
// 32768x32768 does not.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// The sides are tested first, so the product is at most 2^30 by the time it is formed and cannot
// overflow.
bool TooLarge(uint64_t w, uint64_t h) {
  return w > kMaxSide || h > kMaxSide || w * h > kMaxPixels;
}

bool IsPng(std::string_view b) {
  return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool IsJpeg(std::string_view b) {
  return b.size() >= 3 && std::memcmp(b.data(), "\xff\xd8\xff", 3) == 0;
}

// The outputs are written only on success.
bool DecodePng(std::string_view bytes, int* w, int* h, std::vector<uint8_t>* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Fail(error, fmt::format("bad PNG data: {}", image.message));
  // From here on libpng holds read state for the image, so leaving early has to free it.
  if (image.width == 0 || image.height == 0 || TooLarge(image.width, image.height)) {
    png_image_free(&image);
    return Fail(error, fmt::format("bad PNG data: unsupported size {}x{}", image.width, image.height));
  }
  // Must be set before PNG_IMAGE_SIZE, which depends on the format: 100x50 in RGBA needs 20000
  // bytes. It also makes libpng convert palette, grey and 16-bit files.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, top row first.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return Fail(error, fmt::format("bad PNG data: {}", why));
  }
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  *out = std::move(pixels);
  return true;
}

// `mgr` has to stay the first member: libjpeg hands back only a pointer to it, which OnJpegError
// casts to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never returns, and its default ends the process. The text is
// formatted before the jump, while cinfo still describes the error.
void OnJpegError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}  // warnings are not worth a line each

// Only plain C data lives in this frame across setjmp, so the jump skips no destructor.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, JpegError* err,
                    jpeg_decompress_struct* cinfo, std::vector<uint8_t>* out, int* w, int* h) {
  // The error manager goes in before jpeg_create_decompress, since creating can already fail.
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = OnJpegError;
  err->mgr.emit_message = OnJpegMessage;
  // Zero on the first pass; a libjpeg error later in this function lands here again with 1. The
  // caller passes a zeroed cinfo, so destroying it is fine even if creation failed.
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  // Reading the header picks a default output space, so this comes after it and before the start.
  // The libjpeg-turbo RGBA layout fills alpha with 255.
  cinfo->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width == 0 || cinfo->output_height == 0 ||
      TooLarge(cinfo->output_width, cinfo->output_height)) {
    // Put in the same field that libjpeg errors use, so the caller reports both alike.
    std::snprintf(err->message, sizeof err->message, "unsupported size %ux%u", cinfo->output_width,
                  cinfo->output_height);
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  size_t stride = static_cast<size_t>(cinfo->output_width) * 4;
  out->resize(stride * cinfo->output_height);
  // jpeg_read_scanlines advances output_scanline itself. At width 100 the stride is 400, so row 3
  // starts at byte 1200.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out->data() + stride * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  *w = static_cast<int>(cinfo->output_width);
  *h = static_cast<int>(cinfo->output_height);
  jpeg_destroy_decompress(cinfo);
  return true;
}

bool EncodeJpegInto(const uint8_t* rgba, int w, int h, int quality, JpegError* err,
                    jpeg_compress_struct* cinfo, unsigned char** buffer, unsigned long* size) {
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = OnJpegError;
  err->mgr.emit_message = OnJpegMessage;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  // With a null `*buffer` libjpeg allocates the output itself, and it belongs to the caller
  // afterwards.
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = static_cast<JDIMENSION>(w);
  cinfo->image_height = static_cast<JDIMENSION>(h);
  cinfo->input_components = 4;
  // The alpha byte is skipped, as JPEG stores none. jpeg_set_defaults reads this colour space, and
  // it resets the quality, hence the order of these calls.
  cinfo->in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  size_t stride = static_cast<size_t>(w) * 4;
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg's row type is not const, but compression only reads the row.
    JSAMPROW row = const_cast<uint8_t*>(rgba + stride * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

}  // namespace

Texture2D::Texture2D(int width, int height, std::string name)
    : Asset(std::move(name)), m_Width(0), m_Height(0) {
  Resize(width, height);
}

// Does not scale the old picture: every pixel becomes transparent black. Negative sides become 0,
// which makes an empty texture.
void Texture2D::Resize(int width, int height) {
  m_Width = std::clamp(width, 0, kMaxSide);
  m_Height = std::clamp(height, 0, kMaxSide);
  m_Fetch = nullptr;
  m_Pixels.assign(static_cast<size_t>(m_Width) * m_Height * 4, 0);
  ++m_Revision;
}

// Packs as 0xRRGGBBAA: bytes 255, 128, 0, 255 give 0xFF8000FF. Outside the texture the result is
// 0, the same as a transparent black pixel.
uint32_t Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return 0;
  Fetch();
  const uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * m_Width + x) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Outside the texture nothing happens and the revision stays; inside, it rises even when the
// colour is unchanged.
void Texture2D::SetPixel(int x, int y, uint32_t rgba) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return;
  Fetch();
  uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * m_Width + x) * 4];
  ++m_Revision;
  p[0] = static_cast<uint8_t>(rgba >> 24);
  p[1] = static_cast<uint8_t>(rgba >> 16);
  p[2] = static_cast<uint8_t>(rgba >> 8);
  p[3] = static_cast<uint8_t>(rgba);
}

// With both sides 0, GetPixel returns 0 and the encoders refuse. The revision keeps counting up
// rather than starting over, so the change shows.
void Texture2D::ReleaseContents() {
  m_Fetch = nullptr;
  m_Pixels = {};
  m_Width = m_Height = 0;
  ++m_Revision;
}

// Null bytes are treated as empty and fail with "no image data".
bool Texture2D::LoadImage(const Bytes& bytes, std::string* error) {
  return LoadImage(bytes ? bytes->view() : std::string_view(), error);
}

bool Texture2D::LoadImage(std::string_view bytes, std::string* error) {
  // Running out of memory for the pixels becomes an ordinary failed load.
  try {
    return LoadImageImpl(bytes, error);
  } catch (const std::bad_alloc&) {
    return Fail(error, "image too large for memory");
  }
}

bool Texture2D::LoadImageImpl(std::string_view bytes, std::string* error) {
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  if (IsPng(bytes)) {
    if (!DecodePng(bytes, &w, &h, &pixels, error)) return false;
  } else if (IsJpeg(bytes)) {
    JpegError err{};
    jpeg_decompress_struct cinfo{};
    if (!DecodeJpegInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), &err, &cinfo, &pixels, &w, &h))
      return Fail(error, fmt::format("bad JPEG data: {}", err.message));
  } else {
    return Fail(error, bytes.empty() ? "no image data" : "not a PNG or JPEG image");
  }
  // Reached only after a full decode; nothing of the texture is touched before this.
  m_Width = w;
  m_Height = h;
  m_Fetch = nullptr;
  m_Pixels = std::move(pixels);
  ++m_Revision;
  return true;
}

Bytes Texture2D::EncodeToPNG(std::string* error) const {
  if (m_Width <= 0 || m_Height <= 0) {
    Fail(error, "cannot encode an empty texture");
    return nullptr;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(m_Width);
  image.height = static_cast<png_uint_32>(m_Height);
  image.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest size the picture can take (asking for the size first would
  // compress it twice).
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels().data(), 0, nullptr)) {
    Fail(error, fmt::format("PNG encoding failed: {}", image.message));
    return nullptr;
  }
  // The write call has changed `size` from the buffer's capacity to the bytes really written; the
  // unused tail is given back.
  out.resize(size);
  out.shrink_to_fit();
  return MakeBytes(std::move(out));
}

Bytes Texture2D::EncodeToJPG(int quality, std::string* error) const {
  if (m_Width <= 0 || m_Height <= 0) {
    Fail(error, "cannot encode an empty texture");
    return nullptr;
  }
  // Out-of-range values are accepted: 0 counts as 1 and 250 as 100.
  quality = std::clamp(quality, 1, 100);
  JpegError err{};
  jpeg_compress_struct cinfo{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool ok = EncodeJpegInto(pixels().data(), m_Width, m_Height, quality, &err, &cinfo, &buffer, &size);
  Bytes out = ok ? CopyBytes(buffer, size) : nullptr;
  // libjpeg got this memory with malloc, so plain free releases it, after the result has been made
  // from it.
  std::free(buffer);
  if (!ok) Fail(error, fmt::format("JPEG encoding failed: {}", err.message));
  return out;
}

// The 1x1 size is only a placeholder that a successful load replaces; on failure the texture is
// dropped.
std::shared_ptr<Texture2D> DecodeTexture(std::string_view bytes, std::string name, std::string* error) {
  auto t = std::make_shared<Texture2D>(1, 1, std::move(name));
  if (!t->LoadImage(bytes, error)) return nullptr;
  return t;
}

}  // namespace engine
