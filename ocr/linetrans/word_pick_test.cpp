#include "ocr/linetrans/linetrans.h"
#include "ocr/linetrans/word_pick.h"
#include "ocr/spellfix/word_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace linetrans;
using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// One character of a hand-made line: its candidates, best first ("" for a
// space node).
struct SChar {
  std::string candidates;
};

// A block list of lines laid out left to right, 10 pixels a character, rows
// 10 to 29 of an image `width` wide and 40 high; the English word list
// loaded from `words`.
class WordPick : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_list.Constructor(100, 50)); }
  void TearDown() override {
    m_list.Destructor();
    FreeDict();
  }

  void LoadWords(const std::string& text) {
    FreeDict();
    ASSERT_EQ(spellfix::LoadWordListBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "test",
                                          &Dict),
              spellfix::kLoaded);
  }
  // A new group of one line holding the text; '|' in it separates a
  // character's candidates ("0|o" is a zero with a second candidate o).
  _BNODE* AddLine(const std::vector<std::string>& chars, int16_t x = 0) {
    _BNODE* last = nullptr;
    for (_BNODE* g = m_list.GetHead(); g; g = g->next) last = g;
    _BNODE* group = m_list.RequestGroup(last, nullptr, _MYRECT{});
    _BNODE* line = m_list.RequestLine(group, nullptr, nullptr, _MYRECT{});
    _BNODE* prev = nullptr;
    for (const std::string& c : chars) {
      const _MYRECT box{x, 29, static_cast<int16_t>(x + 8), 10, 0};
      _BNODE* node = m_list.RequestCharacter(line, prev, nullptr, box);
      if (c == " ") {
        node->type = pixeltools::BLOCK_SPACE;
        node->wCandNum = 1;
        node->wCandCode[0] = ' ';
      } else {
        for (size_t k = 0; k < c.size(); k += 2) {
          node->wCandCode[node->wCandNum] = static_cast<uint8_t>(c[k]);
          node->wCandScore[node->wCandNum] = static_cast<uint16_t>(100 * (node->wCandNum + 1));
          node->wCandAux[node->wCandNum] = static_cast<uint16_t>(7 + node->wCandNum);
          ++node->wCandNum;
        }
      }
      prev = node;
      x = static_cast<int16_t>(x + 10);
    }
    return line;
  }
  static std::vector<std::string> Chars(const std::string& text) {
    std::vector<std::string> out;
    for (char c : text) out.emplace_back(1, c);
    return out;
  }
  int32_t Pick(int32_t width) {
    pixeltools::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = 40;
    header.biBitCount = 1;
    std::vector<uint8_t> block(sizeof header + 8);
    std::memcpy(block.data(), &header, sizeof header);
    pixeltools::CHDBitmap bitmap(_BITMAPPTR{block.data(), block.data() + sizeof header, nullptr});
    CLumentaTrans trans(&bitmap);
    return trans.Translation_4_Lum(&m_list, 0);
  }
  // Every character left in the list as "code:rank", line after line.
  std::string Ranks() {
    std::string out;
    for (_BNODE* g = m_list.GetHead(); g; g = g->next)
      for (_BNODE* l = g->child; l; l = l->next)
        for (_BNODE* c = l->child; c; c = c->next) {
          if (!out.empty()) out += ' ';
          out += std::string(1, static_cast<char>(c->wCandCode[0])) + ":" + std::to_string(c->dwCustom);
        }
    return out;
  }

  _BLIST m_list{};
};

TEST_F(WordPick, RanksTheWordUnderThePenTipFirstAndRemovesTheSpace) {
  LoadWords("cat 0\nthe 0\n");
  AddLine(Chars("the cat"));
  // The middle of a 100-pixel image (x 50) lies inside "cat" (x 40 to 68).
  ASSERT_EQ(Pick(100), 1);
  EXPECT_EQ(Ranks(), "t:2 h:2 e:2 c:1 a:1 t:1");
  // With the tip over "the" it ranks first.
  m_list.Destructor();
  ASSERT_TRUE(m_list.Constructor(100, 50));
  AddLine(Chars("the cat"));
  ASSERT_EQ(Pick(30), 1);
  EXPECT_EQ(Ranks(), "t:1 h:1 e:1 c:2 a:2 t:2");
}

TEST_F(WordPick, JoinsHyphenatedWordsAndTakesLettersMisreadAsDigits) {
  LoadWords("code 0\nemail 0\n");
  AddLine(Chars("e-mail"));
  _BNODE* code = AddLine({"c", "0|o", "d", "e"});
  ASSERT_EQ(Pick(40), 1);
  // Both lines are words of their own: "email" spelled without its hyphen,
  // whose node stays in the word's box and rank.
  EXPECT_EQ(Ranks(), "e:1 -:1 m:1 a:1 i:1 l:1 c:2 o:2 d:2 e:2");
  // The zero's candidates are exchanged with the letter, which says where it was.
  const _BNODE* o = code->child->next;
  EXPECT_EQ(o->wCandCode[0], 'o');
  EXPECT_EQ(o->wCandCode[1], '0');
  EXPECT_EQ(o->wCandScore[0], 200);
  EXPECT_EQ(o->wCandAux[0], 8);
  EXPECT_EQ(o->dwMark2, 1u);
}

TEST_F(WordPick, LeavesNoNodeThatIsNotPartOfAWord) {
  LoadWords("a 0\nb 0\n");
  AddLine(Chars("a 42 b"));
  AddLine(Chars("42"));
  AddLine(Chars("-a-"));
  ASSERT_EQ(Pick(60), 1);
  std::string codes;
  for (_BNODE* g = m_list.GetHead(); g; g = g->next)
    for (_BNODE* l = g->child; l; l = l->next)
      for (_BNODE* c = l->child; c; c = c->next) codes += static_cast<char>(c->wCandCode[0]);
  EXPECT_EQ(codes, "aba");
}

TEST_F(WordPick, NumbersWordsAcrossGroups) {
  // Word ids that started again in every group gave a later group's word
  // another word's rank.
  LoadWords("far 0\nnear 0\n");
  AddLine(Chars("far"), 200);
  AddLine(Chars("near"), 0);
  ASSERT_EQ(Pick(60), 1);
  EXPECT_EQ(Ranks(), "f:2 a:2 r:2 n:1 e:1 a:1 r:1");
}

TEST_F(WordPick, AWordDroppedBeforeAnotherScriptCarriesNoRank) {
  LoadWords("ab 0\ncd 0\n");
  // "ab" runs into a character of another script and is dropped; "cd" is
  // the line's only word.
  _BNODE* line = AddLine({"a", "b", "\xB0", "c", "d"});
  line->child->next->next->wCandCode[0] = 0xB0A1;
  ASSERT_EQ(Pick(40), 1);
  EXPECT_EQ(Ranks(), "a:2 b:2 c:1 d:1");
}

TEST_F(WordPick, StopsWithoutAWordList) {
  FreeDict();
  AddLine(Chars("the cat"));
  EXPECT_EQ(Pick(100), 0);
  // The export answers 1 all the same.
  pixeltools::BITMAPINFOHEADER header{};
  header.biWidth = 100;
  header.biHeight = 40;
  std::vector<uint8_t> block(sizeof header + 8);
  std::memcpy(block.data(), &header, sizeof header);
  _BITMAPPTR image{block.data(), block.data() + sizeof header, nullptr};
  EXPECT_EQ(Translation_4_Lum(&image, 100, 40, nullptr, &m_list, 0), 1);
  EXPECT_EQ(IniDict(), 0);
  EXPECT_EQ(FreeDict(), 1);
}

TEST(WordPickArithmetic, LengthCostAndOrder) {
  const struct {
    int32_t x1, y1, x2, y2;
    uint32_t expected;
  } lengths[] = {{0, 0, 3, 4, 5}, {0, 0, 2, 2, 2}, {0, 0, 100, 0, 100}, {0, 0, 100, 10, 100},
                 {0, 0, 100, 100, 141}, {10, 10, 0, 0, 14}, {0, 0, 100, 55, 114}};
  for (const auto& l : lengths) EXPECT_EQ(length(l.x1, l.y1, l.x2, l.y2), l.expected) << l.x2 << "," << l.y2;

  _WORDBLOCK r{};
  std::strcpy(r.word, "ab");
  EXPECT_FLOAT_EQ(Decide_Cost(r), 25000);  // 10000 / 2 x 5
  std::strcpy(r.word, "abcd");
  r.dx = 3;
  r.dy = 4;
  EXPECT_FLOAT_EQ(Decide_Cost(r), 5 * 20 + 2500);
  r.dx = -3;
  r.dy = -4;
  EXPECT_FLOAT_EQ(Decide_Cost(r), 5 * 10 + 2500);
  r.dictionary = 1;
  EXPECT_FLOAT_EQ(Decide_Cost(r), (5 * 10 + 2500) * 2.0f / 3);

  r = _WORDBLOCK{};
  r.left = 10;
  r.right = 20;
  r.bottom = 5;
  r.top = 15;
  const struct {
    int32_t px, py, dx, dy;
  } distances[] = {{5, 10, 5, -5}, {25, 10, 5, -5}, {12, 10, -2, -5}, {15, 0, -5, 5}, {15, 20, -5, 5}};
  for (const auto& d : distances) {
    Decide_Distance(r, d.px, d.py);
    EXPECT_EQ(r.dx, d.dx) << d.px << "," << d.py;
    EXPECT_EQ(r.dy, d.dy) << d.px << "," << d.py;
  }

  // Equal costs keep their order of arrival.
  _WORDBLOCK records[4]{};
  int32_t count = 0;
  const float costs[] = {5, 3, 5, 1};
  for (int32_t i = 0; i < 4; ++i) {
    _WORDBLOCK w{};
    w.cost = costs[i];
    w.id = i + 1;
    Insert_by_Priority(w, count, records);
  }
  EXPECT_EQ(count, 4);
  const int32_t order[] = {4, 2, 1, 3};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(records[i].id, order[i]);
}

TEST_F(WordPick, GrowsAWordsBoxOnlyByCharactersBesideTheLastOne) {
  _BNODE* line = AddLine(Chars("ab"));
  _BNODE* a = line->child;
  _BNODE* b = a->next;
  int32_t box[4] = {};
  Expand_Block(box, a);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[1], 29);
  EXPECT_EQ(box[2], 8);
  EXPECT_EQ(box[3], 10);
  // b far above a (more than half a's height away): left out.
  b->rect = _MYRECT{10, 70, 18, 50, 0};
  Expand_Block(box, b);
  EXPECT_EQ(box[2], 8);
  b->rect = _MYRECT{10, 45, 18, 35, 0};
  Expand_Block(box, b);
  EXPECT_EQ(box[2], 18);
  EXPECT_EQ(box[1], 45);
  EXPECT_EQ(box[3], 10);
}

}  // namespace
