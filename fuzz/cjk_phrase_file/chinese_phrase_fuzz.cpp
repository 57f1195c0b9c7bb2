// Chinese phrase files through the recognizer: the first byte chooses the
// set (even GB, odd Big5), the file (bit 1: the fore rows) and its size
// (bit 2: a byte short, bit 3: a byte long); then a 32-bit little-endian
// offset and bytes written over a file of empty rows there. A file of any
// other size than the set's rows of 72 bytes, or
// one that lists a code that is no first-level hanzi, is not used; an
// accepted file's first rows that hold anything are handed to the
// classifier as the rows of preceding characters, which must read at most
// 72 bytes of each.
#include "fuzz/chinese_model.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const hanzirec::ESet set = (data[0] & 1) == 0 ? hanzirec::ESet::kGb : hanzirec::ESet::kBig5;
  const bool fore = (data[0] & 2) != 0;
  const bool gb = set == hanzirec::ESet::kGb;
  const std::vector<uint8_t>& model = FuzzChineseModel(set);
  PutBesideChineseLibrary(FuzzChineseModelName(set), model.data(), model.size());
  const char* name = fore ? (gb ? "fphrase.gbk" : "fphrase.big") : (gb ? "bphrase.gbk" : "bphrase.big");
  std::vector<uint8_t> file(static_cast<size_t>(gb ? hanzirec::kGbPhraseRows : hanzirec::kBig5PhraseRows) *
                                hanzirec::kPhraseRowBytes,
                            0);
  if (size >= 5) {
    uint32_t offset;
    std::memcpy(&offset, data + 1, 4);
    offset %= static_cast<uint32_t>(file.size());
    for (size_t i = 5; i < size && offset + (i - 5) < file.size(); ++i) file[offset + (i - 5)] = data[i];
  }
  if ((data[0] & 4) != 0) file.pop_back();
  if ((data[0] & 8) != 0) file.push_back(0);
  PutBesideChineseLibrary(name, file.data(), file.size());
  const uint8_t* rows = hanzirec::GetForeBackWords(0, fore ? 1 : 0, gb ? 2 : 1);
  std::string why;
  if ((rows != nullptr) != hanzirec::CheckPhraseFile(set, file.data(), file.size(), &why)) std::abort();
  if (rows == nullptr) return 0;
  std::vector<uint8_t> pixels;
  CharInfo info = FuzzChineseCharacter(pixels, set);
  const int32_t count = gb ? hanzirec::kGbPhraseRows : hanzirec::kBig5PhraseRows;
  int32_t read = 0;
  for (int32_t r = 0; r < count && read < 4; ++r) {
    // Each row in a buffer of its own, so that reading past it is caught.
    std::vector<uint8_t> row(rows + static_cast<size_t>(r) * hanzirec::kPhraseRowBytes,
                             rows + static_cast<size_t>(r + 1) * hanzirec::kPhraseRowBytes);
    if (row[0] == 0) continue;
    _RECOGRESULT result{};
    if (hanzirec::RecogChar(&info, &result, row.data()) != 0 || result.wCount > 10) std::abort();
    ++read;
  }
  return 0;
}
