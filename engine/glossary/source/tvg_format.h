#pragma once
// The glossary source format (tvg_format.md): constants shared by its
// reader and its writer. A file is a small signed header followed, at
// offset S, by one gzip stream of records; integers are big-endian.
//
//   0      4  stamp (version 0, 1 or 2)
//   4      2  S, the offset of the gzip stream
//   6      1  n, then n signature bytes
//   7+n    1  m, then m public-key bytes (versions 1 and 2 only)
//   S         the gzip stream, to the end of the file; the signature covers
//             the file's bytes from S to its end
//
// A record is one head byte (low four bits the type; high four bits h: for
// h >= 4 the length is h - 4 and nothing follows, else h + 1 length bytes
// follow), then its data.

#include <cstddef>
#include <cstdint>

namespace TVGFormat {

inline constexpr uint32_t kStampVersion0 = 0x12340001u;
inline constexpr uint32_t kStampVersion1 = 0x12340002u;
inline constexpr uint32_t kStampVersion2 = 0x01234004u;

enum RecordType : uint8_t {
  kBuildingData = 0,
  kShortWord = 1,
  kEmbeddedFile = 2,
  kGlossaryProperty = 3,
  kEndOfRecords = 4,
  kEndOfRecordsToo = 5,
  kEndOfInformation = 6,
  kShortWordCaseSensitive7 = 7,
  kShortWordCaseSensitive8 = 8,
  kShortWordCaseSensitive9 = 9,
  kShortWordCaseInsensitive = 10,
  kLongWord = 11,
  kGlossaryEnd = 12,
};

enum BuildingDataKind : uint8_t {
  kNumberOfWordEntries = 1,
  kFromVersion = 4,
  kReplacementPublicKey = 6,
  kPrivateKeyRecord = 7,
};

// Flags of a long word record.
inline constexpr uint8_t kLongWordInvertsCaseRule = 0x01;
inline constexpr uint8_t kLongWordDeleted = 0x02;

// Lengths of 0 to 11 travel in the head byte itself.
inline constexpr uint32_t kMaxInlineLength = 11;
inline constexpr size_t kMaxRecordHead = 5;

// Read-ahead of the record stream: pieces of decompressed bytes, and how many
// may be ready ahead of the parser.
inline constexpr int kReadAheadPiece = 256 * 1024;
inline constexpr int kReadAheadPieces = 4;
// The record buffer shrinks back to this after a larger record.
inline constexpr uint32_t kRecordBufferKeep = 100000;
// A deciphered private-key record holds at most this many bytes.
inline constexpr size_t kPrivateKeyRecordLimit = 400;

// The head of a record of the type and length, written to `head`
// (kMaxRecordHead bytes); returns its size.
inline size_t EncodeRecordHead(uint8_t type, uint32_t length, uint8_t* head) {
  if (length <= kMaxInlineLength) {
    head[0] = static_cast<uint8_t>(((length + 4) << 4) | (type & 0x0F));
    return 1;
  }
  size_t bytes = length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : length <= 0xFFFFFF ? 3 : 4;
  head[0] = static_cast<uint8_t>(((bytes - 1) << 4) | (type & 0x0F));
  for (size_t i = 0; i < bytes; ++i) {
    head[1 + i] = static_cast<uint8_t>(length >> (8 * (bytes - 1 - i)));
  }
  return 1 + bytes;
}

// The builder preview buffer: a 4-byte big-endian version (2), then content
// scrambled by exclusive or with this table, entry (position mod 4), where
// the position counts from the start of the buffer. Distinct from the
// scramble of compiled glossaries.
inline constexpr uint32_t kPreviewVersion = 2;
inline constexpr uint8_t kPreviewScramble[4] = {0x5A, 0xC3, 0x27, 0x96};
inline constexpr uint8_t kPreviewFirstTextStart = 0x1C;
inline constexpr uint8_t kPreviewFirstTextEnd = 0x1D;
inline constexpr uint8_t kPreviewDefinitionEnd = 0x1B;
// Property records of the preview's tail.
inline constexpr uint16_t kPreviewFileNameProperty = 11;
inline constexpr uint16_t kPreviewUtf8TextProperty = 1008;

}  // namespace TVGFormat
