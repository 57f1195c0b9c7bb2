/*
 * Stores both tables as plain runs of big-endian entries, each a two-byte letter followed by its
 * value. No entry count is written: a table ends where its data ends, so a reader must be given
 * exactly the table's bytes. Only the index starts with a version. Reading appends to the entries
 * already held, and the overloads for memory wrap the bytes in a BufferReader and use the stream
 * versions.
 */
#include "engine/glossary/tvd/words_sequence_tables.h"
#include "platform/files/byte_order.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/tvd/tvd_format.h"

namespace {

}  // namespace

// Any width but 8 is written with four-byte offsets, so those offsets must fit 32 bits. Two
// entries at width 4 give 4 + 2 * 6 = 16 bytes.
uint64_t CWordsSequenceIndex::WriteTable(uint32_t offsetWidth, BWriter& writer) const {
  unsigned char bytes[10];
  UInt32ToFourBytesBE(TVDFormat::kWordsSequenceIndexVersion, bytes);
  writer.WriteBytesThrow(bytes, 4);
  uint64_t written = 4;
  const int entrySize = offsetWidth == 8 ? 10 : 6;
  for (const auto& entry : m_entries) {
    PutBeU16(bytes, entry.letter);
    if (offsetWidth == 8) {
      QWordToEightBytesBE(entry.offset, bytes + 2);
    } else {
      UInt32ToFourBytesBE(static_cast<uint32_t>(entry.offset), bytes + 2);
    }
    writer.WriteBytesThrow(bytes, entrySize);
    written += static_cast<uint64_t>(entrySize);
  }
  return written;
}

bool CWordsSequenceIndex::ReadTable(BReader& reader, uint32_t offsetWidth) {
  // Checked before any read, because the width decides how many bytes go into the eight-byte
  // buffer below.
  if (offsetWidth != 4 && offsetWidth != 8) {
    return false;
  }
  unsigned char bytes[8];
  if (reader.ReadBytes(bytes, 4) != 4 || GetBeN(bytes, 4) != TVDFormat::kWordsSequenceIndexVersion) {
    return false;
  }
  for (;;) {
    const int got = reader.ReadBytes(bytes, 2);
    // Running out of data exactly between two entries is the regular end; a single byte is half a
    // letter and means a cut table.
    if (got == 0) {
      return true;
    }
    if (got != 2) {
      return false;
    }
    const auto letter = static_cast<uint16_t>(GetBeN(bytes, 2));
    if (reader.ReadBytes(bytes, static_cast<int>(offsetWidth)) != static_cast<int>(offsetWidth)) {
      return false;
    }
    // Added only once letter and offset have both arrived, so a cut entry leaves no partial
    // element behind.
    m_entries.push_back({letter, GetBeN(bytes, offsetWidth)});
  }
}

bool CWordsSequenceIndex::ReadTable(const void* data, uint32_t length, uint32_t offsetWidth) {
  // BufferReader takes an int, and a larger length would not survive the cast.
  if (length > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  BufferReader reader(data, static_cast<int>(length));
  return ReadTable(reader, offsetWidth);
}

int CWordsSequenceMaxLengths::WriteTable(BWriter& writer) const {
  int written = 0;
  for (const auto& entry : m_entries) {
    unsigned char bytes[6];
    PutBeU16(bytes, entry.letter);
    UInt32ToFourBytesBE(entry.length, bytes + 2);
    writer.WriteBytesThrow(bytes, 6);
    written += 6;
  }
  return written;
}

bool CWordsSequenceMaxLengths::ReadTable(BReader& reader) {
  unsigned char bytes[4];
  for (;;) {
    const int got = reader.ReadBytes(bytes, 2);
    if (got == 0) {
      return true;
    }
    if (got != 2) {
      return false;
    }
    const auto letter = static_cast<uint16_t>(GetBeN(bytes, 2));
    if (reader.ReadBytes(bytes, 4) != 4) {
      return false;
    }
    m_entries.push_back({letter, static_cast<uint32_t>(GetBeN(bytes, 4))});
  }
}

bool CWordsSequenceMaxLengths::ReadTable(const void* data, uint32_t length) {
  if (length > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  BufferReader reader(data, static_cast<int>(length));
  return ReadTable(reader);
}

// Entries are searched from the front, so the earliest of several for one letter decides. A stored
// length of 0 looks the same as a missing letter.
int CWordsSequenceMaxLengths::GetMaxTermLengthForInitialCharacter(uint16_t letter) const {
  for (const auto& entry : m_entries) {
    if (entry.letter == letter) {
      return static_cast<int>(entry.length);
    }
  }
  return 0;
}
