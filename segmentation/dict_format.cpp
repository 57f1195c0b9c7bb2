#include "segmentation/dict_format.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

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
  int* outs[4] = {l1, l2, l3, l4};
  for (int* o : outs) {
    *o = 0;
  }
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
  int k = 0;
  int i = 0;
  while (t[i] != 0 && k < 4) {
    const unsigned char b = t[i];
    if (b >= 0x81) {
      i += t[i + 1] != 0 ? 2 : 1;
      *outs[k++] = i;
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
      *outs[k++] = i;
    } else {
      ++i;
      *outs[k++] = i;
    }
  }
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = path + " is not a readable file";
    return nullptr;
  }
  std::unique_ptr<CDictFile> file(new CDictFile());
  file->name_ = path;
  file->size_ = static_cast<size_t>(st.st_size);
  if (file->size_ > 0) {
    void* map = ::mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      *error = "cannot map " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    file->map_ = map;
    file->data_ = static_cast<const char*>(map);
  }
  ::close(fd);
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

CDictFile::~CDictFile() {
  if (map_ != nullptr) {
    ::munmap(map_, size_);
  }
}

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

bool CDictFile::BuildIndex() {
  index_.reset();
  if (size_ < kTablesEnd) {
    Fail("file shorter than its hash tables", 0);
    return false;
  }
  auto index = std::make_unique<CDictIndex>();
  const uint32_t slots = kTablesEnd / 4;
  index->first_.reserve(slots + 1);
  // Room for what the records can hold at most, by the bytes each takes in
  // the file, so that the index is not moved as it grows (pages never
  // touched stay unused).
  const size_t body = size_ - kTablesEnd;
  index->records_.reserve(body / (kRecordHeader + 1));
  index->arena_.reserve(body);
  index->meanings_.reserve(body / kMeaningHeader);
  index->meaning_arena_.reserve(body);
  const uint32_t limit = MaxChainSteps(*this);
  uint32_t total = 0;
  uint32_t total_meanings = 0;
  SRecord r;
  SMeaning meaning;
  for (uint32_t s = 0; s < slots; ++s) {
    index->first_.push_back(static_cast<uint32_t>(index->records_.size()));
    // The file holds all the tables (checked above): the slot is read directly.
    const uint32_t head = GetLeU32(reinterpret_cast<const uint8_t*>(data_) + size_t{s} * 4);
    for (uint32_t off = head; off != kNone; off = static_cast<uint32_t>(r.next)) {
      if (++total > limit) {
        Fail("cyclic word chain", off);
        return false;
      }
      if (!ReadRecordAt(*this, off, &r)) {
        return false;
      }
      const auto meaning_first = static_cast<uint32_t>(index->meanings_.size());
      for (auto m = static_cast<uint32_t>(r.meaning); m != kNone; m = static_cast<uint32_t>(meaning.next)) {
        // A well-formed file holds each meaning record once, so all chains
        // together are no longer than the file allows.
        if (++total_meanings > limit) {
          Fail("cyclic meaning chain", m);
          return false;
        }
        if (!ReadMeaningAt(*this, m, &meaning)) {
          return false;
        }
        index->meanings_.push_back(SIndexedMeaning{static_cast<uint32_t>(index->meaning_arena_.size()),
                                                   static_cast<uint32_t>(meaning.text.size()), meaning.attribute});
        index->meaning_arena_ += meaning.text;
      }
      index->records_.push_back(SIndexedRecord{BytePrefix(r.key, r.length),
                                               static_cast<uint32_t>(index->arena_.size()), r.length,
                                               r.meaning, off, meaning_first,
                                               static_cast<uint32_t>(index->meanings_.size()) - meaning_first});
      index->arena_.append(r.key, r.length);
      index->arena_.push_back('\0');
    }
  }
  index->first_.push_back(static_cast<uint32_t>(index->records_.size()));
  // Fingerprints of the first bytes of every key, table by table: three
  // characters for the three-unit table, two for the two-unit one, one for
  // the one-unit one.
  const uint32_t table_first_slot[3] = {(kSpecTableBytes + kOneBase) / 4, (kSpecTableBytes + kTwoBase) / 4,
                                        (kSpecTableBytes + kThreeBase) / 4};
  const uint32_t table_end_slot[3] = {table_first_slot[1], table_first_slot[2], slots};
  const uint32_t wide[3] = {2, 4, 6};
  for (int t = 0; t < 3; ++t) {
    const uint32_t begin = index->first_[table_first_slot[t]];
    const uint32_t end = index->first_[table_end_slot[t]];
    CDictIndex::STableFilter& f = index->filters_[t];
    f.wide = wide[t];
    f.narrow = 0;
    for (uint32_t r = begin; r < end; ++r) {
      const uint32_t len = index->records_[r].key_len;
      if (len < f.wide && (f.narrow == 0 || len < f.narrow)) {
        f.narrow = len;
      }
    }
    uint32_t wide_keys = 0;
    for (uint32_t r = begin; r < end; ++r) {
      wide_keys += index->records_[r].key_len >= f.wide ? 1 : 0;
    }
    const auto log2_for = [](uint32_t keys, uint32_t most) {
      uint32_t log2 = CDictIndex::kMinBits;
      while (log2 < most && (uint64_t{1} << log2) < uint64_t{keys} * 16) {
        ++log2;
      }
      return log2;
    };
    f.wide_log2 = log2_for(wide_keys, CDictIndex::kWideBits);
    f.narrow_log2 = log2_for(end - begin - wide_keys, CDictIndex::kNarrowBits);
    f.wide_bits.assign((size_t{1} << f.wide_log2) / 64, 0);
    f.narrow_bits.assign((size_t{1} << f.narrow_log2) / 64, 0);
    for (uint32_t r = begin; r < end; ++r) {
      const char* key = index->Key(index->records_[r]);
      if (index->records_[r].key_len >= f.wide) {
        CDictIndex::Set(&f.wide_bits, CDictIndex::Fingerprint(key, f.wide, f.wide_log2));
      } else {
        CDictIndex::Set(&f.narrow_bits, CDictIndex::Fingerprint(key, f.narrow, f.narrow_log2));
      }
    }
    f.built = true;
  }
  index_ = std::move(index);
  return true;
}

bool ReadRecordAt(CDictFile& file, uint32_t offset, SRecord* record) {
  uint32_t next = 0;
  uint32_t meaning = 0;
  uint32_t length = 0;
  if (offset < kTablesEnd && offset != kNone) {
    file.Fail("word record inside the hash tables", offset);
    return false;
  }
  if (!file.ReadU32(offset, &next) || !file.ReadU32(offset + 4, &meaning) ||
      !file.ReadU32(offset + 8, &length)) {
    return false;
  }
  if (length == 0 || length > kMaxKeyBytes) {
    file.Fail("bad key length", offset);
    return false;
  }
  const char* key = nullptr;
  if (!file.ReadBytes(offset + kRecordHeader, length, &key)) {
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
  const char* attribute = nullptr;
  if (offset < kTablesEnd) {
    file.Fail("meaning record inside the hash tables", offset);
    return false;
  }
  if (!file.ReadU32(offset, &next) || !file.ReadBytes(offset + 4, 1, &attribute) ||
      !file.ReadU32(offset + 5, &length)) {
    return false;
  }
  if (length > kMaxMeaningBytes) {
    file.Fail("bad meaning length", offset);
    return false;
  }
  const char* text = nullptr;
  if (!file.ReadBytes(offset + kMeaningHeader, length, &text)) {
    return false;
  }
  meaning->next = static_cast<int32_t>(next);
  meaning->attribute = static_cast<uint8_t>(*attribute);
  meaning->text.assign(text, length);
  Decrypt(meaning->text.data(), length);
  return true;
}

}  // namespace seg::format
