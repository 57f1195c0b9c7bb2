// The Hebrew base forms and spelling alternatives of fuzzed words, against
// a small dictionary made by the converter from a hunspell word list: byte
// 0 asks for a stop after that many word checks (0: none), the rest is the
// code-page-1255 word. The base-form collection answers 0 or 1 and adds
// only terms; the alternatives are at most 20 distinct words of at most 59
// bytes, and a stop request ends the checks at once.
#include "engine/glossary/search/search_context.h"
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"
#include "tools/hebdict/hebrew_dictionary.h"
#include "tools/inflect/hunspell_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr char kAffixes[] =
    "SET UTF-8\n"
    "PFX a N 5\nPFX a 0 ב .\nPFX a 0 ה .\nPFX a 0 ו .\nPFX a 0 וב .\nPFX a 0 כש .\n"
    "PFX d N 2\nPFX d 0 ו .\nPFX d 0 ש .\n";
constexpr char kWords[] =
    "16\nספר/a\nספרים/a\nספרה/a\nאתמול/d\nכתב/a\nכתבתי/d\nכתבנו/d\nכתבו/d\nכותב/a\nלכתוב\n"
    "שמר\nשמרתי\nקם/d\nקמתי/d\nא\"י/a\nתשע\"ה\n";

// The converted dictionary's terms, each with its one record.
class CConvertedDictionary : public IHebrewWordSource {
public:
  CConvertedDictionary() {
    Inflect::SAffixFile affixes;
    std::vector<Inflect::SDictionaryEntry> entries;
    std::string error;
    if (!Inflect::ParseAffixFile(kAffixes, "he.aff", affixes, error) ||
        !Inflect::ParseDictionaryFile(kWords, "he.dic", affixes, entries, error)) {
      abort();
    }
    HebrewDict::SHebrewDictionary dictionary;
    HebrewDict::BuildHebrewDictionary(affixes, entries, dictionary);
    m_records = HebrewDict::TermRecords(dictionary);
    if (m_records.empty()) abort();
  }

  int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) override {
    std::string w(word);
    Collect(w, terms);
    if (!w.empty()) {
      w.back() = static_cast<char>(static_cast<uint8_t>(w.back()) == 0xEB   ? 0xEA
                                   : static_cast<uint8_t>(w.back()) == 0xEE ? 0xED
                                   : static_cast<uint8_t>(w.back()) == 0xF0 ? 0xEF
                                   : static_cast<uint8_t>(w.back()) == 0xF4 ? 0xF3
                                   : static_cast<uint8_t>(w.back()) == 0xF6 ? 0xF5
                                                                            : static_cast<uint8_t>(w.back()));
      if (w != word) Collect(w, terms);
    }
    return 0;
  }

private:
  void Collect(const std::string& w, CHebrewSearchTermSet& terms) const {
    const auto found = m_records.find(w);
    if (found == m_records.end()) return;
    CHebrewSearchTerm term;
    term.m_morphologicalData = CBufferPointer(found->second.data(), found->second.size());
    term.m_word.assign(found->first.data(), found->first.size());
    term.m_wordRecordOffset = static_cast<int32_t>(std::distance(m_records.begin(), found));
    terms.insert(term);
  }

  std::map<std::string, std::string> m_records;
};

// Asks the analyser to stop once it has checked a given number of words.
class CStopAfterChecks : public CSimpleTransContext {
public:
  explicit CStopAfterChecks(int limit) : m_limit(limit) {}
  bool IsTimeToStop() const override { return m_limit > 0 && m_analyser != nullptr && m_analyser->GetCheckCount() >= m_limit; }
  const nivra* m_analyser = nullptr;

private:
  int m_limit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;
  static CConvertedDictionary dictionary;
  const std::string word(reinterpret_cast<const char*>(data + 1), size - 1);

  CSearchTermSet terms;
  const int analysed = GetHebrewRoots(&dictionary, word.c_str(), 0, 0, terms);
  if (analysed != 0 && analysed != 1) abort();
  if (analysed == 0 && !terms.empty()) abort();

  const int limit = data[0];
  CStopAfterChecks context(limit);
  nivra analyser(&dictionary, &context);
  context.m_analyser = &analyser;
  std::vector<std::string> alternatives;
  analyser.NvHebrewFix(word, 0, alternatives);
  if (alternatives.size() > 20) abort();
  std::set<std::string> distinct;
  for (const std::string& a : alternatives) {
    if (a.empty() || a.size() > 59 || !distinct.insert(a).second) abort();
  }
  // The stop is polled before each check: one check may be under way.
  if (limit > 0 && analyser.GetCheckCount() > limit + 1) abort();
  return 0;
}
