// Damaged Chinese template files through the checks of the recognizer: the
// first byte chooses the set (even GB cocr_sim, odd Big5 cocr_trad), then a
// 32-bit little-endian offset and bytes written over the committed file
// there; a second byte 0xFF with an odd offset also drops the last byte. A
// file the checks accept must classify a fixed character without reading
// outside its tables; one they refuse must leave the recognizer reporting
// it missing.
#include "fuzz/chinese_model.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const hanzirec::ESet set = (data[0] & 1) == 0 ? hanzirec::ESet::kGb : hanzirec::ESet::kBig5;
  ++data, --size;
  std::vector<uint8_t> file = FuzzChineseModel(set);
  if (size >= 4) {
    uint32_t offset;
    std::memcpy(&offset, data, 4);
    offset %= static_cast<uint32_t>(file.size());
    for (size_t i = 4; i < size && offset + (i - 4) < file.size(); ++i) file[offset + (i - 4)] = data[i];
    if (size > 4 && data[4] == 0xFF && (data[0] & 1) != 0) file.pop_back();
  }
  std::string why;
  const bool accepted = hanzirec::CheckTemplateFile(set, file.data(), file.size(), &why);
  PutBesideChineseLibrary(FuzzChineseModelName(set), file.data(), file.size());
  std::vector<uint8_t> pixels;
  CharInfo info = FuzzChineseCharacter(pixels, set);
  _RECOGRESULT result{};
  const int16_t read = hanzirec::RecogChar(&info, &result, nullptr);
  if (read != (accepted ? 0 : -2)) std::abort();
  if (accepted && result.wCount > 10) std::abort();
  return 0;
}
