/*
 * Decodes a picture file into RGBA pixels, top row first and fully opaque. MyCreateBitmapImage
 * picks the decoder by the name's extension, reads the file under the byte limit and hands the
 * bytes to LoadBMP or LoadJPEG. Both have CheckSize judge the stored size before they allocate the
 * pixels. LoadBMP checks the whole layout first and leaves flipping and colour order to RGB2RGBA,
 * while LoadJPEG copies row by row as libjpeg delivers. Failures come back as false with a reason
 * in why, and libjpeg's fatal errors join that path by a long jump.
 */
#include "setup/setup_picture.h"

#include "setup/setup_ini.h"
#include "setup/setup_misc.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace LumentaSetup {
namespace {

// Each byte passes through uint8_t because a plain char may be negative, and its sign would then
// fill the higher bits. The caller makes sure that four bytes exist at that place.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Takes 64-bit values so that a negative BMP height arrives as such and is refused. With the
// default limits 8192 x 8192 is just allowed, while 16384 x 16384 passes the side test and fails
// on pixels.
bool CheckSize(int64_t width, int64_t height, const SPictureLimits& limits, std::string& why) {
  if (width < 1 || height < 1 || width > limits.maxSide || height > limits.maxSide) {
    why = "the size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1-" +
          std::to_string(limits.maxSide);
    return false;
  }
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits.maxPixels) {
    why = "the picture has more than " + std::to_string(limits.maxPixels) + " pixels";
    return false;
  }
  return true;
}

// libjpeg's default error handler ends the process: this one returns to
// the decoder's caller with the message.
struct SJpegError {
  // Must stay the first member: JpegFailed casts libjpeg's pointer to the manager back to the
  // whole structure.
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never returns, so after storing the message this jumps to the
// setjmp in LoadJPEG.
void JpegFailed(j_common_ptr info) {
  auto* error = reinterpret_cast<SJpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->back, 1);
}

// Takes libjpeg's warnings and trace messages and drops them, so decoding goes on and nothing is
// printed.
void JpegWarning(j_common_ptr, int) {}

}  // namespace

int32_t RGB2RGBA(uint8_t* destination, size_t destinationRowBytes, const uint8_t* source, size_t sourceRowBytes,
                 size_t rows, size_t width) {
  if (!destination || !source) return -50;
  for (size_t r = 0; r < rows; ++r) {
    // The last stored row is the top of the picture: with 3 rows, r = 0 reads row 2.
    const uint8_t* from = source + (rows - 1 - r) * sourceRowBytes;
    uint8_t* to = destination + r * destinationRowBytes;
    for (size_t x = 0; x < width; ++x) {
      to[4 * x] = from[3 * x + 2];
      to[4 * x + 1] = from[3 * x + 1];
      to[4 * x + 2] = from[3 * x];
      to[4 * x + 3] = 255;
    }
  }
  return 0;
}

bool LoadBMP(const std::string& bytes, platform::ui::SImage& image, std::string& why, const SPictureLimits& limits) {
  // Covers all the fixed header offsets read below, the last of which ends at byte 34.
  if (bytes.size() < 54) {
    why = "the file is shorter than the 54 bytes of a BMP header";
    return false;
  }
  if (Le16(bytes, 0) != 0x4D42) {
    why = "the file does not start with \"BM\"";
    return false;
  }
  if (Le32(bytes, 2) > bytes.size()) {
    why = "the file is shorter than its stored size";
    return false;
  }
  const uint32_t headerSize = Le32(bytes, 14);
  // Read as signed, so a top-down file's negative height reaches CheckSize as a negative number.
  const int64_t width = static_cast<int32_t>(Le32(bytes, 18));
  const int64_t height = static_cast<int32_t>(Le32(bytes, 22));
  if (headerSize != 40 || Le16(bytes, 26) != 1 || Le16(bytes, 28) != 24 || Le32(bytes, 30) != 0) {
    why = "only uncompressed 24-bit BMP files with a 40-byte header are read";
    return false;
  }
  if (Le32(bytes, 10) != 54) {
    why = "the pixels do not follow the header at byte 54";
    return false;
  }
  if (!CheckSize(width, height, limits, why)) return false;
  // Rows are padded to 4 bytes: width 3 gives (72 + 31) / 32 * 4 = 12 bytes for 9 bytes of pixels.
  const uint64_t sourceRow = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
  const uint64_t need = 54 + sourceRow * static_cast<uint64_t>(height);
  if (need > bytes.size()) {
    why = "the file holds fewer rows than its height";
    return false;
  }
  // The image is touched only after every check, so a refused file leaves it as it was.
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  RGB2RGBA(image.rgba.data(), static_cast<size_t>(width) * 4, reinterpret_cast<const uint8_t*>(bytes.data()) + 54,
           static_cast<size_t>(sourceRow), static_cast<size_t>(height), static_cast<size_t>(width));
  return true;
}

bool LoadJPEG(const std::string& bytes, platform::ui::SImage& image, std::string& why, const SPictureLimits& limits) {
  jpeg_decompress_struct info{};
  SJpegError error{};
  info.err = jpeg_std_error(&error.manager);
  // Set before jpeg_create_decompress, which can already fail and would otherwise end the process.
  error.manager.error_exit = JpegFailed;
  error.manager.emit_message = JpegWarning;
  // Only plain data lives across the jump back.
  std::vector<uint8_t>* pixels = &image.rgba;
  std::vector<uint8_t> row;
  // Zero on the first pass; JpegFailed comes back here with 1. The pixels are cleared so that no
  // half-decoded picture remains.
  if (setjmp(error.back)) {
    jpeg_destroy_decompress(&info);
    why = std::string("libjpeg: ") + error.message;
    pixels->clear();
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The header gives the size before any pixel memory is taken. This return bypasses the jump, so
  // it destroys the decoder itself.
  if (!CheckSize(info.image_width, info.image_height, limits, why)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Takes effect only between reading the header and starting; grey pictures then also arrive as
  // three bytes a pixel.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t width = info.output_width;
  const size_t height = info.output_height;
  // Filling with 255 sets the alpha in advance, as the loop writes only the three colours.
  pixels->assign(width * height * 4, 255);
  row.assign(width * 3, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // Taken before the read, which moves output_scanline on.
    const size_t y = info.output_scanline;
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    for (size_t x = 0; x < width; ++x) {
      uint8_t* to = pixels->data() + (y * width + x) * 4;
      to[0] = row[3 * x];
      to[1] = row[3 * x + 1];
      to[2] = row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  return true;
}

std::shared_ptr<const platform::ui::SImage> MyCreateBitmapImage(const std::string& path, std::string& why,
                                                                 const SPictureLimits& limits) {
  // GetFullPathNameFileExt refuses a path without a separator, so a bare "a.bmp" is tried as
  // "/a.bmp" and gives "BMP".
  std::string extension = path.find('/') == std::string::npos ? "/" + path : path;
  if (!GetFullPathNameFileExt(extension, true) || (extension != "BMP" && extension != "JPG" && extension != "JPEG")) {
    why = "\"" + path + "\" is neither a BMP nor a JPEG file by its name";
    return nullptr;
  }
  std::string bytes;
  if (!ReadSmallFile(path, limits.maxFileBytes, bytes, why)) return nullptr;
  auto image = std::make_shared<platform::ui::SImage>();
  const bool read = extension == "BMP" ? LoadBMP(bytes, *image, why, limits) : LoadJPEG(bytes, *image, why, limits);
  if (!read) {
    why = "Cannot read the picture \"" + path + "\": " + why;
    return nullptr;
  }
  return image;
}

}  // namespace LumentaSetup
