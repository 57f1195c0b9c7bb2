#pragma once

// The class of a code (page 1253) in the Greek build, for the tests that
// make nodes by hand.

#include "ocr/alpharecGR/greek_tables.h"

#include <cstdint>

namespace alpharec_gr_test {

inline uint16_t Cls(uint16_t code) { return _EnglishCode2Index_grr[code]; }

}  // namespace alpharec_gr_test
