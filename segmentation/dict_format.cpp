#include "segmentation/dict_format.h"

#include "platform/files/file_environment.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace seg::format {

namespace {

constexpr int kTableShift[8] = {0, 16, 8, 24, 24, 8, 16, 0};

uint32_t TableHash(const char* key, int n) {
  uint32_t h = 0;
  for (int i = 0; i < n; ++i) {
    const auto s = static_cast<int32_t>(static_cast<int8_t>(key[i]));
    h += static_cast<uint32_t>(s) << kTableShift[i % 8];
  }
  return h;
}

uint32_t Slot(const char* key, int n, uint32_t slots, uint32_t base, uint8_t prefixed) {
  if (key == nullptr) {
    return kNone;
  }
  return (TableHash(key, n) % slots) * 4 + base + (prefixed != 0 ? kSpecTableBytes : 0);
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void ReportToStderr(const char* file_name, uint32_t offset, const char* reason) {
  std::fprintf(stderr, "hanseg: dictionary %s refused: %s at offset %u\n", file_name, reason,
               static_cast<unsigned>(offset));
}

std::atomic<FailureReporter> g_reporter{nullptr};

}  // namespace

void SetFailureReporter(FailureReporter reporter) {
  g_reporter.store(reporter);
}

void ReportFailure(const std::string& file_name, uint32_t offset, const char* reason) {
  const FailureReporter reporter = g_reporter.load();
  (reporter != nullptr ? reporter : ReportToStderr)(file_name.c_str(), offset, reason);
}

void Decrypt(char* bytes, size_t n) {
  // Eight bytes at a time: the key repeats every four.
  uint64_t key8 = 0;
  std::memcpy(&key8, kScrambleKey, 4);
  std::memcpy(reinterpret_cast<char*>(&key8) + 4, kScrambleKey, 4);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = 0;
    std::memcpy(&v, bytes + i, 8);
    v ^= key8;
    std::memcpy(bytes + i, &v, 8);
  }
  for (; i < n; ++i) {
    bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ kScrambleKey[i % 4]);
  }
}

uint32_t CreateOneHash(const char* key, int n, uint8_t prefixed) {
  return Slot(key, n, kOneSlots, kOneBase, prefixed);
}

uint32_t CreateTwoHash(const char* key, int n, uint8_t prefixed) {
  return Slot(key, n, kTwoSlots, kTwoBase, prefixed);
}

uint32_t CreateThreeHash(const char* key, int n, uint8_t prefixed) {
  return Slot(key, n, kThreeSlots, kThreeBase, prefixed);
}

uint32_t SCreateOneHash(const char* key, int n) {
  if (key == nullptr || n == 0) {
    return kNone;
  }
  uint32_t h = 0;
  for (int i = 0; i < n; ++i) {
    const auto s = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key[i])));
    switch (i % 11) {
      case 0:
      case 7:
        h += s;
        break;
      case 1:
      case 6:
      case 8:
        h += 4 * s;
        break;
      case 2:
      case 5:
        h += s << 8;
        break;
      case 3:
      case 4:
        h += s << 24;
        break;
      default:
        break;
    }
  }
  return ((h % 4999) % 199) * 4;
}

void GetHashWordLen(const char* text, int* l1, int* l2, int* l3, int* l4) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  // The common case: four double-byte characters (read in order, so that no
  // byte after a NUL is read).
  if (t[0] >= 0x81 && t[1] != 0 && t[2] >= 0x81 && t[3] != 0 && t[4] >= 0x81 && t[5] != 0 && t[6] >= 0x81 &&
      t[7] != 0) {
    *l1 = 2;
    *l2 = 4;
    *l3 = 6;
    *l4 = 8;
    return;
  }
  // The ends are collected here and written out once, rather than through
  // the four out pointers at every unit.
  int ends[4] = {0, 0, 0, 0};
  int k = 0;
  int i = 0;
  while (t[i] != 0 && k < 4) {
    const unsigned char b = t[i];
    if (b >= 0x81) {
      i += t[i + 1] != 0 ? 2 : 1;
      ends[k++] = i;
    } else if (b == ' ') {
      ++i;
    } else if (IsAsciiAlnum(b)) {
      int j = i;
      for (;;) {
        const unsigned char next = t[j + 1];
        if (IsAsciiAlnum(next)) {
          ++j;
        } else if ((next == '_' || next == '-') && IsAsciiAlnum(t[j + 2])) {
          j += 2;
        } else if (next == '_' || next == '-') {
          ++j;
          break;
        } else {
          break;
        }
      }
      i = j + 1;
      if (t[i] == 0) {
        break;  // a run that reaches the end of the text is not a unit
      }
      ends[k++] = i;
    } else {
      ++i;
      ends[k++] = i;
    }
  }
  *l1 = ends[0];
  *l2 = ends[1];
  *l3 = ends[2];
  *l4 = ends[3];
}

int GetSpecHashWordLen(const char* text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  if (t[0] > 0x80) {
    return 2;
  }
  if (std::strncmp(text, kLatinKey, kIdiomKeyBytes) == 0 || std::strncmp(text, kNumberIdiom, kIdiomKeyBytes) == 0) {
    return kIdiomKeyBytes;
  }
  if (std::strncmp(text, kNumberKey, 2) == 0) {
    return 2;
  }
  if (t[0] == 0) {
    return 1;
  }
  for (int j = 1; t[j] != 0; ++j) {
    if (t[j] > 0x80 || IsAsciiAlnum(t[j]) || t[j] == ' ') {
      return j;
    }
  }
  return 1;
}

std::unique_ptr<CDictFile> CDictFile::Open(const std::string& path, std::string* error) {
  std::unique_ptr<IFileMap> map;
  // Opening reads nearly every page (it checks every record), so they are
  // all read at once rather than faulted in one by one.
  if (const int failure = FileEnvironment().MapFile(path, map, true); failure != 0) {
    if (failure == EISDIR) {
      *error = path + ": " + std::strerror(EISDIR);
    } else if (failure == EINVAL) {
      *error = path + ": not a regular file";
    } else {
      *error = "cannot open " + path + ": " + std::strerror(failure);
    }
    return nullptr;
  }
  std::unique_ptr<CDictFile> file(new CDictFile());
  file->name_ = path;
  file->size_ = map->Size();
  file->data_ = reinterpret_cast<const char*>(map->Data());
  file->map_ = std::move(map);
  return file;
}

std::unique_ptr<CDictFile> CDictFile::FromBytes(std::string bytes, std::string name) {
  std::unique_ptr<CDictFile> file(new CDictFile());
  file->name_ = std::move(name);
  file->owned_ = std::move(bytes);
  file->data_ = file->owned_.data();
  file->size_ = file->owned_.size();
  return file;
}

CDictFile::~CDictFile() = default;

void CDictFile::Fail(const char* what, uint32_t offset) {
  if (!bad_) {
    bad_ = true;
    ReportFailure(name_, offset, what);
  }
}

std::unique_ptr<CDictFile> CDictFile::FromView(std::string_view view, std::string name) {
  std::unique_ptr<CDictFile> file(new CDictFile());
  file->name_ = std::move(name);
  file->data_ = view.data();
  file->size_ = view.size();
  return file;
}

namespace {

// The table (0 one-unit, 1 two-unit, 2 three-unit, -1 special words) of the
// slot with this number, and the key bytes its fingerprints cover.
int TableOfSlot(uint32_t s) {
  const uint32_t at = s * 4;
  if (at < kSpecTableBytes) {
    return -1;
  }
  const uint32_t t = at - kSpecTableBytes;
  return t < kTwoBase ? 0 : t < kThreeBase ? 1 : 2;
}
constexpr uint32_t kWideBytes[3] = {2, 4, 6};

// Runs of empty slots are passed over a run at a time: a small dictionary
// (a user's, a test's) leaves most of the 75,000 slots empty, and one
// comparison of a run costs less than a look at each slot. A run that is not
// empty is tried again by quarters.
constexpr uint32_t kEmptyRun = 64;
constexpr uint32_t kEmptyQuarter = kEmptyRun / 4;
struct SEmptyHeads {
  uint8_t bytes[kEmptyRun * 4];
};
const SEmptyHeads& EmptyHeads() {
  static_assert(kNone == 0xFFFFFFFFu);
  static const SEmptyHeads heads = [] {
    SEmptyHeads h;
    std::memset(h.bytes, 0xFF, sizeof(h.bytes));
    return h;
  }();
  return heads;
}

// The number of slots from s on that are empty and can be passed over at
// once (a whole run or quarter starting at a multiple of its length, inside
// the tables), else 0.
uint32_t EmptySlotsAt(const uint8_t* bytes, uint32_t s, uint32_t slots) {
  for (const uint32_t run : {kEmptyRun, kEmptyQuarter}) {
    if (s % run == 0 && slots - s >= run && std::memcmp(bytes + size_t{s} * 4, EmptyHeads().bytes, run * 4) == 0) {
      return run;
    }
  }
  return 0;
}

}  // namespace

bool CDictFile::BuildIndex() {
  index_.reset();
  if (size_ < kTablesEnd) {
    Fail("file shorter than its hash tables", 0);
    return false;
  }
  auto index = std::make_unique<CDictIndex>();
  index->file_ = this;
  const uint32_t slots = kTablesEnd / 4;
  index->slots_ = CDictIndex::TakeSlots();
  index->slot_count_ = slots;
  const uint32_t limit = MaxChainSteps(*this);
  uint32_t total = 0;
  uint32_t total_meanings = 0;
  size_t key_bytes = 0;
  size_t text_bytes = 0;
  uint32_t wide_keys[3] = {};
  uint32_t narrow_keys[3] = {};
  uint32_t narrow[3] = {};
  // One pass over every chain checks each record and meaning where the file
  // holds it, in the order lookups would read them; nothing is copied.
  const auto* bytes = reinterpret_cast<const uint8_t*>(data_);
  // The records of neighbouring slots lie far apart in the file, so the walk
  // waits on memory: the records of slots a little ahead are fetched early,
  // and for slots nearer, the meaning and next record they point to.
  constexpr uint32_t kFar = 16;
  constexpr uint32_t kNear = 8;
  const auto fetch = [this, bytes](uint32_t at) {
    if (at < size_) {
      __builtin_prefetch(bytes + at);
    }
  };
  static const auto empty_slots = [] {
    std::array<CDictIndex::SSlot, kEmptyRun> run;
    run.fill(CDictIndex::SSlot{0, CDictIndex::kUnbuilt});
    return run;
  }();
  for (uint32_t s = 0; s < slots; ++s) {
    if (const uint32_t empty = EmptySlotsAt(bytes, s, slots); empty != 0) {
      std::memcpy(&index->slots_[s], empty_slots.data(), empty * sizeof(CDictIndex::SSlot));
      s += empty - 1;
      continue;
    }
    if (s + kFar < slots) {
      fetch(GetLeU32(bytes + size_t{s + kFar} * 4));
      const uint32_t near = GetLeU32(bytes + size_t{s + kNear} * 4);
      if (near < size_ && size_ - near >= kRecordHeader) {
        fetch(GetLeU32(bytes + near));
        fetch(GetLeU32(bytes + near + 4));
      }
    }
    // The file holds all the tables (checked above): the slot is read directly.
    const uint32_t head = GetLeU32(bytes + size_t{s} * 4);
    const int table = TableOfSlot(s);
    uint32_t count = 0;
    uint32_t next = 0;
    for (uint32_t off = head; off != kNone; off = next) {
      if (++total > limit) {
        Fail("cyclic word chain", off);
        return false;
      }
      uint32_t meaning = 0;
      uint32_t length = 0;
      // A record that passes the checks of PeekRecordAt is read in place;
      // any other goes through it, which refuses it as it always has.
      if (!bad_ && off >= kTablesEnd && off <= size_ - kRecordHeader &&
          (length = GetLeU32(bytes + off + 8)) != 0 && length <= kMaxKeyBytes &&
          length <= size_ - kRecordHeader - off) {
        next = GetLeU32(bytes + off);
        meaning = GetLeU32(bytes + off + 4);
      } else {
        const char* key = nullptr;
        if (!PeekRecordAt(*this, off, &next, &meaning, &length, &key)) {
          return false;
        }
      }
      uint32_t meaning_next = 0;
      for (uint32_t m = meaning; m != kNone; m = meaning_next) {
        // A well-formed file holds each meaning record once, so all chains
        // together are no longer than the file allows.
        if (++total_meanings > limit) {
          Fail("cyclic meaning chain", m);
          return false;
        }
        uint32_t text_length = 0;
        // The same for the checks of PeekMeaningAt.
        if (!bad_ && m >= kTablesEnd && m <= size_ - kMeaningHeader &&
            (text_length = GetLeU32(bytes + m + 5)) <= kMaxMeaningBytes &&
            text_length <= size_ - kMeaningHeader - m) {
          meaning_next = GetLeU32(bytes + m);
        } else {
          uint8_t attribute = 0;
          const char* text = nullptr;
          if (!PeekMeaningAt(*this, m, &meaning_next, &attribute, &text_length, &text)) {
            return false;
          }
        }
        text_bytes += text_length;
      }
      ++count;
      key_bytes += size_t{length} + 1;
      if (table >= 0) {
        if (length >= kWideBytes[table]) {
          ++wide_keys[table];
        } else {
          ++narrow_keys[table];
          if (narrow[table] == 0 || length < narrow[table]) {
            narrow[table] = length;
          }
        }
      }
    }
    index->slots_[s] = CDictIndex::SSlot{count, CDictIndex::kUnbuilt};
  }
  // Fingerprints of the first bytes of every key, table by table: three
  // characters for the three-unit table, two for the two-unit one, one for
  // the one-unit one. The chains were checked above, so this second walk
  // only reads what it knows is there.
  const auto log2_for = [](uint32_t keys, uint32_t most) {
    uint32_t log2 = CDictIndex::kMinBits;
    while (log2 < most && (uint64_t{1} << log2) < uint64_t{keys} * 16) {
      ++log2;
    }
    return log2;
  };
  for (int t = 0; t < 3; ++t) {
    CDictIndex::STableFilter& f = index->filters_[t];
    f.wide = kWideBytes[t];
    f.narrow = narrow[t];
    f.wide_log2 = log2_for(wide_keys[t], CDictIndex::kWideBits);
    f.narrow_log2 = log2_for(narrow_keys[t], CDictIndex::kNarrowBits);
    f.wide_bits.assign((size_t{1} << f.wide_log2) / 64, 0);
    f.narrow_bits.assign((size_t{1} << f.narrow_log2) / 64, 0);
  }
  // The key's first bytes, unscrambled, as a big-endian number: eight bytes
  // at once where the file holds eight after the key's start (the scramble
  // key starts afresh at every key and repeats every four bytes).
  uint64_t key8 = 0;
  std::memcpy(&key8, kScrambleKey, 4);
  std::memcpy(reinterpret_cast<char*>(&key8) + 4, kScrambleKey, 4);
  const auto first_bytes = [this, bytes, key8](uint32_t at, uint32_t n) {
    if (at + 8 <= size_) {
      uint64_t v = 0;
      std::memcpy(&v, bytes + at, 8);
      v ^= key8;
      if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
      }
      return v >> (8 * (8 - n));
    }
    char first[8];
    std::memcpy(first, data_ + at, n);
    Decrypt(first, n);
    return GetBeN(reinterpret_cast<const uint8_t*>(first), static_cast<int>(n));
  };
  for (uint32_t s = kSpecTableBytes / 4; s < slots; ++s) {
    if (const uint32_t empty = EmptySlotsAt(bytes, s, slots); empty != 0) {
      s += empty - 1;
      continue;
    }
    CDictIndex::STableFilter& f = index->filters_[TableOfSlot(s)];
    for (uint32_t off = GetLeU32(bytes + size_t{s} * 4); off != kNone; off = GetLeU32(bytes + off)) {
      const uint32_t length = GetLeU32(bytes + off + 8);
      if (length >= f.wide) {
        CDictIndex::Set(&f.wide_bits, CDictIndex::Mix(first_bytes(off + kRecordHeader, f.wide), f.wide_log2));
      } else {
        CDictIndex::Set(&f.narrow_bits,
                        CDictIndex::Mix(first_bytes(off + kRecordHeader, f.narrow), f.narrow_log2));
      }
    }
  }
  for (CDictIndex::STableFilter& f : index->filters_) {
    f.built = true;
  }
  // Room for every chain's copy; pages no lookup reaches are never touched.
  index->records_in_file_ = total;
  index->meanings_in_file_ = total_meanings;
  index->key_bytes_in_file_ = key_bytes;
  index->text_bytes_in_file_ = text_bytes;
  index->records_.reserve(total);
  index->arena_.reserve(key_bytes);
  index->meanings_.reserve(total_meanings);
  index->meaning_arena_.reserve(text_bytes);
  index_ = std::move(index);
  return true;
}

namespace {

// The slot block of the last closed index (every index has kTablesEnd / 4
// slots). Never destroyed, so an index closed while the program exits still
// finds it.
struct SSpareSlots {
  std::mutex lock;
  std::unique_ptr<CDictIndex::SSlot[]> block;
};
SSpareSlots& SpareSlots() {
  static auto* spare = new SSpareSlots;
  return *spare;
}

}  // namespace

std::unique_ptr<CDictIndex::SSlot[]> CDictIndex::TakeSlots() {
  SSpareSlots& spare = SpareSlots();
  {
    const std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.block != nullptr) {
      return std::move(spare.block);
    }
  }
  return std::unique_ptr<SSlot[]>(new SSlot[kTablesEnd / 4]);
}

void CDictIndex::GiveBackSlots(std::unique_ptr<SSlot[]> slots) {
  SSpareSlots& spare = SpareSlots();
  const std::lock_guard<std::mutex> hold(spare.lock);
  if (spare.block == nullptr) {
    spare.block = std::move(slots);
  }
}

CDictIndex::~CDictIndex() {
  if (slots_ != nullptr) {
    GiveBackSlots(std::move(slots_));
  }
}

bool CDictIndex::BuildChain(size_t s) const {
  CDictFile& file = *file_;
  const auto begin = static_cast<uint32_t>(records_.size());
  uint32_t off = kNone;
  if (records_.size() + slots_[s].count > records_in_file_ || !file.ReadU32(static_cast<uint32_t>(s * 4), &off)) {
    file.Fail("dictionary changed while open", static_cast<uint32_t>(s * 4));
    return false;
  }
  const uint32_t limit = MaxChainSteps(file);
  for (uint32_t i = 0; i < slots_[s].count; ++i) {
    uint32_t next = 0;
    uint32_t meaning = 0;
    uint32_t length = 0;
    const char* key = nullptr;
    if (off == kNone || !PeekRecordAt(file, off, &next, &meaning, &length, &key) ||
        arena_.size() + length + 1 > key_bytes_in_file_) {
      file.Fail("dictionary changed while open", off);
      return false;
    }
    const auto meaning_first = static_cast<uint32_t>(meanings_.size());
    uint8_t first_attribute = 0;
    uint32_t steps = 0;
    uint32_t meaning_next = 0;
    for (uint32_t m = meaning; m != kNone; m = meaning_next) {
      uint8_t attribute = 0;
      uint32_t text_length = 0;
      const char* text = nullptr;
      if (++steps > limit || !PeekMeaningAt(file, m, &meaning_next, &attribute, &text_length, &text) ||
          meanings_.size() >= meanings_in_file_ || meaning_arena_.size() + text_length > text_bytes_in_file_) {
        file.Fail("dictionary changed while open", m);
        return false;
      }
      const auto text_pos = static_cast<uint32_t>(meaning_arena_.size());
      meaning_arena_.append(text, text_length);
      Decrypt(meaning_arena_.data() + text_pos, text_length);
      meanings_.push_back(SIndexedMeaning{text_pos, text_length, attribute});
      if (first_attribute == 0) {
        first_attribute = attribute;
      }
    }
    const auto key_pos = static_cast<uint32_t>(arena_.size());
    arena_.append(key, length);
    Decrypt(arena_.data() + key_pos, length);
    arena_.push_back('\0');
    records_.push_back(SIndexedRecord{BytePrefix(arena_.data() + key_pos, length), key_pos,
                                      static_cast<uint16_t>(length), first_attribute, static_cast<int32_t>(meaning), off, meaning_first,
                                      static_cast<uint32_t>(meanings_.size()) - meaning_first});
    off = next;
  }
  slots_[s].begin = begin;
  return true;
}

bool PeekRecordAt(CDictFile& file, uint32_t offset, uint32_t* next, uint32_t* meaning, uint32_t* length,
                  const char** key) {
  if (offset < kTablesEnd && offset != kNone) {
    file.Fail("word record inside the hash tables", offset);
    return false;
  }
  if (!file.ReadU32(offset, next) || !file.ReadU32(offset + 4, meaning) || !file.ReadU32(offset + 8, length)) {
    return false;
  }
  if (*length == 0 || *length > kMaxKeyBytes) {
    file.Fail("bad key length", offset);
    return false;
  }
  return file.ReadBytes(offset + kRecordHeader, *length, key);
}

bool PeekMeaningAt(CDictFile& file, uint32_t offset, uint32_t* next, uint8_t* attribute, uint32_t* length,
                   const char** text) {
  const char* attribute_byte = nullptr;
  if (offset < kTablesEnd) {
    file.Fail("meaning record inside the hash tables", offset);
    return false;
  }
  if (!file.ReadU32(offset, next) || !file.ReadBytes(offset + 4, 1, &attribute_byte) ||
      !file.ReadU32(offset + 5, length)) {
    return false;
  }
  if (*length > kMaxMeaningBytes) {
    file.Fail("bad meaning length", offset);
    return false;
  }
  *attribute = static_cast<uint8_t>(*attribute_byte);
  return file.ReadBytes(offset + kMeaningHeader, *length, text);
}

bool ReadRecordAt(CDictFile& file, uint32_t offset, SRecord* record) {
  uint32_t next = 0;
  uint32_t meaning = 0;
  uint32_t length = 0;
  const char* key = nullptr;
  if (!PeekRecordAt(file, offset, &next, &meaning, &length, &key)) {
    return false;
  }
  record->next = static_cast<int32_t>(next);
  record->meaning = static_cast<int32_t>(meaning);
  record->length = length;
  std::memcpy(record->key, key, length);
  record->key[length] = '\0';
  Decrypt(record->key, length);
  return true;
}

bool ReadMeaningAt(CDictFile& file, uint32_t offset, SMeaning* meaning) {
  uint32_t next = 0;
  uint32_t length = 0;
  const char* text = nullptr;
  if (!PeekMeaningAt(file, offset, &next, &meaning->attribute, &length, &text)) {
    return false;
  }
  meaning->next = static_cast<int32_t>(next);
  meaning->text.assign(text, length);
  Decrypt(meaning->text.data(), length);
  return true;
}

}  // namespace seg::format
