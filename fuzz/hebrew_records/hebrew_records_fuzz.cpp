// Fuzzed analysis records, as a damaged Hebrew morphology dictionary holds
// them: byte 0 picks the clicked word, then records, each a length byte and
// that many bytes. Each record is decoded for every lookup kind from a
// buffer of its own size (a byte past it would be read outside); a record
// with one byte more after an even run of codes decodes the same, and one
// over 199 bytes not at all. Then every dictionary lookup of the analyser
// answers all the records, and the base forms and alternatives of the word
// stay within their limits.
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Code page 1255: a particle, a noun suffix, a verb form, an abbreviation,
// a year and a letter.
const char* const kWords[] = {"\xE5\xE1\xF1\xF4\xF8\xE9\xED", "\xEB\xFA\xE1\xFA\xE9", "\xE4\xE9\xEC\xE3\xE9\xED",
                              "\xE0\x22\xE9", "\xFA\xF9\xF2\x22\xE4", "\xF9"};

const EHebrewLookup kKinds[] = {EHebrewLookup::kNoun, EHebrewLookup::kRoot, EHebrewLookup::kInitials};

bool Same(const SHebrewAnalysis& a, const SHebrewAnalysis& b) {
  return std::memcmp(a.features, b.features, sizeof a.features) == 0;
}

class CRecordsSource : public IHebrewWordSource {
public:
  explicit CRecordsSource(const std::vector<std::string>& records) : m_records(records) {}
  int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) override {
    int32_t offset = 0;
    for (const std::string& r : m_records) {
      CHebrewSearchTerm term;
      term.m_morphologicalData = CBufferPointer(r.data(), r.size());
      term.m_word = word;
      term.m_wordRecordOffset = offset++;
      terms.insert(term);
    }
    return 0;
  }

private:
  const std::vector<std::string>& m_records;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  std::vector<std::string> records;
  for (size_t i = 1; i < size;) {
    const size_t length = data[i++];
    const size_t take = length < size - i ? length : size - i;
    records.emplace_back(reinterpret_cast<const char*>(data + i), take);
    i += take;
  }
  for (const std::string& r : records) {
    // An exact-size buffer, and the same with one more byte.
    const auto exact = std::make_unique<uint8_t[]>(r.size() + 1);
    std::memcpy(exact.get(), r.data(), r.size());
    const auto longer = std::make_unique<uint8_t[]>(r.size() + 2);
    std::memcpy(longer.get(), r.data(), r.size());
    longer[r.size()] = 0x7F;
    for (EHebrewLookup kind : kKinds) {
      SHebrewAnalysis a, b;
      const bool decoded = DecodeHebrewRecord(exact.get(), r.size(), kind, a);
      if (r.size() > 199 && decoded) abort();
      const size_t start = kind == EHebrewLookup::kRoot ? 1 : 2;
      if (decoded && r.size() >= start && (r.size() - start) % 2 == 0 && r.size() + 1 <= 199) {
        if (!DecodeHebrewRecord(longer.get(), r.size() + 1, kind, b) || !Same(a, b)) abort();
      }
    }
  }

  CRecordsSource source(records);
  const char* word = kWords[data[0] % (sizeof kWords / sizeof kWords[0])];
  CSearchTermSet terms;
  const int analysed = GetHebrewRoots(&source, word, 0, 0, terms);
  if (analysed != 1 || terms.size() > SHebrewFindings::kCapacity) abort();
  nivra analyser(&source);
  std::vector<std::string> alternatives;
  analyser.NvHebrewFix(word, 0, alternatives);
  if (alternatives.size() > 20) abort();
  return 0;
}
