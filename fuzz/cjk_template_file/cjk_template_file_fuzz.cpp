// Damaged Korean template files through the checks of the recognizer: an
// input of exactly the file's size is the file; any other input is a 32-bit
// little-endian offset and bytes written over a valid file there. A file
// the checks accept must classify a fixed character without reading outside
// its tables; one they refuse must leave the recognizer reporting it missing.
#include "fuzz/korean_model.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file;
  if (size == kFuzzKoreanCounts.FileSize()) {
    file.assign(data, data + size);
  } else {
    file = FuzzKoreanModel();
    if (size >= 4) {
      uint32_t offset;
      std::memcpy(&offset, data, 4);
      offset %= static_cast<uint32_t>(file.size());
      for (size_t i = 4; i < size && offset + (i - 4) < file.size(); ++i) file[offset + (i - 4)] = data[i];
      if (size > 4 && data[4] == 0xFF && (data[0] & 1) != 0) file.push_back(0);  // a file a byte long
    }
  }
  cjkcore::STemplateFile view;
  std::string why;
  const bool accepted = cjkcore::ViewTemplateFile(file.data(), file.size(), kFuzzKoreanCounts, hangulrec::ClassCode,
                                                  hangulrec::CheckComponentRecords, &view, &why);
  PutBesideLibrary("kocr", file.data(), file.size());
  std::vector<uint8_t> pixels;
  CharInfo info = FuzzFixedCharacter(pixels);
  _RECOGRESULT result{};
  const int16_t read = RecogCharKSC(&info, &result, nullptr);
  if (read != (accepted ? 0 : -2)) std::abort();
  if (accepted && result.wCount > 10) std::abort();
  return 0;
}
