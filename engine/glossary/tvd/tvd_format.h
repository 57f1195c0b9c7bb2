#pragma once
// What every reader and the writer of compiled glossary files (TVD) must
// agree on: stamps, header offsets, section numbers, pointer-width
// thresholds, the bucket rule and the text scramble. The layout is described
// in tvd_format.md beside this file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace TVDFormat {

// Stamps at offset 0 (u32 big-endian).
inline constexpr uint32_t kStamp64 = 0x12340006u;  // 64-bit section extents
inline constexpr uint32_t kStamp32 = 0x12340005u;  // 32-bit section extents
inline constexpr uint32_t kStamp32Old = 0x12340003u;
// True for a stamp whose section table holds 32-bit extents.
constexpr bool HasSectionExtents32(uint32_t stamp) { return stamp == kStamp32 || stamp == kStamp32Old; }
constexpr bool IsKnownStamp(uint32_t stamp) { return stamp == kStamp64 || HasSectionExtents32(stamp); }

// Header offsets.
inline constexpr uint32_t kOffsetStamp = 0;
inline constexpr uint32_t kOffsetDateVersion = 4;
inline constexpr uint32_t kOffsetWordEntries = 8;
inline constexpr uint32_t kOffsetKeyLength = 12;
inline constexpr uint32_t kOffsetKey = 13;
inline constexpr uint32_t kOffsetCompilerVersion = 50;
// The version text of the phonetic rules that made the words sequence's
// keys: a length byte, then that many ASCII bytes; length 0 in files
// written before it was recorded, and for languages without rules.
inline constexpr uint32_t kOffsetPhoneticRules = 54;
inline constexpr uint32_t kMaxPhoneticRulesLength = 15;
inline constexpr uint32_t kOffsetBytesPerPointer = 100;  // the only little-endian field
inline constexpr uint32_t kOffsetSectionCount = 104;
inline constexpr uint32_t kOffsetSectionTable = 108;
inline constexpr uint32_t kHeaderSize = 108;

// The public key ends before the compiler version.
inline constexpr uint32_t kMaxPublicKeyLength = kOffsetCompilerVersion - kOffsetKey;  // 37
inline constexpr uint32_t kMaxBytesPerPointer = 4;

// Compiler versions: above kLastShortRecordsVersion the words and definitions
// are long records (sections 12, 13); at or below it short ones (3, 4).
inline constexpr uint32_t kCompilerVersion = 6000;
inline constexpr uint32_t kLastShortRecordsVersion = 5099;
constexpr bool HasShortRecords(uint32_t compilerVersion) { return compilerVersion <= kLastShortRecordsVersion; }

// Sections. Files written today have kSectionCountToday of them; a reader
// refuses more than kMaxSectionCount before it allocates the table.
inline constexpr uint32_t kSectionCountToday = 16;
inline constexpr uint32_t kMaxSectionCount = 64;
inline constexpr uint32_t kSectionEntrySize64 = 16;
inline constexpr uint32_t kSectionEntrySize32 = 8;
// Where the writer starts the section data (header and a 16-entry 64-bit table).
inline constexpr uint32_t kFirstSectionOffset = kOffsetSectionTable + kSectionCountToday * kSectionEntrySize64;  // 364
// The writer's physical order of the sections.
inline constexpr uint32_t kPhysicalSectionOrder[kSectionCountToday] = {0, 1, 2, 12, 3, 13, 4, 5,
                                                                      6, 7, 8, 9, 10, 11, 14, 15};

// Pointer widths widen to 8 bytes when the section they point into reaches
// these sizes. Word records switch at 2 GiB because the top bit of a word
// offset inside an expression record is its mark.
inline constexpr uint64_t kWordRecordsWideThreshold = 0x80000000ull;
inline constexpr uint64_t kOtherSectionsWideThreshold = 0x100000000ull;

// Counts inside records (words, expressions, definitions) never exceed this.
inline constexpr uint32_t kMaxRecordCount = 0x40000000u;

// Word record flags.
inline constexpr uint8_t kWordNoDefinitions = 0x01;  // the compiler's; readers pass it on
inline constexpr uint8_t kWordExpression = 0x02;
inline constexpr uint8_t kWordSource = 0x04;
inline constexpr uint8_t kWordNextSameFolded = 0x08;
inline constexpr uint8_t kWordPreviousSameFolded = 0x10;  // the compiler's; readers pass it on
inline constexpr uint8_t kWordCaseSensitive = 0x20;
inline constexpr uint8_t kWordCaseInsensitive = 0x40;

// Words-sequence index version (section 14).
inline constexpr uint32_t kWordsSequenceIndexVersion = 1;

// Embedded-file records: offset, size (each Wf bytes) and this many name bytes.
inline constexpr uint32_t kEmbeddedFileNameLength = 15;

// A definition text links to an embedded file with this byte and a 4-byte index.
inline constexpr unsigned char kEmbeddedFileLinkByte = 0x1E;

// The text scramble, fixed for good: byte i of a run that starts at position
// p is XOR-ed with kScrambleTable[(p + i) % 4].
inline constexpr unsigned char kScrambleTable[4] = {0x5A, 0xC3, 0x96, 0x3E};

// Scrambles or unscrambles (the same operation) length bytes; source and
// destination may be the same buffer.
inline void Scramble(const void* source, void* destination, size_t length, uint64_t start) {
  const auto* in = static_cast<const unsigned char*>(source);
  auto* out = static_cast<unsigned char*>(destination);
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<unsigned char>(in[i] ^ kScrambleTable[(start + i) & 3u]);
  }
}

// The bucket of a term: crc is zlib's CRC-32 (initial value 0) of the term's
// folded bytes; buckets is the section 2 size / 4 - 1.
constexpr uint32_t BucketOfCrc(uint32_t crc, uint32_t buckets) { return buckets == 0 ? 0 : crc % buckets; }

// The phonetic rules' version text from the field's 1 + 15 bytes at
// kOffsetPhoneticRules; a length beyond the field records nothing
// readable, so no rules.
inline std::string DecodePhoneticRules(const unsigned char (&field)[1 + kMaxPhoneticRulesLength]) {
  return field[0] <= kMaxPhoneticRulesLength ? std::string(reinterpret_cast<const char*>(field + 1), field[0])
                                             : std::string();
}

}  // namespace TVDFormat

// The unscramble routine of the file reader, kept apart from it so that the
// record readers, the words-sequence readers and the compiler share one copy.
class CTVDScramble {
public:
  static void Decode(const void* source, void* destination, uint64_t length, uint64_t start) {
    TVDFormat::Scramble(source, destination, static_cast<size_t>(length), start);
  }
};
