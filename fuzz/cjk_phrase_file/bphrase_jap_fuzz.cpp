// Japanese phrase files (bphrase.jap) through the recognizer: a file of any
// other size than 4397 rows of 72 bytes is not used; an accepted file's
// first rows that hold anything are handed to the classifier as the rows
// of preceding characters, which must read at most 72 bytes of each.
#include "fuzz/japanese_model.h"
#include "ocr/kanjirec/classifier.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>& model = FuzzJapaneseModel();
  PutBesideJapaneseLibrary("jocr", model.data(), model.size());
  PutBesideJapaneseLibrary("bphrase.jap", data, size);
  const uint8_t* rows = kanjirec::PhraseRows();
  const size_t expected = static_cast<size_t>(kanjirec::kPhraseRows) * kanjirec::kPhraseRowBytes;
  if ((rows != nullptr) != (size == expected)) std::abort();
  if (rows == nullptr) return 0;
  std::vector<uint8_t> pixels;
  CharInfo info = FuzzJapaneseCharacter(pixels);
  int32_t read = 0;
  for (int32_t r = 0; r < kanjirec::kPhraseRows && read < 4; ++r) {
    // Each row in a buffer of its own, so that reading past it is caught.
    std::vector<uint8_t> row(rows + static_cast<size_t>(r) * kanjirec::kPhraseRowBytes,
                             rows + static_cast<size_t>(r + 1) * kanjirec::kPhraseRowBytes);
    if (row[0] == 0) continue;
    _RECOGRESULT result{};
    if (kanjirec::RecogChar(&info, &result, row.data()) != 0 || result.wCount > 10) std::abort();
    ++read;
  }
  return 0;
}
