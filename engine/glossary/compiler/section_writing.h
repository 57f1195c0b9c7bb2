#pragma once
// Writing helpers shared by the compiled-glossary writer's sections and its
// output file: big-endian fields of a given width, and byte runs longer than
// one write call takes. Their failures are thrown with ThrowFormattedText.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/thrown_text.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstdint>

namespace TvdSectionWriting {

inline void WriteBe(BWriter& writer, uint64_t value, uint32_t width) {
  unsigned char bytes[8];
  PutBeN(bytes, value, static_cast<int>(width));
  writer.WriteBytesThrow(bytes, static_cast<int>(width));
}

// Writes any number of bytes (the writer takes an int count).
inline void WriteAll(BWriter& writer, const void* data, uint64_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const int piece = static_cast<int>(std::min<uint64_t>(length, 0x40000000u));
    writer.WriteBytesThrow(bytes, piece);
    bytes += piece;
    length -= static_cast<uint64_t>(piece);
  }
}

}  // namespace TvdSectionWriting
