/*
 * Validates a phrase file's offset table in one pass, stopping at the first broken rule and
 * reporting it through the optional why.
 */
#include "ocr/cjkcore/cjk_phrase_file.h"

#include <cstring>

namespace cjkcore {

bool CheckPhraseFile(const uint8_t* data, size_t length, int32_t offsets, std::string* why) {
  const auto fail = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  const size_t table = static_cast<size_t>(offsets) * 4;
  // Has to come before the loop, as it keeps the 4-byte reads inside the data.
  if (data == nullptr || offsets < 1 || length < table) return fail("is shorter than its offset table");
  uint32_t previous = 0;
  for (int32_t i = 0; i < offsets; ++i) {
    uint32_t at;
    std::memcpy(&at, data + static_cast<size_t>(i) * 4, 4);
    if (i == 0 && at != table) return fail("its first list does not start behind the offset table");
    if (at > length) return fail("offset " + std::to_string(i) + " points past the end");
    if (at < previous) return fail("offset " + std::to_string(i) + " falls below the one before");
    // Offset i closes list i - 1, and a pair is two bytes, so an odd distance means a split pair.
    if ((at - (i == 0 ? at : previous)) % 2 != 0) return fail("list " + std::to_string(i - 1) + " holds half a pair");
    previous = at;
  }
  return true;
}

}  // namespace cjkcore
