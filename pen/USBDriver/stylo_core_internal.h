#pragma once

#include "pen/linecapture/capture_types.h"

#include <cstdint>

// The client's code for a capture result: 0-4 and 6 unchanged, 9 becomes 7,
// every other value 5.
int32_t StyloCore_TranslateScanError(_ScanError code);
