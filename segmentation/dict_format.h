// Layout of the segmentation dictionaries ("hanseg.dat"/"hansegb.dat" main
// dictionary, "scut.dat"/"scutb.dat" special-word slot list), shared by the
// segmenter that reads them and the tool that writes them. Nothing here depends
// on the code page, so both builds of the segmenter and the tools share it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/byte_order.h"

class IFileMap;

namespace seg::format {

// Main dictionary: 32-bit little-endian integers, offsets from the file start.
inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr uint32_t kSpecSlots = 200;  // slot 199 is never addressed
inline constexpr uint32_t kSpecTableBytes = kSpecSlots * 4;  // 800
inline constexpr uint32_t kOneSlots = 4999;
inline constexpr uint32_t kTwoSlots = 39989;
inline constexpr uint32_t kThreeSlots = 29989;
// Table bases without the special-word prefix (the layout of a user dictionary).
inline constexpr uint32_t kOneBase = 0;
inline constexpr uint32_t kTwoBase = kOneBase + kOneSlots * 4;      // 19996
inline constexpr uint32_t kThreeBase = kTwoBase + kTwoSlots * 4;    // 179952
inline constexpr uint32_t kTablesEnd = kSpecTableBytes + kThreeBase + kThreeSlots * 4;  // 300708
inline constexpr uint32_t kRecordHeader = 12;   // next, meaning, key length
inline constexpr uint32_t kMeaningHeader = 9;   // next, attribute byte, text length
// Longest key and meaning text that a well-formed dictionary holds; anything
// longer is treated as a corrupt file.
inline constexpr uint32_t kMaxKeyBytes = 255;
inline constexpr uint32_t kMaxMeaningBytes = 1023;

// Placeholders of special-word keys and patterns. A key stands a leading
// number of the text by kNumberKey and a leading Latin run by kLatinKey; a
// pattern matches a number at kNumberIdiom and a Latin word at kLatinKey.
inline constexpr char kNumberKey[] = "11";
inline constexpr char kLatinKey[] = "eng_idiom";
inline constexpr char kNumberIdiom[] = "num_idiom";
inline constexpr size_t kIdiomKeyBytes = 9;  // both idiom placeholders
static_assert(sizeof(kLatinKey) == kIdiomKeyBytes + 1 && sizeof(kNumberIdiom) == kIdiomKeyBytes + 1);

// Sense codes: the sense a dictionary word must have to fill a slot of a
// special-word pattern (its part kind has the same number), as tested on the
// word's lines by FindSpecAttrInMem.
enum ESenseCode : int {
  kSenseVi = 1,               // an intransitive verb
  kSenseVt = 2,               // pattern '2': a transitive verb
  kSenseNoun = 3,             // pattern '3': a noun
  kSenseAdj = 4,              // pattern '4': an adjective
  kSenseNumber = 11,          // pattern "11": a number (part kind only)
  kSenseNounPair = 12,        // pattern "12": two words, noun or adjective, then noun
  kSenseNounMarkedF = 13,     // pattern "13": a noun whose meaning holds the marker f
  kSenseMeasureWord = 14,     // pattern "14": a noun marked h (a measure word)
  kSenseWeekday = 15,         // pattern "15": a day-of-week numeral (part kind only)
  kSenseNounMarkedT = 16,     // pattern "16": a noun whose meaning holds the marker t
  kSenseFromPatternDigit = 10,  // pattern "1x" asks for code 10 + x
};
// Part kinds of the idiom placeholders and of a leading 一 split off a pattern.
inline constexpr int kPartLatin = 101;   // kLatinKey
inline constexpr int kPartNumber = 110;  // kNumberIdiom
inline constexpr int kPartYi = 120;

// Keys and meaning texts are XOR-scrambled with this repeating 4-byte key. It
// only keeps the text from being read at a glance; it protects nothing.
inline constexpr uint8_t kScrambleKey[4] = {0x5B, 0xC6, 0x2D, 0x91};

// Unscrambles (or scrambles: the operation is its own inverse) n bytes in place.
void Decrypt(char* bytes, size_t n);

// Slot offsets of the three word tables and of the special-word table.
// `prefixed` is nonzero when the table sits behind the 800-byte special table.
uint32_t CreateOneHash(const char* key, int n, uint8_t prefixed);
uint32_t CreateTwoHash(const char* key, int n, uint8_t prefixed);
uint32_t CreateThreeHash(const char* key, int n, uint8_t prefixed);
uint32_t SCreateOneHash(const char* key, int n);

// Byte ends of the first four text units (a double-byte character, a run of
// ASCII letters and digits followed by something, another single byte).
void GetHashWordLen(const char* text, int* l1, int* l2, int* l3, int* l4);
// Number of leading bytes of a special-word key that SCreateOneHash hashes.
int GetSpecHashWordLen(const char* text);

class CDictIndex;

// Receives the refusal of a damaged or unusable dictionary file: the file's
// name, the byte offset where it went wrong and the reason. Each file reports
// at most once.
using FailureReporter = void (*)(const char* file_name, uint32_t offset, const char* reason);
// Installs reporter for this copy of the library; null restores the default,
// one line on stderr.
void SetFailureReporter(FailureReporter reporter);
void ReportFailure(const std::string& file_name, uint32_t offset, const char* reason);

// A dictionary file mapped read-only. Every read is checked against the file
// size; the first failed check marks the file bad and logs one error, and from
// then on every read fails, so lookups in a corrupt file find nothing.
class CDictFile {
 public:
  // Maps the file; null with a message in *error when it cannot be opened.
  static std::unique_ptr<CDictFile> Open(const std::string& path, std::string* error);
  // Wraps bytes held in memory (tests and tools).
  static std::unique_ptr<CDictFile> FromBytes(std::string bytes, std::string name);
  ~CDictFile();
  CDictFile(const CDictFile&) = delete;
  CDictFile& operator=(const CDictFile&) = delete;

  size_t size() const { return size_; }
  bool bad() const { return bad_; }
  const std::string& name() const { return name_; }

  // n bytes at offset.
  bool ReadBytes(uint32_t offset, uint32_t n, const char** bytes) {
    if (bad_) {
      return false;
    }
    if (offset > size_ || n > size_ - offset) {
      Fail("read beyond the end of the file", offset);
      return false;
    }
    *bytes = data_ + offset;
    return true;
  }
  // 4-byte little-endian value at offset.
  bool ReadU32(uint32_t offset, uint32_t* value) {
    const char* p = nullptr;
    if (!ReadBytes(offset, 4, &p)) {
      return false;
    }
    *value = GetLeU32(reinterpret_cast<const uint8_t*>(p));
    return true;
  }
  // Marks the file bad and reports what and where (once).
  void Fail(const char* what, uint32_t offset);
  // Reads the bytes of view, which must outlive the file (tests).
  static std::unique_ptr<CDictFile> FromView(std::string_view view, std::string name);

  // Walks every chain of a main dictionary once, checking each record and its
  // meanings against the file, and fingerprints the keys; false (file marked
  // bad) when a chain is corrupt. The keys and unscrambled meanings of a chain
  // are copied into memory when a lookup first reaches it, so opening copies
  // nothing and lookups never touch the records twice.
  bool BuildIndex();
  const CDictIndex* index() const { return index_.get(); }

 private:
  CDictFile() = default;
  std::unique_ptr<CDictIndex> index_;
  std::string name_;
  std::string owned_;  // bytes of a FromBytes file
  const char* data_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<IFileMap> map_;  // bytes of an opened file
  bool bad_ = false;
};

// A word record read from the file: key unscrambled.
struct SRecord {
  int32_t next = -1;
  int32_t meaning = -1;
  uint32_t length = 0;
  char key[kMaxKeyBytes + 1] = {};
};
// A meaning record read from the file: text unscrambled.
struct SMeaning {
  int32_t next = -1;
  uint8_t attribute = 0;
  std::string text;
};

// Read one record at offset; false (file marked bad) when it does not fit.
bool ReadRecordAt(CDictFile& file, uint32_t offset, SRecord* record);
bool ReadMeaningAt(CDictFile& file, uint32_t offset, SMeaning* meaning);
// The same checks, leaving the key or text scrambled in the file: *key and
// *text point into it.
bool PeekRecordAt(CDictFile& file, uint32_t offset, uint32_t* next, uint32_t* meaning, uint32_t* length,
                  const char** key);
bool PeekMeaningAt(CDictFile& file, uint32_t offset, uint32_t* next, uint8_t* attribute, uint32_t* length,
                   const char** text);

// The keys of a main dictionary, chain by chain in file order.
struct SIndexedRecord {
  uint64_t prefix;   // the first 8 key bytes, big-endian, zero-padded
  uint32_t key_pos;  // in the key arena
  uint16_t key_len;  // at most kMaxKeyBytes
  // The first nonzero attribute byte of the record's meanings (0 when all
  // are 0), so that a lookup that wants only the attribute of a word with
  // few meanings reads no meaning record.
  uint8_t first_attribute;
  int32_t meaning;   // offset of the first meaning record
  uint32_t offset;   // offset of the word record
  uint32_t meaning_first;  // the record's meanings in the index, in chain order
  uint32_t meaning_count;
};
static_assert(kMaxKeyBytes <= UINT16_MAX);

// A meaning record of the file, unscrambled once when the index is built.
struct SIndexedMeaning {
  uint32_t text_pos;  // in the meaning arena
  uint32_t text_len;
  uint8_t attribute;
};

// The first 8 bytes of text (up to its NUL) as a big-endian number, so that
// comparing two such numbers compares the bytes in order.
inline uint64_t BytePrefix(const char* text, size_t max_bytes = 8) {
  uint64_t v = 0;
  if (max_bytes >= 8 && text[0] != '\0' && text[1] != '\0' && text[2] != '\0' && text[3] != '\0' &&
      text[4] != '\0' && text[5] != '\0' && text[6] != '\0' && text[7] != '\0') {
    std::memcpy(&v, text, 8);
    if constexpr (std::endian::native == std::endian::little) {
      v = __builtin_bswap64(v);
    }
    return v;
  }
  size_t i = 0;
  for (; i < 8 && i < max_bytes && text[i] != '\0'; ++i) {
    v = (v << 8) | static_cast<unsigned char>(text[i]);
  }
  return i == 0 ? 0 : v << (8 * (8 - i));
}

// The open main dictionary in memory. Chains are copied in on first use; the
// copies go into storage reserved at open for exactly what the checked file
// holds, so a span or pointer handed out stays valid while the index lives.
// Like the library, one thread at a time uses an index.
class CDictIndex {
 public:
  // Each slot's chain: its records, and the first of them once copied in
  // (kUnbuilt before); side by side, so that a lookup reads one cache line.
  struct SSlot {
    uint32_t count;
    uint32_t begin;
  };
  CDictIndex() = default;
  ~CDictIndex();
  CDictIndex(const CDictIndex&) = delete;
  CDictIndex& operator=(const CDictIndex&) = delete;
  // Records of the chain whose head is the slot at this byte offset.
  std::span<const SIndexedRecord> Chain(uint32_t slot) const {
    const size_t s = slot / 4;
    if (slot % 4 != 0 || s >= slot_count_ || slots_[s].count == 0) {
      return {};
    }
    if (slots_[s].begin == kUnbuilt && !BuildChain(s)) {
      return {};
    }
    return {records_.data() + slots_[s].begin, slots_[s].count};
  }
  const char* Key(const SIndexedRecord& r) const { return arena_.data() + r.key_pos; }
  // A record of a chain handed out by Chain, by its number in the index (the
  // records stay where they are while the index lives).
  uint32_t RecordNumber(const SIndexedRecord& r) const { return static_cast<uint32_t>(&r - records_.data()); }
  const SIndexedRecord& Record(uint32_t number) const { return records_[number]; }
  // The meaning chain of a record, as read from the file.
  std::span<const SIndexedMeaning> Meanings(const SIndexedRecord& r) const {
    return {meanings_.data() + r.meaning_first, r.meaning_count};
  }
  std::string_view Text(const SIndexedMeaning& m) const { return {meaning_arena_.data() + m.text_pos, m.text_len}; }
  // Meanings copied in so far (a record's are numbered from its
  // meaning_first), and how many the file holds.
  size_t MeaningsCopied() const { return meanings_.size(); }
  size_t MeaningsInFile() const { return meanings_in_file_; }

  // False when no key of the table that holds slot can be a prefix of text:
  // every key's first bytes are fingerprinted (its first `wide` bytes, or, for
  // a key shorter than that, its first `narrow` bytes), so a text whose first
  // bytes carry no recorded fingerprint finds nothing there and the walk reads
  // no record.
  bool MayMatch(uint32_t slot, const char* text) const { return MayMatch(slot, BytePrefix(text)); }
  bool MayMatch(uint32_t slot, uint64_t text8) const { return MayMatchTable(TableOf(slot), text8); }
  // The same for a table (0 one-unit, 1 two-unit, 2 three-unit; any other
  // number is the special-word table, whose keys are not fingerprinted) and
  // the BytePrefix of the text: the fingerprinted bytes are never more than 8.
  bool MayMatchTable(int table, uint64_t text8) const {
    if (table < 0 || table > 2) {
      return true;
    }
    return FilterMayMatch(filters_[static_cast<size_t>(table)], text8, Available(text8));
  }

 private:
  friend class CDictFile;
  // The fingerprint tables have about 16 bits a key, between these sizes
  // (log2 of the bit count), so a small dictionary opens with small tables.
  static constexpr uint32_t kMinBits = 12;
  static constexpr uint32_t kWideBits = 22;
  static constexpr uint32_t kNarrowBits = 16;
  struct STableFilter {
    bool built = false;
    uint32_t wide = 0;    // bytes fingerprinted of keys at least this long
    uint32_t narrow = 0;  // bytes fingerprinted of shorter keys; 0 = there are none
    uint32_t wide_log2 = kWideBits;
    uint32_t narrow_log2 = kNarrowBits;
    std::vector<uint64_t> wide_bits;
    std::vector<uint64_t> narrow_bits;
  };
  // Bytes of the text before its NUL: BytePrefix pads with zero bytes only.
  static uint32_t Available(uint64_t text8) {
    return text8 == 0 ? 0 : 8 - static_cast<uint32_t>(__builtin_ctzll(text8)) / 8;
  }
  static bool FilterMayMatch(const STableFilter& f, uint64_t text8, uint32_t available) {
    if (!f.built) {
      return true;
    }
    if (f.narrow != 0 && available >= f.narrow &&
        Test(f.narrow_bits, Mix(text8 >> (8 * (8 - f.narrow)), f.narrow_log2))) {
      return true;
    }
    return available >= f.wide && Test(f.wide_bits, Mix(text8 >> (8 * (8 - f.wide)), f.wide_log2));
  }
  // 0 one-unit, 1 two-unit, 2 three-unit; -1 the special-word table.
  static int TableOf(uint32_t slot) {
    if (slot < kSpecTableBytes) {
      return -1;
    }
    const uint32_t t = slot - kSpecTableBytes;
    return t < kTwoBase ? 0 : t < kThreeBase ? 1 : 2;
  }
  static uint32_t Mix(uint64_t v, uint32_t bits) {
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  static bool Test(const std::vector<uint64_t>& bits, uint32_t bit) { return (bits[bit >> 6] >> (bit & 63) & 1u) != 0; }
  static void Set(std::vector<uint64_t>* bits, uint32_t bit) { (*bits)[bit >> 6] |= uint64_t{1} << (bit & 63); }
  static constexpr uint32_t kUnbuilt = 0xFFFFFFFFu;
  // Copies the chain of slot number s in; false (file marked bad) when it no
  // longer matches what the open checked.
  bool BuildChain(size_t s) const;
  CDictFile* file_ = nullptr;
  // Opening writes every slot's entry while it checks the chains, so the
  // block is not filled beforehand; a closed index leaves its block for the
  // next open (TakeSlots), which then touches no new pages.
  static std::unique_ptr<SSlot[]> TakeSlots();
  static void GiveBackSlots(std::unique_ptr<SSlot[]> slots);
  mutable std::unique_ptr<SSlot[]> slots_;
  size_t slot_count_ = 0;
  // What the checked file holds, reserved at open.
  size_t records_in_file_ = 0;
  size_t meanings_in_file_ = 0;
  size_t key_bytes_in_file_ = 0;  // with a NUL after each key
  size_t text_bytes_in_file_ = 0;
  mutable std::vector<SIndexedRecord> records_;
  mutable std::string arena_;
  mutable std::vector<SIndexedMeaning> meanings_;
  mutable std::string meaning_arena_;
  STableFilter filters_[3];
};

// Upper bound on the records a chain can hold in a file of this size, so that
// a cyclic chain in a corrupt file ends the walk.
inline uint32_t MaxChainSteps(const CDictFile& file) {
  return static_cast<uint32_t>(file.size() / kMeaningHeader) + 1;
}

}  // namespace seg::format
