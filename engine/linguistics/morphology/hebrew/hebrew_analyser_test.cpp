#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/hebrew/hebrew_feature_codes.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"
#include "engine/linguistics/morphology/hebrew/hebrew_tables.h"
#include "engine/linguistics/morphology/hebrew/hebrew_test_support.h"
#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

using namespace HebrewTesting;

namespace {

// A code the R test of the suffix yod mem accepts (bit 11 of feature
// word 3).
constexpr int kPluralYodMem = 75;

std::vector<std::string> BaseForms(CMemoryHebrewDictionary& dictionary, const std::string& word) {
  CSearchTermSet terms;
  GetHebrewRoots(&dictionary, Cp1255(word).c_str(), 0, 0, terms);
  std::vector<std::string> out;
  for (const CSearchTerm& term : terms) {
    out.push_back(Utf8FromWide(std::wstring_view(term.m_text.data(), term.m_text.size())));
  }
  return out;
}

TEST(HebrewLetters, TypographicMarksNeverReadAsLetters) {
  // Code page 1255 quotes and the en dash lie in the range the letter form
  // uses for letters; they become the plain marks, other such bytes spaces.
  EXPECT_EQ(ToAnalyserLetters("\xE0\x94"), std::string("\x80\""));
  EXPECT_EQ(ToAnalyserLetters("\xE0\x93\xE1"), std::string("\x80\"\x81"));
  EXPECT_EQ(ToAnalyserLetters("\xE0\x96\xE1"), std::string("\x80-\x81"));
  EXPECT_EQ(ToAnalyserLetters("\xE0\xD4\xE1\xD3"), std::string("\x80\"\x81'"));
  EXPECT_EQ(ToAnalyserLetters("\xE0\x85"), std::string("\x80 "));
  EXPECT_EQ(FromAnalyserLetters(ToAnalyserLetters("\xE0\xFA-ab")), "\xE0\xFA-ab");
  EXPECT_EQ(nivra::char_to_num(0x8A), 22);
  EXPECT_EQ(nivra::char_to_num('/'), 31);
  EXPECT_EQ(nivra::char_to_num('a'), 0);
}

TEST(HebrewRecords, DecodesWithinTheirBounds) {
  struct SCase {
    const char* what;
    std::string record;
    EHebrewLookup type;
    bool kept;
    uint32_t features[4];
  };
  std::string longest = Record(1, {});
  longest.resize(199, '\0');
  std::string tooLong = longest + '\0';
  const SCase cases[] = {
      {"codes of the four words", Record(1, {0, 33, 66, 127}), EHebrewLookup::kNoun, true, {1, 2, 4, 0x80000000u}},
      {"a high code in word 2's low bits", Record(1, {0x85}), EHebrewLookup::kNoun, true, {0, 5, 0, 0}},
      {"codes above 255 carry nothing", Record(1, {256, 300}), EHebrewLookup::kNoun, true, {0, 0, 0, 0}},
      {"an odd last byte is ignored", Record(1, {3}) + "\x01", EHebrewLookup::kNoun, true, {8, 0, 0, 0}},
      {"a root record for nouns", Record(0, {1}), EHebrewLookup::kNoun, false, {}},
      {"a form record for roots", Record(1, {1}), EHebrewLookup::kRoot, false, {}},
      {"a root record", Record(0, {1}), EHebrewLookup::kRoot, true, {2, 0, 0, 0}},
      {"199 bytes", longest, EHebrewLookup::kInitials, true, {1, 0, 0, 0}},
      {"200 bytes", tooLong, EHebrewLookup::kInitials, false, {}},
      {"empty", "", EHebrewLookup::kNoun, false, {}},
  };
  for (const SCase& c : cases) {
    SHebrewAnalysis a;
    const bool kept =
        DecodeHebrewRecord(reinterpret_cast<const uint8_t*>(c.record.data()), c.record.size(), c.type, a);
    EXPECT_EQ(kept, c.kept) << c.what;
    if (kept) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.features[i], c.features[i]) << c.what << " word " << i + 1;
      }
    }
  }
}

TEST(HebrewPrefixes, SplitsParticles) {
  struct SCase {
    const char* word;
    int count;
    std::vector<int> legal;
    std::vector<int> masks;
  };
  const SCase cases[] = {
      {"וובל", 1, {1, 1}, {31, 31}},                 // a vav is no particle after the first
      {"לכשיבוא", 3, {1, 1, 0, 1}, {31, 2, 0, 4}},   // lamed kaf shin: no split after lamed kaf
      {"ולכשהוא", 5, {1, 1, 1, 0, 1, 1}, {31, 31, 2, 0, 4, 0}},
      {"מלכתוב", 1, {1, 1}, {31, 16}},               // mem lamed: the lamed stays
      {"ספר", 0, {1}, {31}},
  };
  for (const SCase& c : cases) {
    const SHebrewSplits s = nivra::FindPrefixes(Letters(c.word));
    EXPECT_EQ(s.count, c.count) << c.word;
    for (size_t i = 0; i < c.legal.size(); ++i) {
      EXPECT_EQ(s.nounLegal[i], c.legal[i]) << c.word << " split " << i;
      EXPECT_EQ(s.verbMask[i], c.masks[i]) << c.word << " split " << i;
    }
  }
}

TEST(HebrewPrefixes, RestrictionsAndTheArticle) {
  SHebrewAnalysis noBet;
  noBet.features[1] = 0x01;
  const std::string word = Letters("ובספר");
  EXPECT_TRUE(nivra::is_prefix_legal(noBet, word, 0, 100));
  EXPECT_FALSE(nivra::is_prefix_legal(noBet, Letters("בספר"), 1, 100));
  EXPECT_FALSE(nivra::is_prefix_legal(noBet, word, 2, 100));
  EXPECT_TRUE(nivra::is_prefix_legal(noBet, Letters("לספר"), 1, 100));
  // After the article only its sixteen suffix codes, with a matching bit.
  SHebrewAnalysis plain;
  plain.features[2] = 0x80000000u;
  EXPECT_TRUE(nivra::is_prefix_legal(plain, Letters("הספר"), 1, 100));
  EXPECT_FALSE(nivra::is_prefix_legal(plain, Letters("הספרו"), 1, 8));
  SHebrewAnalysis plural;
  plural.features[2] = 0x00000800u;
  EXPECT_TRUE(nivra::is_prefix_legal(plural, Letters("הספרים"), 1, 39));
  EXPECT_FALSE(nivra::is_prefix_legal(plain, Letters("הספרים"), 1, 39));
}

TEST(HebrewPrefixes, TensePatterns) {
  using P = HebrewPrefixCandidates;
  EXPECT_EQ(nivra::findpref(Letters("התצלם")), (P{{6, 1}, {53, 0}}));  // tav then tsadi: no reflexive
  EXPECT_EQ(nivra::findpref(Letters("הצטלם")), (P{{1, 2}, {6, 1}, {53, 0}}));
  EXPECT_EQ(nivra::findpref(Letters("התכתב")), (P{{0, 2}, {6, 1}, {53, 0}}));
  EXPECT_EQ(nivra::findpref(Letters("נתקבל")), (P{{43, 2}, {0, 2}, {50, 1}, {53, 0}}));
  EXPECT_EQ(nivra::findpref(Letters("כותב")), (P{{51, 1}, {53, 0}}));
  EXPECT_EQ(nivra::findpref(Letters("ס")), (P{{53, 0}}));
}

TEST(HebrewVerbs, SuffixClassesAndRoots) {
  uint32_t s[7];
  nivra::PoalFindSuffix(Letters("כתבתי"), s);
  EXPECT_EQ(s[0], 0u);  // a word ending in yod has no empty subject suffix
  EXPECT_NE(s[2] & 0x40u, 0u);
  nivra::PoalFindSuffix(Letters("כתב"), s);
  EXPECT_EQ(s[0], 0x4000u);
  uint32_t o[7];
  nivra::PoalFindYozeSuffix(Letters("כתב"), o);
  EXPECT_EQ(o[0], 0u);
  // Root masks naming letters past a short word take nothing.
  EXPECT_EQ(nivra::extroot(Letters("כתב"), 0xFF), Letters("כתב"));
  EXPECT_EQ(nivra::extroot(Letters("אבגדהוזחט"), 0x181), Letters("אח"));
  EXPECT_EQ(nivra::extroot("", 0x7), "");
}

class HebrewDictionary : public ::testing::Test {
protected:
  void SetUp() override {
    d.Add("ספר", "ספר", Record(1, {kNoSuffix, kPluralYodMem}));
    d.Add("ספר", "ספר", Record(0, {HebrewFeatureCodes::kKalPast}));
    d.Add("כתב", "כתב", Record(0, {HebrewFeatureCodes::kKalFuture, HebrewFeatureCodes::kKalPast}));
    d.Add("ילד", "ילד", Record(1, {kNoSuffix}));
    d.Add("וו", "וו", Record(1, {kNoSuffix}));
    d.Add("ווו", "ווו", Record(1, {kNoSuffix}));
    d.Add("ספרה", "ספרה", Record(1, {kNoSuffix}));
  }
  CMemoryHebrewDictionary d;
};

TEST_F(HebrewDictionary, NounsThroughParticlesAndSuffixes) {
  EXPECT_EQ(BaseForms(d, "בספרים"), std::vector<std::string>{"ספר"});
  EXPECT_EQ(BaseForms(d, "וספר"), std::vector<std::string>{"ספר"});
  EXPECT_EQ(BaseForms(d, "ספרון"), std::vector<std::string>{});
  // A verb root found through a tense prefix and a subject suffix.
  EXPECT_EQ(BaseForms(d, "יכתבו"), std::vector<std::string>{"כתב"});
  // Found through two patterns, the root is one result.
  nivra a(&d);
  SHebrewFindings findings;
  const std::string w = Letters("כתב");
  a.poal(true, w, nivra::FindPrefixes(w), &findings);
  EXPECT_EQ(findings.entries.size(), 1u);
}

// Verb forms of the stems, root kinds and spellings the conjugation
// patterns tell apart: each form finds its root (with its base form) when
// the root carries the feature of that group, and nothing when it carries
// only an unrelated one.
TEST(HebrewVerbPatterns, FormsFindTheirRoots) {
  using namespace HebrewFeatureCodes;
  struct SCase {
    const char* form;
    const char* root;  // the letters the pattern takes
    int feature;
  };
  const SCase cases[] = {
      {"התגלגלתי", "גלגל", kHitpaelPast},       // four-letter root
      {"התייחסו", "יחס", kHitpaelPast},         // doubled yod
      {"השתנתה", "שנ", kFinalHeHitpael},        // the sibilant before the tav
      {"הצטיידנו", "ציד", kHiptaelPast},
      {"הוקמה", "קמ", kHollowHifil},            // causative passive, hollow root
      {"הורדתי", "ורד", kHufalPast},
      {"הקימו", "קמ", kHollowHifil},            // imperative plural
      {"מתגלגלת", "גלגל", kHitpaelPresent},
      {"משתנים", "שנ", kFinalHeHitpael},
      {"מתרגמים", "תרגמ", kPielPresent},
      {"מתורגם", "תרגמ", kPualPresent},
      {"להשתנות", "שנ", kFinalHeHitpael},
      {"להתגלגל", "גלגל", kHitpaelInfinitive},
      {"להיוולד", "ולד", kNifalInfinitive},
      {"תשתנו", "שנ", kFinalHeHitpael},
      {"יירשו", "ירש", kKalFuture},             // first root letter yod
      {"יוודע", "ודע", kHufalFuture},
      {"ייוולד", "ולד", kNifalFuture},
      {"תלמד", "למד", kKalFuture},              // future written without vav
      {"נתרגם", "תרגמ", kPielFuture},
      {"תרגמתי", "תרגמ", kPielPast},
      {"תורגמו", "תרגמ", kPualPast},
      {"כתוב", "כתב", kKalPresent},             // also the imperative
      {"דבר", "דבר", kPielInfinitive},
  };
  for (const SCase& c : cases) {
    CMemoryHebrewDictionary found;
    found.Add(c.root, c.root, Record(0, {c.feature}));
    EXPECT_EQ(BaseForms(found, c.form), std::vector<std::string>{c.root}) << c.form;
    CMemoryHebrewDictionary other;
    other.Add(c.root, c.root, Record(0, {kHollowHifilShort}));
    EXPECT_EQ(BaseForms(other, c.form), std::vector<std::string>{}) << c.form;
  }
}

// The weaker root kinds and rarer spellings: each form reaches a root of
// the feature given through the conjugation patterns given and no others
// (two where the letters also read as a form with an object), and its root
// is found.
TEST(HebrewVerbPatterns, WeakRootsAndRareSpellingsHaveTheirOwnRows) {
  using namespace HebrewFeatureCodes;
  struct SCase {
    const char* form;
    int split;         // particle letters before the verb
    const char* root;  // the letters the pattern takes
    int feature;
    std::vector<int> rows;
  };
  const SCase cases[] = {
      {"התגוננתי", 0, "גננ", kHitpaelHollow, {12}},  // doubled root with a vav
      {"התאמתי", 0, "אמת", kMergedLast, {14}},       // tav merged with the suffix
      {"התגלינה", 0, "גל", kFinalHeHitpael, {15}},   // imperative, feminine plural
      {"השתוללתי", 0, "שלל", kHitpaelHollow, {28}},
      {"הצטיינתי", 0, "צנ", kHitpaelHollow, {30}},
      {"היבנינה", 0, "בנ", kFinalHeNifal, {41}},
      {"היטהרתי", 0, "טהר", kTavAssimilated, {43}},  // the reflexive tav assimilated
      {"הידרדרו", 0, "דרדר", kTavAssimilated, {45}},
      {"הפילה", 0, "פל", kFirstNun, {77, 79}},  // first root letter nun
      {"הפלתי", 0, "פל", kFirstNun, {78}},
      {"הפילם", 0, "פל", kFirstNun, {79}},  // with an object
      {"השבתי", 0, "שבת", kMergedLast, {84}},
      {"הלבשתיו", 0, "לבש", kHifilPast, {87}},  // a subject suffix, then an object
      {"מורידם", 0, "ורד", kHifilPresent, {105, 122}},
      {"מסובבים", 0, "סבב", kPolel, {108}},
      {"מפילים", 0, "פל", kFirstNun, {120}},
      {"מכניסם", 0, "כנס", kHifilPresent, {122}},
      {"להצטיין", 0, "צנ", kHitpaelHollow, {136}},
      {"להיטהר", 0, "טהר", kTavAssimilated, {145}},
      {"להפיל", 0, "פל", kFirstNun, {151}},
      {"להלבישו", 0, "לבש", kHifilInfinitive, {152}},
      {"לשבת", 0, "שב", kKalInfinitive, {164}},  // first root letter yod
      {"איולד", 0, "ולד", kNifalFuture, {182}},
      {"אסובב", 0, "סבב", kPolel, {193}},
      {"תשתוללי", 0, "שלל", kHitpaelHollow, {220}},
      {"תיטהרי", 0, "טהר", kTavAssimilated, {228}},
      {"תלכי", 0, "לכ", kFirstYodFuture, {269}},
      {"ייטהרו", 0, "טהר", kTavAssimilated, {290}},
      {"נכונים", 0, "כנ", kHollowPast, {360}},
      {"סובבתי", 0, "סבב", kPolel, {388}},
      {"בשובו", 1, "שב", kHollowFuture, {390}},  // infinitive after bet
      {"גילם", 0, "גל", kFinalHePiel, {399}},
      {"שבי", 0, "שב", kKalImperative, {423}},
      {"כתבתיו", 0, "כתב", kKalPast, {424}},
      {"קנינה", 0, "קנ", kFinalHePresent, {426}},
      {"בשבת", 1, "שב", kKalInfinitive, {427}},
      {"כשמוע", 1, "שמע", kKalInfinitive, {428}},
      {"בשבתו", 1, "שב", kKalInfinitive, {430}},
      {"מיטהרים", 0, "טהר", kTavAssimilated, {437}},
  };
  for (const SCase& c : cases) {
    const uint32_t bit = 1u << (c.feature % 32);
    std::vector<int> rows;
    std::string word = Letters(c.form);
    word.back() = static_cast<char>(nivra::to_ragil(static_cast<uint8_t>(word.back())));
    const auto verbClasses = static_cast<uint32_t>(nivra::FindPrefixes(word).verbMask[c.split]);
    for (const SHebrewVerbPattern& p : nivra::VerbPatterns(word.substr(static_cast<size_t>(c.split)))) {
      const HebrewTables::SConjugation& row = HebrewTables::kConjugations[p.row];
      if (p.root == Letters(c.root) && (row.features[c.feature / 32] & bit) != 0 &&
          (row.verbClass & verbClasses) != 0) {
        rows.push_back(p.row);
      }
    }
    EXPECT_EQ(rows, c.rows) << c.form;
    CMemoryHebrewDictionary found;
    found.Add(c.root, c.root, Record(0, {c.feature}));
    EXPECT_EQ(BaseForms(found, c.form), std::vector<std::string>{c.root}) << c.form;
  }
}

TEST_F(HebrewDictionary, Refusals) {
  CSearchTermSet terms;
  const std::string eighty(80, '\xE0');
  EXPECT_EQ(GetHebrewRoots(&d, eighty.c_str(), 0, 0, terms), 1);
  EXPECT_EQ(GetHebrewRoots(&d, (eighty + "\xE0").c_str(), 0, 0, terms), 0);
  EXPECT_EQ(GetHebrewRoots(&d, Cp1255("ספר-ילד").c_str(), 0, 0, terms), 0);
  EXPECT_EQ(GetHebrewRoots(&d, Cp1255("ספר ילד").c_str(), 0, 0, terms), 0);
  EXPECT_EQ(GetHebrewRoots(&d, "", 0, 0, terms), 0);
  EXPECT_TRUE(terms.empty());
  // A stem of 50 letters is not analysed, nor a verb form of 51.
  const std::string fifty = Letters(std::string("ב")) + std::string(49, '\x80');
  nivra a(&d);
  EXPECT_FALSE(a.shem(false, fifty + "\x89\x8E", SHebrewSplits(), nullptr));
  EXPECT_FALSE(a.isverb(false, std::string(51, '\x80'), 31, nullptr));
}

TEST_F(HebrewDictionary, CollectingStopsAtTwentyOneFindings) {
  CMemoryHebrewDictionary many;
  for (int i = 0; i < 30; ++i) {
    many.Add("גדול", std::string("גדול") + std::string(static_cast<size_t>(i % 5 + 1), 'x') + std::to_string(i),
             Record(1, {kNoSuffix}));
  }
  nivra a(&many);
  SHebrewFindings findings;
  const std::string w = Letters("גדול");
  a.shem(true, w, nivra::FindPrefixes(w), &findings);
  EXPECT_EQ(findings.entries.size(), SHebrewFindings::kCapacity);
  EXPECT_EQ(findings.dropped, 9);
}

TEST_F(HebrewDictionary, WordCheck) {
  nivra a(&d);
  struct SCase {
    std::string word;
    bool valid;
  };
  const std::string longName = Letters("ספר") + std::string(26, '\x80');
  const SCase cases[] = {
      {Letters("ספר"), true},
      {Letters("בספרים"), true},
      {Letters("י\"ב"), true},                  // a number
      {Letters("י\"ה"), false},                 // not a number; the dictionary lacks it
      {Letters("תשמ\"ה"), true},                // a year
      {Letters("ספר") + "/" + Letters("ה"), true},  // the word with he appended is a form
      {Letters("ילד") + "/" + Letters("ה"), false},
      {Letters("ילדמ"), false},                 // a regular mem at the end
      {Letters("ס פ ר"), true},                 // spaced out
      {Letters("ס  פר"), false},
      {Letters("ווו"), false},                  // three vavs
      {std::string(29, '\x80'), false},
      {longName.substr(0, 29), false},
      {Letters("ספר") + std::string(27, ' '), false},  // 30 bytes
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(a.check_word(c.word) == 0, c.valid) << FromAnalyserLetters(c.word);
  }
}

TEST(HebrewMorphologyService, VariantsAroundQuotesAndApostrophes) {
  CGlossarySearch plain;
  CHebrewMorphology morphology;
  struct SCase {
    std::wstring word;
    std::vector<std::pair<std::wstring, int>> terms;  // text and to
  };
  const SCase cases[] = {
      {L"\u05D0'", {}},
      {L"\u05D0\"\u05D1\u05D2", {{L"\u05D0\u05D1\u05D2", 9}}},
      {L"\u05D0\u05D1\u05D2'", {{L"\u05D0\u05D1\u05D2.", 8}}},
      {L"\u05D0'\u05D1\u05D2", {{L"\u05D0\"\u05D1\u05D2", 9}, {L"\u05D0\u05D1\u05D2", 9}}},
  };
  for (const SCase& c : cases) {
    CSearchTermSet terms;
    morphology.ApplyLinguisticCleanup(TVO::BaseString<wchar_t>(c.word.c_str()), 0, 9, &terms, plain);
    ASSERT_EQ(terms.size(), c.terms.size()) << Utf8FromWide(c.word);
    for (const auto& [text, to] : c.terms) {
      const auto found = terms.find(CSearchTerm(kHebrewTermOrigin, TVO::BaseString<wchar_t>(text.c_str()), 0, to, 0));
      ASSERT_NE(found, terms.end()) << Utf8FromWide(text);
      EXPECT_EQ(found->m_to, to);
    }
  }
  // Without the dictionary flag, no base forms: only the cleaned word.
  TVO::BaseString<wchar_t> word(L"\u05D1\u05E1\u05E4\u05E8\u05D9\u05DD");
  int32_t click = 0;
  CSearchTermSet terms;
  plain.GlossaryTypeFlags = 0;
  EXPECT_EQ(morphology.ChangeToBaseForm(word, click, 0, 5, &plain, &terms), 0);
  EXPECT_EQ(terms.size(), 1u);
}

}  // namespace
