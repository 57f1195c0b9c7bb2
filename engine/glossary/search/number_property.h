// The value of a number property of a term or definition.
#pragma once

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/utils/byte_text_utils.h"

#include <cstdint>

// Big-endian, 1 to 4 bytes; any other length reads as 0.
inline int32_t NumberPropertyValue(const CBufferPointer& bytes) {
  const uint32_t n = bytes.GetLength();
  if (n < 1 || n > 4) {
    return 0;
  }
  return static_cast<int32_t>(bytes2int(bytes.Get(), static_cast<int>(n)));
}
