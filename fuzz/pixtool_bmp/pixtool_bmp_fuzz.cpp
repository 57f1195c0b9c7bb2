// The pixel tool's BMP reader on arbitrary bytes. What it accepts must be a
// packed DIB that the image library takes (its deep copy reads as much as
// the header promises, so a header that claims more than the buffer holds
// shows under the sanitizer), and must survive a round trip: written as a
// BMP file and read back, the same DIB. The tool's palette mapping must keep
// it an image the library takes.
#include "ocr/shared/pixeltools_records.h"
#include "ocr/bmpcodec/bmp_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> dib;
  std::string error;
  if (!bmpcodec::DecodeBmpToDib(data, size, &dib, &error)) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  void* view = dib.data();
  pixeltools::CHDBitmap copy(view);
  if (copy.pHeader == nullptr) std::abort();
  std::vector<uint8_t> file;
  if (!bmpcodec::EncodeDibToBmp(dib.data(), &file, &error)) std::abort();
  std::vector<uint8_t> again;
  if (!bmpcodec::DecodeBmpToDib(file.data(), file.size(), &again, &error) || again != dib) std::abort();
  bmpcodec::UseLibraryPalette(&again);
  void* mapped = again.data();
  pixeltools::CHDBitmap library(mapped);
  if (library.pHeader == nullptr || again.size() != dib.size()) std::abort();
  return 0;
}
