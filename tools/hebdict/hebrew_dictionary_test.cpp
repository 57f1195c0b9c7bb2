#include "tools/hebdict/hebrew_dictionary.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/corrections_glue.h"
#include "engine/linguistics/morphology/hebrew/hebrew_feature_codes.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"
#include "engine/linguistics/morphology/hebrew/hebrew_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using HebrewTesting::Cp1255;

// Two prefix flags as the Hebrew word list has them: a the article, bet and
// vav; d vav alone.
constexpr char kAffixes[] =
    "SET UTF-8\n"
    "PFX a N 4\n"
    "PFX a 0 ב .\n"
    "PFX a 0 ה .\n"
    "PFX a 0 ו .\n"
    "PFX a 0 וב .\n"
    "PFX d N 1\n"
    "PFX d 0 ו .\n"
    "PFX l N 1\n"
    "PFX l 0 ל .\n";

constexpr char kWords[] =
    "16\n"
    "ספר/a\n"
    "ספרים/a\n"
    "אתמול/d\n"
    "כתב/a\n"
    "כתבתי/d\n"
    "כתבנו/d\n"
    "כתבו/d\n"
    "לכתוב\n"
    "התלבש/l\n"
    "התלבשתי\n"
    "התלבשנו\n"
    "שמר\n"
    "שמרתי\n"
    "ספרж\n"
    "ספר/d\n"
    "מלה/a\n";

// The converted dictionary as the analyser's word source: one record a
// term, as a compiled glossary gives one a word record.
class CConvertedSource : public IHebrewWordSource {
public:
  explicit CConvertedSource(const HebrewDict::SHebrewDictionary& d) : m_records(HebrewDict::TermRecords(d)) {}
  int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) override {
    std::string w(word);
    Collect(w, terms);
    const auto last = w.empty() ? 0 : static_cast<uint8_t>(w.back());
    if (last == 0xEB || last == 0xEE || last == 0xF0 || last == 0xF4 || last == 0xF6) {
      w.back() = static_cast<char>(last - 1);
      Collect(w, terms);
    }
    return 0;
  }

private:
  void Collect(const std::string& w, CHebrewSearchTermSet& terms) {
    const auto it = m_records.find(w);
    if (it == m_records.end()) return;
    CHebrewSearchTerm term;
    term.m_morphologicalData = CBufferPointer(it->second.data(), it->second.size());
    term.m_word.assign(w.data(), w.size());
    term.m_wordRecordOffset = static_cast<int32_t>(std::distance(m_records.begin(), it));
    terms.insert(term);
  }
  std::map<std::string, std::string> m_records;
};

class HebrewDictionary : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Inflect::ParseAffixFile(kAffixes, "t.aff", affixes, error)) << error;
    ASSERT_TRUE(Inflect::ParseDictionaryFile(kWords, "t.dic", affixes, entries, error)) << error;
    HebrewDict::BuildHebrewDictionary(affixes, entries, dictionary,
                                      [&](const char* step, size_t done, size_t total) {
                                        steps.insert(step);
                                        EXPECT_LE(done, total);
                                      });
  }

  std::set<std::string> BaseForms(const std::string& word) {
    CConvertedSource source(dictionary);
    CSearchTermSet terms;
    GetHebrewRoots(&source, Cp1255(word).c_str(), 0, 0, terms);
    std::set<std::string> out;
    for (const CSearchTerm& term : terms) out.insert(Utf8FromWide(std::wstring_view(term.m_text.data(), term.m_text.size())));
    return out;
  }

  std::vector<uint16_t> Codes(const std::string& word) {
    const auto it = dictionary.forms.find(Cp1255(word));
    return it == dictionary.forms.end() ? std::vector<uint16_t>{} : it->second;
  }

  Inflect::SAffixFile affixes;
  std::vector<Inflect::SDictionaryEntry> entries;
  HebrewDict::SHebrewDictionary dictionary;
  std::set<std::string> steps;
};

TEST_F(HebrewDictionary, ParticlesTheFlagsDoNotAddAreRestricted) {
  const Inflect::Flag a = 'a', d = 'd';
  // Flag a adds bet, he and vav: kaf, lamed, mem and shin are restricted.
  EXPECT_EQ(HebrewDict::ParticleRestrictions(affixes, {a}), 0x02u | 0x04u | 0x08u | 0x40u);
  EXPECT_EQ(HebrewDict::ParticleRestrictions(affixes, {d}), 0x7Fu & ~0x20u);
  EXPECT_EQ(HebrewDict::ParticleRestrictions(affixes, {}), 0x7Fu);
  // Restriction codes are 32 + bit; every form is found as it stands (95).
  const std::vector<uint16_t> bare = Codes("שמר");
  for (uint16_t code : {32, 33, 34, 35, 36, 37, 38, 95}) {
    EXPECT_TRUE(std::count(bare.begin(), bare.end(), code)) << code;
  }
  // A homonym with another flag allows what either allows: ספר/a and ספר/d.
  const std::vector<uint16_t> book = Codes("ספר");
  EXPECT_FALSE(std::count(book.begin(), book.end(), 32));  // bet allowed
  EXPECT_TRUE(std::count(book.begin(), book.end(), 33));   // kaf restricted
}

TEST_F(HebrewDictionary, CountsWhatItReadAndLeftOut) {
  EXPECT_EQ(dictionary.entries, 16u);
  EXPECT_EQ(dictionary.unconvertible, 1u);  // the Cyrillic letter
  EXPECT_EQ(dictionary.forms.size(), 14u);
  EXPECT_EQ(steps, (std::set<std::string>{"reading forms", "noun suffixes", "verb roots"}));
}

// The dictionary answers the analyser: a suffixed form finds its stem, the
// particles a flag allows are split off and no others, and a verb form finds
// its root.
TEST_F(HebrewDictionary, TheAnalyserFindsBaseFormsThroughIt) {
  const struct {
    const char* word;
    std::set<std::string> bases;
  } cases[] = {
      {"ספרים", {"ספר", "ספרים"}},
      {"בספרים", {"ספר", "ספרים"}},
      {"הספרים", {"ספר", "ספרים"}},
      {"וספר", {"ספר"}},
      {"לספר", {}},           // lamed restricted
      {"ואתמול", {"אתמול"}},  // flag d: vav only
      {"באתמול", {}},
      {"כתבתי", {"כתב", "כתבתי"}},
      {"כתבנו", {"כתב", "כתבנו"}},
      {"לכתוב", {"כתב", "לכתוב"}},  // one infinitive a root is enough for its code
      // An infinitive that the lamed particle makes of a form; תלש is the
      // root another pattern reads in the same letters.
      {"להתלבש", {"התלבש", "לבש", "תלש"}},
      {"שמרתי", {"שמרתי"}},  // two forms make no root
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseForms(c.word), c.bases) << c.word;
  }
}

TEST_F(HebrewDictionary, RootRecordsCarryThePatternsCodes) {
  const auto it = dictionary.roots.find(Cp1255("כתב"));
  ASSERT_NE(it, dictionary.roots.end());
  EXPECT_TRUE(std::count(it->second.begin(), it->second.end(), HebrewFeatureCodes::kKalPast));
  EXPECT_EQ(dictionary.roots.count(Cp1255("שמר")), 0u);
  // Records as the analyser decodes them.
  SHebrewAnalysis analysis;
  const std::string root = HebrewDict::RootRecord(it->second);
  ASSERT_TRUE(DecodeHebrewRecord(reinterpret_cast<const uint8_t*>(root.data()), root.size(), EHebrewLookup::kRoot,
                                 analysis));
  EXPECT_NE(analysis.features[0] & (1u << HebrewFeatureCodes::kKalPast), 0u);
  EXPECT_FALSE(DecodeHebrewRecord(reinterpret_cast<const uint8_t*>(root.data()), root.size(), EHebrewLookup::kNoun,
                                  analysis));
  const std::string form = HebrewDict::FormRecord({95, 36});
  EXPECT_EQ(form, std::string("\x01\x00\x5F\x00\x24\x00", 6));
}

// A form that is also a root has one record that both lookups read, each
// seeing its own codes only.
TEST(HebrewDictionaryRecords, ACombinedRecordReadsBothWays) {
  for (const std::vector<uint16_t>& rootCodes : std::vector<std::vector<uint16_t>>{{1, 9}, {0, 29, 105}, {}}) {
    const std::vector<uint16_t> formCodes = {33, 35, 75, 95};
    const std::string record = HebrewDict::CombinedRecord(formCodes, rootCodes);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    SHebrewAnalysis noun, root;
    ASSERT_TRUE(DecodeHebrewRecord(bytes, record.size(), EHebrewLookup::kNoun, noun));
    ASSERT_TRUE(DecodeHebrewRecord(bytes, record.size(), EHebrewLookup::kRoot, root));
    EXPECT_EQ(noun.features[0], 0u);
    EXPECT_EQ(noun.features[1], (1u << 1) | (1u << 3));
    EXPECT_EQ(noun.features[2], (1u << 11) | (1u << 31));
    uint32_t expected[4] = {0, 0, 0, 0};
    for (uint16_t code : rootCodes) expected[code / 32] |= 1u << (code % 32);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(root.features[w], expected[w]) << w;
  }
}

}  // namespace
