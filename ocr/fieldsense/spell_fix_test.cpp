/*
 * Checks the spell fixer at two levels: the word functions against small dictionaries built in
 * memory, and SpellChk against a line of character nodes whose text and boxes are read back
 * afterwards. The fixture builds a fresh dictionary, node list and empty line for each of its
 * tests; a line test fills that line, runs the fixer once and walks the children again. The
 * dictionary tests stand apart from the fixture because they need damaged, absent or full-size
 * word files.
 */
#include "ocr/fieldsense/spell_fix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fieldsense {
namespace {

using pixeltools::_MYRECT;

// A word dictionary image in the recognizers' layout: 32 header words, the
// word area at 128, the words of each length in the Greek build's folded
// order.
std::vector<uint8_t> WordImage(std::vector<std::string> words) {
  // Sorting goes through the same fold that the dictionary check uses, since words ordered by raw
  // bytes could be refused as unsorted once upper case or Greek letters are among them.
  uint8_t fold[256];
  MakeFoldBytes(EWordFold::kGreek, fold);
  auto folded = [&](const std::string& w) {
    std::string f = w;
    for (char& c : f) c = static_cast<char>(fold[static_cast<uint8_t>(c)]);
    return f;
  };
  std::sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : folded(a) < folded(b);
  });
  std::vector<uint8_t> image(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, 128);
  std::string area;
  // Each header word from 2 on holds where the words of that length begin, counted from the start
  // of the word area, and the next header word ends them. The loop runs to 31 so that length 30
  // gets its end too. With the fixture's words, "in" starts at 0, the four three-letter words at
  // 2, the two four-letter words at 14, and lengths 5 and 6 both at 22, which leaves length 5
  // empty.
  for (size_t length = 2; length <= 31; ++length) {
    put(4 * length, static_cast<uint32_t>(area.size()));
    for (const std::string& w : words) {
      if (w.size() == length) area += w;
    }
  }
  image.insert(image.end(), area.begin(), area.end());
  return image;
}

class SpellFix : public ::testing::Test {
 protected:
  void SetUp() override {
    // The buffer is a member because the image is set over its bytes, so it has to last as long as
    // the searches do.
    bytes_ = WordImage({"cat", "box", "modern", "classify", "the", "in", "run", "make", "city"});
    ASSERT_TRUE(OpenSpellChkDict(bytes_.data(), static_cast<uint32_t>(bytes_.size()), &image_));
    dict_ = &image_;
    list_.Constructor(200, 100);
    group_ = list_.RequestGroup(nullptr, nullptr, _MYRECT{0, 40, 2000, 0, 0});
    line_ = list_.RequestLine(group_, nullptr, nullptr, _MYRECT{0, 30, 2000, 0, 0});
  }
  void TearDown() override { list_.Destructor(); }

  // One node per character, 10 columns wide and 2 apart; a space character
  // becomes a space node.
  void Line(const char* text) {
    int16_t x = 0;
    pixeltools::_BNODE* last = nullptr;
    for (const char* p = text; *p != 0; ++p, x = static_cast<int16_t>(x + 12)) {
      last = list_.RequestCharacter(line_, last, nullptr, _MYRECT{x, 20, static_cast<int16_t>(x + 9), 0, 7});
      if (*p == ' ') {
        last->type = pixeltools::BLOCK_SPACE;
        continue;
      }
      // The second candidate and the fixed score and aux values are there to be compared later: a
      // fix replaces the first code only, and a split copies score and aux to the new node.
      last->wCandNum = 2;
      last->wCandCode[0] = static_cast<uint8_t>(*p);
      last->wCandCode[1] = '?';
      last->wCandScore[0] = 300;
      last->wCandAux[0] = 4;
    }
  }
  std::string Text() const {
    std::string s;
    for (const pixeltools::_BNODE* n = line_->child; n != nullptr; n = n->next) {
      s.push_back(n->type == pixeltools::BLOCK_SPACE ? ' ' : static_cast<char>(n->wCandCode[0]));
    }
    return s;
  }
  // Spaces count as nodes, so in "the NS" the N is node 4. Past the end the answer is null.
  pixeltools::_BNODE* Node(int index) const {
    pixeltools::_BNODE* n = line_->child;
    for (int i = 0; i < index && n != nullptr; ++i) n = n->next;
    return n;
  }

  std::vector<uint8_t> bytes_;
  SWordImage image_;
  SpellDictionary dict_ = nullptr;
  pixeltools::_BLIST list_{};
  pixeltools::_BNODE* group_ = nullptr;
  pixeltools::_BNODE* line_ = nullptr;
};

TEST_F(SpellFix, StrMatchAnswersAndBestCandidate) {
  struct SCase {
    const char* word;
    int32_t result;
    const char* best;  // null: no candidate looked at
  } const cases[] = {
      {"modern", 0, "modern"},
      {"MODERN", 0, "MODERN"},      // the dictionary folds case
      {"cats", 0, "cats"},          // a regular plural
      {"cities", 0, "cities"},      // -ies from -y
      {"running", 0, "running"},    // a doubled letter before -ing
      {"making", 0, "making"},      // -ing for a final e
      {"rnodern", 1, "modern"},     // rn read for m
      {"NS", 1, "A/S"},             // the special cases
      {"HN", 1, "FIN"},
      {"boxcs", 2, "boxes"},        // e read as c before s
      {"classihes", 2, "classifies"},  // fi read as h
      {"qqqq", -1, nullptr},
  };
  // For result 0 the best candidate is the word as given, not the dictionary's spelling, which is
  // why "MODERN" comes back in capitals. "boxcs" gets 2 although its repair is certain, because a
  // repaired ending is inserted at distance 3.
  for (const SCase& c : cases) {
    StrCandType candidates[kMaxSpellCandidates];
    int32_t count = 0;
    EXPECT_EQ(StrMatch(c.word, candidates, count, dict_), c.result) << c.word;
    if (c.best != nullptr && count > 0) {
      EXPECT_STREQ(candidates[0].text, c.best) << c.word;
    } else {
      EXPECT_TRUE(c.best == nullptr) << c.word << ": no candidate";
    }
  }
  StrCandType candidates[kMaxSpellCandidates];
  int32_t count = 0;
  EXPECT_EQ(StrMatch("modern", candidates, count, nullptr), -1);
  EXPECT_EQ(StrMatch(std::string(31, 'a').c_str(), candidates, count, dict_), -1);
}

TEST_F(SpellFix, PrototypeSearchKeepsEachStemTriedWithItsRuleCode) {
  struct SCase {
    const char* word;
    int32_t result;
    std::vector<std::pair<std::string, int32_t>> stems;  // stem, mask x 65536 + rule
  } const cases[] = {
      {"dogies", 0, {{"dogie", 5 << 16 | 1}, {"dogi", 5 << 16 | 2}, {"dogy", 5 << 16 | 3}}},
      {"boxes", 1, {{"boxe", 5 << 16 | 1}}},  // "box" found: no further stem
      {"happier", 0, {{"happie", 2 << 16 | 7}, {"happi", 2 << 16 | 8}, {"happy", 2 << 16 | 9}}},
      {"sunniest", 0, {{"sunnie", 2 << 16 | 10}, {"sunni", 2 << 16 | 11}, {"sunny", 2 << 16 | 12}}},
      {"hopping", 0, {{"hopp", 4 << 16 | 13}, {"hoppe", 4 << 16 | 14}, {"hop", 4 << 16 | 15}}},
      {"s", 0, {}},  // no longer than its ending
  };
  // Order matters in the comparison: stems are kept in the order of the rule table, with the
  // doubled-letter rule last. A stem that is found ends the search and is not itself appended.
  for (const SCase& c : cases) {
    StrCandType stems[kMaxSpellCandidates];
    int32_t count = 0;
    EXPECT_EQ(PrototypeSearch(c.word, stems, count, dict_), c.result) << c.word;
    std::vector<std::pair<std::string, int32_t>> got;
    for (int32_t i = 0; i < count; ++i) got.emplace_back(stems[i].text, stems[i].distance);
    EXPECT_EQ(got, c.stems) << c.word;
  }
}

TEST_F(SpellFix, WordSearchFoldsAndRefusesLengths) {
  EXPECT_EQ(WordSearch("Cat", 0, dict_), 1);
  EXPECT_EQ(WordSearch("cut", 0, dict_), -1);
  EXPECT_EQ(WordSearch("c", 0, dict_), -2);
  EXPECT_EQ(WordSearch("abcde", 0, dict_), -2);  // no words of five letters
  EXPECT_EQ(WordSearch(std::string(31, 'a').c_str(), 0, dict_), -2);
  EXPECT_EQ(WordSearch("cat", 0, nullptr), -2);
}

TEST_F(SpellFix, CorrectWordsAndPluralsStay) {
  // The comma and the space after it leave an empty word between them, which is skipped. "modern"
  // has no separator behind it and is examined because its last node ends the line.
  Line("the cats, modern");
  const std::string before = Text();
  SpellChk(line_, list_, dict_);
  EXPECT_EQ(Text(), before);
}

TEST_F(SpellFix, NsBecomesASlashSWithTheNNodeSplit) {
  Line("the NS");
  pixeltools::_BNODE* n = Node(4);
  // Copied before the call, as the split narrows this very node. The box 48 to 57 has its middle
  // at 52, so the halves are 48 to 52 and 53 to 57.
  const _MYRECT old = n->rect;
  SpellChk(line_, list_, dict_);
  EXPECT_EQ(Text(), "the A/S");
  ASSERT_EQ(Node(4), n);
  pixeltools::_BNODE* added = Node(5);
  EXPECT_EQ(n->rect.left, old.left);
  EXPECT_EQ(n->rect.right, (old.left + old.right) / 2);
  EXPECT_EQ(added->rect.left, n->rect.right + 1);
  EXPECT_EQ(added->rect.right, old.right);
  EXPECT_EQ(added->rect.top, old.top);
  EXPECT_EQ(added->rect.wRectExtra, old.wRectExtra);
  EXPECT_EQ(added->wCandNum, 1);
  EXPECT_EQ(added->wCandScore[0], n->wCandScore[0]);
  EXPECT_EQ(n->wCandNum, 2);  // only the best code changes
  EXPECT_EQ(Node(6)->wCandCode[0], 'S');
}

TEST_F(SpellFix, OneLetterWordsAreNeverLookedUp) {
  // "m" alone would be "in" through the one-for-two confusion.
  Line("m rnodern");
  SpellChk(line_, list_, dict_);
  EXPECT_EQ(Text(), "m modern");
  EXPECT_EQ(Node(0)->rect.right, 9);
  // The merged node took the box of both.
  EXPECT_EQ(Node(2)->rect.left, 24);
  // The r covers 24 to 33 and the n 36 to 45; the n's node goes back to the list, and node 2 is
  // left with their union.
  EXPECT_EQ(Node(2)->rect.right, 45);
}

TEST_F(SpellFix, ASplitOfTheEndingKeepsTheWordsNodes) {
  // The h at position 6 becomes "fi", with the stem "classify" as proof. The full stop is outside
  // the nine characters held, so the rewriting stops short of it.
  Line("classihes.");
  SpellChk(line_, list_, dict_);
  EXPECT_EQ(Text(), "classifies.");
}

TEST(SpellFixDictionary, DamagedOrAbsentDictionaryCountsAsAbsent) {
  std::vector<uint8_t> bytes = WordImage({"cat", "dog"});
  // Exchanging the two first letters leaves "dat" before "cog", which descends.
  std::swap(bytes[128], bytes[131]);  // "dog" "cat": out of order
  SWordImage image;
  const char* reason = nullptr;
  EXPECT_FALSE(OpenSpellChkDict(bytes.data(), static_cast<uint32_t>(bytes.size()), &image, &reason));
  EXPECT_STREQ(reason, "words not sorted");
  EXPECT_FALSE(OpenSpellChkDict(bytes.data(), 100, &image, &reason));  // shorter than the header
  EXPECT_EQ(WordSearch("cat", 0, image.data != nullptr ? &image : nullptr), -2);
  // The test program's folder holds no dictionary.
  SpellDictionary dictionary = nullptr;
  EXPECT_EQ(LoadSpellChkDict(0, dictionary), 0);
  EXPECT_EQ(dictionary, nullptr);
  // With nothing mapped there is nothing to unmap, and the answer is still 1.
  EXPECT_EQ(FreeSpellChkDict(dictionary), 1);
}

TEST(SpellFixDictionary, ReadsTheGreekBuildsWordDictionary) {
#ifndef FIELDSENSE_GREEK_DICTIONARY
  GTEST_SKIP() << "the build makes no dict_gr.dat";
#else
  std::ifstream in(FIELDSENSE_GREEK_DICTIONARY, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in) << FIELDSENSE_GREEK_DICTIONARY;
  // The file is opened at its end, so the position is its size; the seek back to 0 must come
  // before the read.
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  SWordImage image;
  const char* reason = "";
  ASSERT_TRUE(OpenSpellChkDict(bytes.data(), static_cast<uint32_t>(bytes.size()), &image, &reason)) << reason;
  // WordSearch tries no stems, so "cats" has to be in the file as a word of its own.
  for (const char* word : {"the", "Modern", "cats"}) EXPECT_EQ(WordSearch(word, 0, &image), 1) << word;
  StrCandType candidates[kMaxSpellCandidates];
  int32_t count = 0;
  EXPECT_EQ(StrMatch("rnodern", candidates, count, &image), 1);
  EXPECT_STREQ(candidates[0].text, "modern");
#endif
}

TEST(SpellFixFeatures, LetterHistogramsShareHalfTheShorterWord) {
  uint8_t a[26], b[26], c[26];
  GetStrFea("Modern", a);
  GetStrFea("rnodern", b);
  GetStrFea("xyz", c);
  EXPECT_EQ(a['m' - 'a'], 1);
  EXPECT_EQ(a['d' - 'a'], 1);
  // The words share o, d, e, r and n: twice 5 is 10, against the 6 letters of the shorter word.
  // With "xyz" nothing is shared, and 0 is below 3.
  EXPECT_TRUE(FeaMatch(a, b));
  EXPECT_FALSE(FeaMatch(a, c));
}

}  // namespace
}  // namespace fieldsense
