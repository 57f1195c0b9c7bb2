#pragma once

// The phrase file of a CJK recognizer: a table of u32 offsets, one per
// preceding character and one closing the last list, then the lists of
// characters that may follow, as (lead byte, trail byte) pairs (see
// cjk_data_format.md).

#include <cstddef>
#include <cstdint>
#include <string>

namespace cjkcore {

// True when the offsets start right behind the table, never fall, stay
// inside the file and mark lists of whole pairs; else false with the reason.
bool CheckPhraseFile(const uint8_t* data, size_t length, int32_t offsets, std::string* why);

}  // namespace cjkcore
