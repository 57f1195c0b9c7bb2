/*
 * Follows a dictionary line through the word-information code: decode splits it, MemToWordinfo
 * files it in a record, CopyWordInfo merges the record into the sentence inventory, and
 * WordinfoToString prints it back as a line. The last test turns to the result list, whose used
 * entries end at an entry tagged '2'. The return codes are checked along with the data, because a
 * full list is reported through them while the copy functions still do the rest of their work.
 */
#include "segmentation/word_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::T;

TEST(WordInfoTest, DecodeSplitsFields) {
  struct SCase {
    std::string line;
    int result;
    std::string f1, f2, f3, f4;
  };
  const std::string shu = T("书", "書");
  const SCase cases[] = {
      {"noun\\" + shu + "\\\\book", 1, "noun", shu, "", "book"},
      {"noun\\" + shu, 0, "noun", "", "", ""},
      {"noun", 0, "", "", "", ""},
      {"noun\\" + shu + "\\x", 1, "noun", shu, "x", ""},
      {"noun\\" + shu + "\\x\\m\\ignored", 1, "noun", shu, "x", "m"},
  };
  // The outputs start as "?" so that a field left unwritten shows up: for the line "noun" f1 must
  // become empty although the result is 0. The other three are compared only on success, so their
  // content after a refusal is not fixed here.
  for (const SCase& c : cases) {
    std::string f1 = "?", f2 = "?", f3 = "?", f4 = "?";
    EXPECT_EQ(decode(c.line.c_str(), &f1, &f2, &f3, &f4), c.result) << c.line;
    EXPECT_EQ(f1, c.f1);
    if (c.result == 1) {
      EXPECT_EQ(f2, c.f2);
      EXPECT_EQ(f3, c.f3);
      EXPECT_EQ(f4, c.f4);
    }
  }
  // 600 bytes exceed kMaxLineBytes (510). A line that is too long leaves f1 as it was, unlike a
  // line with too few fields, which overwrites it.
  std::string f1 = "kept", f2, f3, f4;
  EXPECT_EQ(decode(std::string(600, 'a').c_str(), &f1, &f2, &f3, &f4), 0);
  EXPECT_EQ(f1, "kept");
  // A backslash that is the trail byte of a double-byte character is not a separator.
  const std::string trail = std::string("noun\\\x81\\") + "\\\\m";
  EXPECT_EQ(decode(trail.c_str(), &f1, &f2, &f3, &f4), 1);
  EXPECT_EQ(f2, "\x81\\");
}

TEST(WordInfoTest, LinesFillTheRecordUntilAListIsFull) {
  std::string text;
  // Seven nouns meet a list of capacity 6: six are stored, the seventh turns the result to 0, and
  // the headword stays that of the first line.
  for (int i = 0; i < 7; ++i) {
    text += "noun\\w" + std::to_string(i) + "\\\\m\r\n";
  }
  SENONEWORD info;
  EXPECT_EQ(MemToWordinfo(text.c_str(), &info, nullptr), 0);
  EXPECT_EQ(info.noun.count, 6);
  EXPECT_EQ(info.headword.text, "w0");
  SENONEWORD verbs;
  // The text after the second CR LF has no line end and adds no verb, yet the result is 1 for the
  // two complete lines. A text without any line end gives 0.
  EXPECT_EQ(MemToWordinfo("vi\\go\\\\walk\r\nvt\\eat\\\\x\r\nlast\\no\\\\cr", &verbs, nullptr), 1);
  EXPECT_EQ(verbs.verb.count, 2);
  EXPECT_EQ(verbs.verb[0].kind, '0');
  EXPECT_EQ(verbs.verb[1].kind, '1');
  EXPECT_EQ(MemToWordinfo("no line end", &verbs, nullptr), 0);
}

TEST(WordInfoTest, MarkersComeFromTheLastMarkedLine) {
  struct SCase {
    const char* text;
    uint8_t initial;
    uint8_t expected;
  };
  // Within one call a later mark replaces an earlier one, so '~' then '^' goes 0, 2, 1. The third
  // case starts with the character '1', not the number, and that value survives a marked line.
  const SCase cases[] = {
      {"noun\\a\\\\x~\r\nnoun\\b\\\\y^\r\n", 0, 1},
      {"noun\\a\\\\x^\r\nnoun\\b\\\\y~\r\n", 0, 2},
      {"noun\\a\\\\x~\r\n", '1', '1'},
      {"noun\\a\\\\plain\r\n", 0, 0},
  };
  for (const SCase& c : cases) {
    SENONEWORD info;
    uint8_t marker = c.initial;
    MemToWordinfo(c.text, &info, &marker);
    EXPECT_EQ(marker, c.expected) << c.text;
  }
}

TEST(WordInfoTest, CopyCutsWordsAtCharacterBoundariesAndReportsFullLists) {
  SENONEWORD src;
  // In double-byte form this is 52 bytes. A word may take 47 (kWordBufferBytes less the NUL),
  // which falls inside the 24th character, so 23 characters or 46 bytes remain.
  src.noun[0].word = T(std::string("中文中文中文中文中文中文中文中文中文中文中文中文中文")) ;  // 26 characters
  src.noun.count = 1;
  src.adj[0].word = "red";
  src.adj.count = 1;
  SENONEWORD dest;
  EXPECT_EQ(CopyOneWordInfo(&dest, src), 1);
  EXPECT_EQ(dest.noun[0].word.size(), 46u);  // 47 bytes would split a character
  // Setting the count alone makes the noun list full. The result 2 reports that, but copying goes
  // on with the other lists, so the adjective still arrives.
  SENONEWORD six;
  six.noun.count = 6;
  EXPECT_EQ(CopyOneWordInfo(&six, src), 2);
  EXPECT_EQ(six.noun.count, 6);
  EXPECT_EQ(six.adj.count, 1);
  EXPECT_EQ(six.adj[0].word, "red");
}

TEST(WordInfoTest, InventoryMergesByFilterWithoutDuplicates) {
  SENWORD inv;
  SENONEWORD word;
  MemToWordinfo("noun\\cat\\\\c\r\nadj\\cat\\\\feline\r\n", &word, nullptr);
  // The filter 'n' lets the noun in and keeps the adjective of the same record out. The merge also
  // enters "cat" as a headword, which is what stops the second merge below.
  EXPECT_EQ(CopyWordInfo(&inv, word, 'n'), 1);
  EXPECT_EQ(inv.noun_is.count, 1);
  EXPECT_EQ(inv.adj_is.count, 0);
  EXPECT_EQ(findoneword("cat", "word", inv), 1);
  EXPECT_EQ(CopyWordInfo(&inv, word, '0'), 1);  // a headword of the sentence is not merged again
  EXPECT_EQ(inv.noun_is.count, 1);
  EXPECT_EQ(inv.adj_is.count, 0);
  EXPECT_EQ(findoneword("cat", "noun", inv), 1);
  EXPECT_EQ(findoneword("cat", "bogus", inv), 0);

  SENWORD full;
  // All 30 noun slots are taken. A full list accepts a new word only in place of an entry whose
  // meaning is "Z", and here the sole such entry is in slot 0; marking slot 12 later gives "dog" a
  // place.
  for (int i = 0; i < 30; ++i) {
    full.noun_is[i].word = "n" + std::to_string(i);
    full.noun_is[i].meaning = i == 0 ? "Z" : "m";
  }
  full.noun_is.count = 30;
  SENONEWORD dog;
  MemToWordinfo("noun\\dog\\\\d\r\n", &dog, nullptr);
  EXPECT_EQ(CopyWordInfo(&full, dog, '0'), 2);  // slot 0 is never replaced
  full.noun_is[12].meaning = "Z";
  EXPECT_EQ(CopyWordInfo(&full, dog, '0'), 1);
  EXPECT_EQ(full.noun_is[12].word, "dog");
  init_senword(&full);
  EXPECT_EQ(full.noun_is.count, 0);
}

TEST(WordInfoTest, RecordPrintsAsDictionaryLines) {
  SENONEWORD info;
  const std::string zou = T("走");
  // A verb entry keeps kind, word and meaning but no attribute, so "attr" is lost and the printed
  // line has an empty third field. Kind '0' is printed as "vi" again.
  MemToWordinfo(("vi\\" + zou + "\\attr\\walk\r\n").c_str(), &info, nullptr);
  std::string out;
  WordinfoToString(info, &out);
  EXPECT_EQ(out, "vi\\" + zou + "\\\\walk\r\n");
  EXPECT_EQ(is_name_wordinfo(info), 0);
  Clear_OneWordInfo(&info);
  EXPECT_EQ(info.verb.count, 0);
  EXPECT_EQ(info.headword_count, 0);
}

TEST(WordInfoTest, AppendingToAFullListAddsNothing) {
  constexpr int kCap = 4;
  LEXICAL dest[kCap];
  LEXICAL src[kCap];
  for (int i = 0; i < kCap; ++i) {
    dest[i] = LEXICAL{'2', nullptr};
    src[i] = LEXICAL{'2', nullptr};
  }
  // Three of the four entries are filled, leaving the last as end marker. It has to stay, so a
  // list of capacity 4 holds three words. lex_append returns 1 even when nothing was added, so its
  // result does not tell whether the entry fitted.
  for (int i = 0; i < kCap - 1; ++i) {
    alloc_lexical(&dest[i]);
    dest[i].tag = '0';
  }
  alloc_lexical(&src[0]);
  std::strcpy(src[0].word, "x");
  src[0].tag = '0';
  EXPECT_EQ(lex_append(dest, src, kCap), 1);
  EXPECT_EQ(dest[kCap - 1].tag, '2');
  EXPECT_EQ(dest[kCap - 1].word, nullptr);
  EXPECT_EQ(lex_len(dest, kCap), kCap - 1);
  // Into an emptied list the entry lands first, followed by the end marker.
  seg::HANSEG_NS::init_lex(dest, kCap);
  EXPECT_EQ(lex_append(dest, src, kCap), 1);
  EXPECT_STREQ(dest[0].word, "x");
  EXPECT_EQ(dest[1].tag, '2');
  // free accepts null, so entries without a word need no test.
  for (LEXICAL& e : dest) {
    std::free(e.word);
  }
  std::free(src[0].word);
}

}  // namespace
}  // namespace seg::HANSEG_NS
