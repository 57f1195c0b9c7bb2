// Layout of the segmentation dictionaries ("hanseg.dat"/"hansegb.dat" main
// dictionary, "scut.dat"/"scutb.dat" special-word slot list), shared by the
// segmenter that reads them and the tool that writes them. Nothing here depends
// on the code page, so both builds of the segmenter and the tools share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

  // 4-byte little-endian value at offset.
  bool ReadU32(uint32_t offset, uint32_t* value);
  // n bytes at offset.
  bool ReadBytes(uint32_t offset, uint32_t n, const char** bytes);
  // Marks the file bad (logs once).
  void Fail(const char* what, uint32_t offset);

 private:
  CDictFile() = default;
  std::string name_;
  std::string owned_;  // bytes of a FromBytes file
  const char* data_ = nullptr;
  size_t size_ = 0;
  void* map_ = nullptr;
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

// Upper bound on the records a chain can hold in a file of this size, so that
// a cyclic chain in a corrupt file ends the walk.
inline uint32_t MaxChainSteps(const CDictFile& file) {
  return static_cast<uint32_t>(file.size() / kMeaningHeader) + 1;
}

}  // namespace seg::format
