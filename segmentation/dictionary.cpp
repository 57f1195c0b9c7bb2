#include "segmentation/dictionary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "segmentation/named_chars.h"

namespace seg::HANSEG_NS {

namespace {

#if HANSEG_BIG5
constexpr const char* kMainName = "hansegb.dat";
constexpr const char* kSpecName = "scutb.dat";
#else
constexpr const char* kMainName = "hanseg.dat";
constexpr const char* kSpecName = "scut.dat";
#endif

char basicDicName[kPathBytes];
char hashValTableSpecWord[kPathBytes];

// Byte comparison of the first n bytes of text with key, stopping at a NUL of
// the text: <0 text smaller, 0 equal, >0 text greater.
int CompareKey(const char* text, const char* key, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const auto t = static_cast<unsigned char>(text[i]);
    const auto k = static_cast<unsigned char>(key[i]);
    if (t != k) {
      return t < k ? -1 : 1;
    }
    if (t == 0) {
      return 0;
    }
  }
  return 0;
}

bool BuildPath(char* buffer, const char* folder, const char* name) {
  const size_t lf = std::strlen(folder);
  const size_t ln = std::strlen(name);
  if (lf + ln + 1 > kPathBytes) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, folder, lf);
  std::memcpy(buffer + lf, name, ln + 1);
  return true;
}

bool HasPartOfSpeech(const SENONEWORD& info) {
  return info.noun.count > 0 || info.adj.count > 0 || info.verb.count > 0 || info.adverb.count > 0 ||
         info.conj.count > 0 || info.prep.count > 0 || info.aux.count > 0 || info.void_.count > 0;
}

using MatchFn = int (*)(const char*, SENONEWORD*, int*, uint32_t, format::CDictFile*, uint8_t*, int);

int MatchWordAdapter(const char* text, SENONEWORD* info, int* length, uint32_t slot,
                     format::CDictFile* file, uint8_t* attribute, int) {
  return MatchWord(text, info, length, slot, file, attribute);
}

// The lookup shared by the three tables: main dictionary into info, then the
// user dictionaries into a scratch record that replaces info when longer.
int FindLongWordInTable(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                        uint8_t* attribute, int max_length, MatchFn match) {
  int best = 0;
  SDictionaries& d = Dicts();
  if ((flags & kDicMain) != 0) {
    int len = 0;
    if (match(text, info, &len, slot, d.bfp.get(), attribute, max_length) == 0) {
      best = len;
    }
    if (slot != format::kNone) {
      slot -= format::kSpecTableBytes;
    }
  }
  if (d.ufp1 == nullptr && d.ufp2 == nullptr) {
    *length = best;
    return HasPartOfSpeech(*info) ? 1 : 0;
  }
  for (const auto& [flag, file] : {std::pair{kDicUser1, d.ufp1.get()}, std::pair{kDicUser2, d.ufp2.get()}}) {
    if ((flags & flag) == 0 || file == nullptr) {
      continue;
    }
    SENONEWORD scratch;
    int len = 0;
    if (match(text, &scratch, &len, slot, file, attribute, max_length) == 0 && len > best) {
      Clear_OneWordInfo(info);
      CopyOneWordInfo(info, scratch);
      best = len;
    }
  }
  *length = best;
  return HasPartOfSpeech(*info) ? 1 : 0;
}

}  // namespace

namespace {
SDictionaries g_dicts;
}  // namespace

SDictionaries& Dicts() {
  return g_dicts;
}

namespace {

void SplitMainLines() {
  SDictionaries& d = Dicts();
  d.caches = std::make_unique<lookup::SLookupCaches>();
  d.main_lines.clear();
  d.main_lines_index = nullptr;
  const format::CDictIndex* index = d.bfp != nullptr ? d.bfp->index() : nullptr;
  if (index == nullptr) {
    return;
  }
  // Each line is split when a lookup first meets it; the room is taken now
  // and touched only as far as lines are split.
  d.main_lines.reserve(index->MeaningsInFile());
  d.main_lines_index = index;
}

}  // namespace

int OpenDictFiles(const char* folder) {
  CloseDictFiles();
  if (folder == nullptr || !BuildPath(basicDicName, folder, kMainName) ||
      !BuildPath(hashValTableSpecWord, folder, kSpecName)) {
    format::ReportFailure(folder != nullptr ? folder : "", 0, "dictionary folder path missing or too long");
    return 0;
  }
  std::string error;
  return InstallDictionaries(format::CDictFile::Open(basicDicName, &error),
                             format::CDictFile::Open(hashValTableSpecWord, &error));
}

int InstallDictionaries(std::unique_ptr<format::CDictFile> main, std::unique_ptr<format::CDictFile> special) {
  CloseDictFiles();
  SDictionaries& d = Dicts();
  d.bfp = std::move(main);
  // A corrupt main dictionary stays open and finds nothing (its error is logged).
  const bool main_ok = d.bfp != nullptr && d.bfp->BuildIndex();
  SplitMainLines();
  d.sfp = std::move(special);
  uint32_t n = 0;
  if (d.sfp && (!d.sfp->ReadU32(0, &n) || n > (d.sfp->size() - 4) / 4)) {
    d.sfp->Fail("entry count beyond the end of the special-word list", 0);
    d.sfp.reset();
  }
  return main_ok && d.sfp ? 1 : 0;
}

void CloseDictFiles() {
  SDictionaries& d = Dicts();
  d.bfp.reset();
  d.ufp1.reset();
  d.ufp2.reset();
  d.sfp.reset();
  d.main_lines.clear();
  d.main_lines_index = nullptr;
  d.caches = std::make_unique<lookup::SLookupCaches>();
}

void UseDictionaries(std::unique_ptr<format::CDictFile> main, std::unique_ptr<format::CDictFile> special) {
  CloseDictFiles();
  Dicts().bfp = std::move(main);
  Dicts().sfp = std::move(special);
  if (Dicts().bfp != nullptr) {
    Dicts().bfp->BuildIndex();
  }
  SplitMainLines();
}

const format::CDictIndex* TableFilter() {
  const SDictionaries& d = Dicts();
  if (d.ufp1 != nullptr || d.ufp2 != nullptr || d.bfp == nullptr || d.bfp->bad()) {
    return nullptr;
  }
  return d.bfp->index();
}

int GetWordAllMeaning(format::CDictFile* file, int32_t offset, SENONEWORD* info, uint8_t* attribute) {
  const uint32_t limit = format::MaxChainSteps(*file);
  uint32_t steps = 0;
  format::SMeaning m;
  for (auto off = static_cast<uint32_t>(offset); off != format::kNone; off = static_cast<uint32_t>(m.next)) {
    if (++steps > limit) {
      file->Fail("cyclic meaning chain", off);
      return 0;
    }
    if (!format::ReadMeaningAt(*file, off, &m)) {
      return 0;
    }
    if (*attribute == 0) {
      *attribute = m.attribute;
    }
    if (AddMeaningLine(m.text, info) == 0) {
      return 0;
    }
  }
  return 1;
}

int GetWordAllMean(format::CDictFile* file, int32_t offset, std::string* buffer) {
  const uint32_t limit = format::MaxChainSteps(*file);
  uint32_t steps = 0;
  format::SMeaning m;
  for (auto off = static_cast<uint32_t>(offset); off != format::kNone; off = static_cast<uint32_t>(m.next)) {
    if (++steps > limit) {
      file->Fail("cyclic meaning chain", off);
      return 0;
    }
    if (!format::ReadMeaningAt(*file, off, &m)) {
      return 0;
    }
    buffer->append(m.text.c_str());
    buffer->append("\r\n");
  }
  return 1;
}

namespace {

// GetWordAllMeaning on the meanings that the index holds for a record; those
// of the open main dictionary are split already.
void AddIndexedMeanings(const format::CDictIndex& index, const format::SIndexedRecord& r, SENONEWORD* info,
                        uint8_t* attribute) {
  SDictionaries& d = Dicts();
  const bool split = &index == d.main_lines_index;
  if (split && d.main_lines.size() < index.MeaningsCopied()) {
    d.main_lines.resize(index.MeaningsCopied());
  }
  const auto meanings = index.Meanings(r);
  for (uint32_t k = 0; k < meanings.size(); ++k) {
    if (*attribute == 0) {
      *attribute = meanings[k].attribute;
    }
    const std::string_view line = index.Text(meanings[k]);
    int added = 0;
    if (split) {
      SSplitMeaningLine& parts = d.main_lines[r.meaning_first + k];
      if (!parts.known) {
        parts = SplitMeaningLine(line);
        parts.known = true;
      }
      added = AddSplitMeaningLine(line, parts, info);
    } else {
      added = AddMeaningLine(line, info);
    }
    if (added == 0) {
      return;
    }
  }
}

// Entries of the shortest part-of-speech list of a word's information: a word
// with no more meanings than this fills no list of an empty record.
constexpr int32_t kShortestList = 5;
static_assert(kShortestList <= std::min({decltype(SENONEWORD::noun)::capacity, decltype(SENONEWORD::adj)::capacity,
                                         decltype(SENONEWORD::verb)::capacity, decltype(SENONEWORD::adverb)::capacity,
                                         decltype(SENONEWORD::prep)::capacity, decltype(SENONEWORD::conj)::capacity,
                                         decltype(SENONEWORD::aux)::capacity, decltype(SENONEWORD::void_)::capacity}));

bool NothingRecorded(const SENONEWORD& info) {
  return info.headword_count == 0 && info.noun.count == 0 && info.adj.count == 0 && info.verb.count == 0 &&
         info.adverb.count == 0 && info.prep.count == 0 && info.conj.count == 0 && info.aux.count == 0 &&
         info.void_.count == 0;
}

// What the caller of a walk gets from the record it found. The meanings were
// read and unscrambled when the index was built. A caller that reads nothing
// of the information gets the attribute alone when adding the meanings could
// not have stopped early (a full list stops it), which the record tells
// without reading them.
void TakeRecord(const format::CDictIndex& index, const format::SIndexedRecord& r, SENONEWORD* info, int* length,
                uint8_t* attribute) {
  if (info->counts_only && r.meaning_count <= static_cast<uint32_t>(kShortestList) && NothingRecorded(*info)) {
    if (*attribute == 0) {
      *attribute = r.first_attribute;
    }
  } else {
    AddIndexedMeanings(index, r, info, attribute);
  }
  *length = static_cast<int>(r.key_len);
}

// The walk of WalkChain on the keys held in memory, for the text whose
// BytePrefix is text8: most records differ from the text within their first
// 8 bytes.
int WalkIndexedChain(const format::CDictIndex& index, const char* text, uint64_t text8, uint32_t slot,
                     bool one_hash, int max_length, SENONEWORD* info, int* length, uint8_t* attribute,
                     bool prefiltered = false) {
  const auto chain = index.Chain(slot);
  if (chain.empty()) {
    return -2;
  }
  if (!prefiltered && !index.MayMatch(slot, text8)) {
    return -1;  // no key of this table starts like the text
  }
  for (const format::SIndexedRecord& r : chain) {
    int cmp = 0;
    const uint32_t head = r.key_len < 8 ? r.key_len : 8;
    const uint64_t mask = ~uint64_t{0} << (8 * (8 - head));
    const uint64_t t = text8 & mask;
    if (t != r.prefix) {
      cmp = t < r.prefix ? -1 : 1;
    } else if (r.key_len > 8) {
      cmp = CompareKey(text + 8, index.Key(r) + 8, r.key_len - 8);
    }
    if (cmp == 0 && (!one_hash || static_cast<int>(r.key_len) <= max_length)) {
      TakeRecord(index, r, info, length, attribute);
      return 0;
    }
    if (cmp > 0 && (one_hash || r.key_len <= 8)) {
      break;
    }
  }
  return -1;
}

// Walks the chain at slot; one_hash selects the one-unit rules.
int WalkChain(const char* text, SENONEWORD* info, int* length, uint32_t slot, format::CDictFile* file,
              uint8_t* attribute, bool one_hash, int max_length) {
  if (slot == format::kNone) {
    return -2;
  }
  if (file == nullptr || file->bad()) {
    return -1;
  }
  if (const format::CDictIndex* index = file->index(); index != nullptr) {
    return WalkIndexedChain(*index, text, format::BytePrefix(text), slot, one_hash, max_length, info, length,
                            attribute);
  }
  int32_t meaning = -1;
  uint32_t found_length = 0;
  const int walked = ForEachInChain(file, slot, [&](const char* key, uint32_t len, int32_t m) {
    const int cmp = CompareKey(text, key, len);
    if (cmp == 0 && (!one_hash || static_cast<int>(len) <= max_length)) {
      meaning = m;
      found_length = len;
      return false;
    }
    return !(cmp > 0 && (one_hash || len <= 8));
  });
  if (walked != 1) {
    return walked == 0 ? -2 : -1;
  }
  if (found_length == 0) {
    return -1;
  }
  GetWordAllMeaning(file, meaning, info, attribute);
  *length = static_cast<int>(found_length);
  return 0;
}

// What WalkIndexedChain finds in the chain at slot for a text of which only
// the first `known` bytes are given (the whole first unit or two): the record
// matched, kKeptNone, or kKeptWalk when a comparison of the walk would
// read further into the text, which happens only where the chain holds a
// longer key that starts with those bytes. one_hash selects the one-unit
// rules, whose keys are never longer than the unit (max_length == known).
uint32_t WorkOutUnits(const format::CDictIndex& index, uint32_t slot, const char* text, uint32_t known,
                      bool one_hash) {
  if (slot == format::kNone) {
    return lookup::kKeptWalk;
  }
  for (const format::SIndexedRecord& r : index.Chain(slot)) {
    if (r.key_len == 0) {
      return lookup::kKeptWalk;
    }
    const uint32_t head = std::min<uint32_t>(r.key_len, known);
    int cmp = 0;
    for (uint32_t i = 0; i < head; ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      const auto k = static_cast<uint8_t>(r.prefix >> (56 - 8 * i));
      if (c != k) {
        cmp = c < k ? -1 : 1;
        break;
      }
    }
    if (cmp == 0) {
      return r.key_len > known ? lookup::kKeptWalk : index.RecordNumber(r);
    }
    if (cmp > 0 && (one_hash || r.key_len <= 8)) {
      break;
    }
  }
  return lookup::kKeptNone;
}

// The one-unit lookup of a double-byte character, kept per character for the
// open dictionaries: most words of running text are single characters, and
// this spares the hash, the slot and the walk.
uint32_t OneUnitOutcome(const format::CDictIndex& index, const char* text, uint8_t prefixed) {
  std::vector<uint32_t>& known = Dicts().caches->one_unit;
  if (known.empty()) {
    known.assign(65536, lookup::kKeptUnknown);
  }
  uint32_t& outcome = known[static_cast<size_t>(static_cast<uint8_t>(text[0])) << 8 | static_cast<uint8_t>(text[1])];
  if (outcome == lookup::kKeptUnknown) {
    outcome = WorkOutUnits(index, format::CreateOneHash(text, 2, prefixed), text, 2, true);
  }
  return outcome;
}

// The two-unit lookup of a pair of double-byte characters, kept for the pairs
// met last (running text repeats its frequent words).
uint32_t TwoUnitsOutcome(const format::CDictIndex& index, const char* text, uint8_t prefixed) {
  std::vector<lookup::SLookupCaches::STwoUnits>& kept = Dicts().caches->two_units;
  if (kept.empty()) {
    kept.resize(size_t{1} << lookup::SLookupCaches::kTwoUnitsLog2);
  }
  uint32_t bytes = 0;
  std::memcpy(&bytes, text, 4);
  lookup::SLookupCaches::STwoUnits& e = kept[(bytes * 0x9E3779B1u) >> (32 - lookup::SLookupCaches::kTwoUnitsLog2)];
  if (e.outcome == lookup::kKeptUnknown || e.bytes != bytes) {
    e.bytes = bytes;
    e.outcome = WorkOutUnits(index, format::CreateTwoHash(text, 4, prefixed), text, 4, false);
  }
  return e.outcome;
}

}  // namespace

int FindInTable(int table, const char* text, int n, uint64_t text8, const format::CDictIndex* filter, int flags,
                SENONEWORD* info, int* length, uint8_t* attribute) {
  const auto prefixed = static_cast<uint8_t>(flags & 1);
  // A lookup of the first character, or of the first two, of running text in
  // the main dictionary alone: its outcome is kept.
  const bool one_double = static_cast<uint8_t>(text[0]) >= 0x81 && text[1] != '\0';
  if (prefixed != 0 && filter != nullptr && (flags & kDicMain) != 0 && one_double &&
      ((table == 1 && n == 2) ||
       (table == 2 && n == 4 && static_cast<uint8_t>(text[2]) >= 0x81 && text[3] != '\0'))) {
    const uint32_t outcome =
        table == 1 ? OneUnitOutcome(*filter, text, prefixed) : TwoUnitsOutcome(*filter, text, prefixed);
    if (outcome != lookup::kKeptWalk) {
      int found = 0;
      if (outcome < lookup::kKeptFirstState) {
        TakeRecord(*filter, filter->Record(outcome), info, &found, attribute);
      }
      *length = found;
      return HasPartOfSpeech(*info) ? 1 : 0;
    }
  }
  const uint32_t slot = table == 3   ? format::CreateThreeHash(text, n, prefixed)
                        : table == 2 ? format::CreateTwoHash(text, n, prefixed)
                                     : format::CreateOneHash(text, n, prefixed);
  if (filter == nullptr || (flags & kDicMain) == 0) {
    return table == 3   ? FindlongWordWithThreeHash(text, info, slot, length, flags, attribute)
           : table == 2 ? FindlongWordWithTwoHash(text, info, slot, length, flags, attribute)
                        : FindlongWordWithOneHash(text, info, slot, length, flags, attribute, n);
  }
  // The main dictionary searched alone: its index is walked directly.
  int found = 0;
  if (slot != format::kNone &&
      WalkIndexedChain(*filter, text, text8, slot, table == 1, n, info, &found, attribute, true) != 0) {
    found = 0;
  }
  *length = found;
  return HasPartOfSpeech(*info) ? 1 : 0;
}

int MatchWord(const char* text, SENONEWORD* info, int* length, uint32_t slot, format::CDictFile* file,
              uint8_t* attribute) {
  return WalkChain(text, info, length, slot, file, attribute, false, 0);
}

int MatchWordOneHash(const char* text, SENONEWORD* info, int* length, uint32_t slot,
                     format::CDictFile* file, uint8_t* attribute, int max_length) {
  return WalkChain(text, info, length, slot, file, attribute, true, max_length);
}

int FindlongWordWithThreeHash(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                              uint8_t* attribute) {
  return FindLongWordInTable(text, info, slot, length, flags, attribute, 0, MatchWordAdapter);
}

int FindlongWordWithTwoHash(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                            uint8_t* attribute) {
  return FindLongWordInTable(text, info, slot, length, flags, attribute, 0, MatchWordAdapter);
}

int FindlongWordWithOneHash(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                            uint8_t* attribute, int max_length) {
  return FindLongWordInTable(text, info, slot, length, flags, attribute, max_length, MatchWordOneHash);
}

int32_t biSearch(format::CDictFile* file, int32_t low, int32_t high, int32_t key, int32_t* position) {
  while (low <= high) {
    const int32_t mid = ((low + high) / 8) * 4;
    uint32_t value = 0;
    if (!file->ReadU32(static_cast<uint32_t>(mid), &value)) {
      break;
    }
    const auto v = static_cast<int32_t>(value);
    if (v == key) {
      return mid;
    }
    if (v > key) {
      high = mid - 4;
    } else {
      low = mid + 4;
    }
  }
  *position = low;
  return -1;
}

int FindSpecAttrInMem(const char* lines, int code, uint8_t mode, std::string* result) {
  for (const char* line = lines; *line != '\0';) {
    const char* cr = std::strchr(line, '\r');
    const std::string l(line, cr != nullptr ? static_cast<size_t>(cr - line) : std::strlen(line));
    line = cr != nullptr ? cr + 1 : line + l.size();
    if (*line == '\n') {
      ++line;
    }
    if (l.rfind("is_word", 0) == 0) {
      continue;
    }
    const auto begins = [&l](const char* p) { return l.rfind(p, 0) == 0; };
    size_t third = std::string::npos;
    size_t second = std::string::npos;
    {
      size_t count = 0;
      for (size_t i = 0; i < l.size(); i += static_cast<unsigned char>(l[i]) >= 0x80 ? 2 : 1) {
        if (l[i] == '\\') {
          ++count;
          if (count == 2) {
            second = i;
          } else if (count == 3) {
            third = i;
            break;
          }
        }
      }
    }
    const std::string meaning = third == std::string::npos ? std::string() : l.substr(third + 1);
    bool match = false;
    switch (code) {
      case format::kSenseNounPair:
        match = mode == 0 ? (begins("noun") || begins("adj")) : mode == 1 ? begins("noun") : false;
        break;
      case format::kSenseVi:
        match = begins("vi");
        break;
      case format::kSenseVt:
        match = begins("vt");
        break;
      case format::kSenseAdj:
        match = begins("adj");
        break;
      case format::kSenseNoun:
        match = begins("noun");
        break;
      case format::kSenseNounMarkedF:
      case format::kSenseMeasureWord:
      case format::kSenseNounMarkedT: {
        const char letter = code == format::kSenseNounMarkedF ? 'f' : code == format::kSenseMeasureWord ? 'h' : 't';
        match = begins("noun") && meaning.find(letter) != std::string::npos;
        break;
      }
      default:
        break;
    }
    if (!match) {
      continue;
    }
    const std::string field = second != std::string::npos && third != std::string::npos
                                  ? l.substr(second + 1, third - second - 1)
                                  : std::string();
    if (mode == 0) {
      *result = field;
    } else {
      if (!result->empty() && result->back() != ' ' && (field.empty() || field[0] != ' ')) {
        *result += ' ';
      }
      *result += field;
    }
    return 1;
  }
  return 0;
}

int FindMostLongFitWord(const char* text, int flags, int* length, int code, uint8_t mode,
                        std::string* result, uint8_t* attribute) {
  return FindMostLongFitWordOf(text, flags, length, {code}, mode, result, attribute);
}

namespace {

// One attempt's lookup: the word of the table at text whose hash covers its
// first n bytes.
void FitLookup(const char* text, int flags, int table, int n, uint64_t text8, lookup::SFitLookup* out) {
  const format::CDictIndex* filter = TableFilter();
  out->done = true;
  out->found = 0;
  out->length = 0;
  out->attribute = 0;
  if (!TableMayMatch(filter, table, text8)) {
    return;
  }
  SENONEWORD info;
  out->found = FindInTable(table, text, n, text8, filter, flags, &info, &out->length, &out->attribute);
  if (out->found == 1) {
    WordinfoToString(info, &out->lines);
  }
}

}  // namespace

int FindMostLongFitWordOf(const char* text, int flags, int* length, std::initializer_list<int> codes,
                          uint8_t mode, std::string* result, uint8_t* attribute) {
  int l1 = 0;
  int l2 = 0;
  int l3 = 0;
  int l4 = 0;
  format::GetHashWordLen(text, &l1, &l2, &l3, &l4);
  bool skip_measure = false;
  const auto matches = [&](const std::string& l) {
    for (const int code : codes) {
      if (!(skip_measure && code == format::kSenseMeasureWord) && FindSpecAttrInMem(l.c_str(), code, mode, result) != 0) {
        return true;
      }
    }
    return false;
  };
  SDictionaries& d = Dicts();
  lookup::SFitLookup* lookups = d.caches->fit.For(text, flags, d.ufp1.get(), d.ufp2.get());
  lookup::SFitLookup unkept[lookup::CFitLookups::kAttempts];
  if (lookups == nullptr) {
    lookups = unkept;
  }
  const uint64_t text8 = format::BytePrefix(text);
  const auto attempt = [&](size_t k, int table, int n) {
    lookup::SFitLookup& r = lookups[k];
    if (!r.done) {
      FitLookup(text, flags, table, n, text8, &r);
    }
    *length = r.length;
    if (r.found != 1 || !matches(r.lines)) {
      return false;
    }
    if (table != 1 && attribute != nullptr) {
      *attribute = r.attribute;
    }
    return true;
  };
  if (l4 > 0 && attempt(0, 3, l4)) {
    return 1;
  }
  if (l3 > 0 && attempt(1, 3, l3)) {
    return 1;
  }
  if (l2 > 0 && attempt(2, 2, l2)) {
    return 1;
  }
  if (ch::starts(text, ch::kLie) && ch::starts(text + 2, ch::kChe)) {
    skip_measure = true;  // 列车 is not a measure word
    if (codes.size() == 1 && *codes.begin() == format::kSenseMeasureWord) {
      return 0;
    }
  }
  if (l1 > 0 && attempt(3, 1, l1)) {
    return 1;
  }
  return 0;
}

}  // namespace seg::HANSEG_NS
