// Damaged Japanese template files through the checks of the recognizer:
// the input is a 32-bit little-endian offset and bytes written over the
// committed file there; a first byte 0xFF with an odd offset also drops the
// last byte. A file the checks accept must classify a fixed character
// without reading outside its tables; one they refuse must leave the
// recognizer reporting it missing.
#include "fuzz/japanese_model.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file = FuzzJapaneseModel();
  if (size >= 4) {
    uint32_t offset;
    std::memcpy(&offset, data, 4);
    offset %= static_cast<uint32_t>(file.size());
    for (size_t i = 4; i < size && offset + (i - 4) < file.size(); ++i) file[offset + (i - 4)] = data[i];
    if (size > 4 && data[4] == 0xFF && (data[0] & 1) != 0) file.pop_back();
  }
  std::string why;
  const bool accepted = kanjirec::CheckTemplateFile(file.data(), file.size(), &why);
  PutBesideJapaneseLibrary("jocr", file.data(), file.size());
  std::vector<uint8_t> pixels;
  CharInfo info = FuzzJapaneseCharacter(pixels);
  _RECOGRESULT result{};
  const int16_t read = kanjirec::RecogChar(&info, &result, nullptr);
  if (read != (accepted ? 0 : -2)) std::abort();
  if (accepted && result.wCount > 10) std::abort();
  return 0;
}
