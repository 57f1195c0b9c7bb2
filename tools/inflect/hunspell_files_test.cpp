/*
 * Feeds small in-memory affix files and word lists to the two parsers and compares the records or
 * the exact error text they give back, then checks Convert on its own. The word list tests parse
 * an affix text first and pass the resulting SAffixFile on, because it settles how words and flags
 * are decoded. Most tests are tables whose rows start from a fresh SAffixFile, so nothing carries
 * over from one row to the next. Inputs are raw bytes, with hex escapes where a byte outside ASCII
 * matters.
 */
#include "tools/inflect/hunspell_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Inflect::EFlagType;
using Inflect::FlagSet;
using Inflect::SAffixFile;
using Inflect::SDictionaryEntry;

// The whole message is compared, so changing the wording of a parser error means changing its row
// here as well.
TEST(HunspellAffixFile, DamagedLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* aff;
    const char* error;
  };
  const Case cases[] = {
      {"SFX A Y 2\nSFX A 0 s .\n", "t.aff:1: the file ends after 1 of the 2 SFX lines"},
      {"SFX A X 1\nSFX A 0 s .\n", "t.aff:1: cross product 'X' is not Y or N"},
      {"SFX A Y many\n", "t.aff:1: rule count 'many' is not a number of lines of the file"},
      {"SFX A Y 99\nSFX A 0 s .\n", "t.aff:1: rule count '99' is not a number of lines of the file"},
      {"SFX A Y\n", "t.aff:1: SFX needs a flag, Y or N and a rule count"},
      {"# rules\nSFX A Y 1\nSFX B 0 s .\n", "t.aff:3: rule of flag 'B' inside the block of flag 'A'"},
      {"SFX A Y 1\nPFX A 0 s .\n", "t.aff:2: SFX line 1 of 1 expected"},
      {"SFX A Y 1\nSFX A 0\n", "t.aff:2: rule needs a flag, a strip text and an append text"},
      {"SFX A Y 1\nSFX A 0 s [ab\n", "t.aff:2: condition '[ab' has an unmatched bracket"},
      {"SFX A Y 1\nSFX A 0 s a]\n", "t.aff:2: condition 'a]' has an unmatched bracket"},
      {"SET UTF-8\nSFX A Y 1\nSFX A 0 s\xFF .\n", "t.aff:3: 's\\xFF' is not UTF-8 text"},
      {"SET ISO8859-7\nSFX A Y 1\nSFX A 0 \xD2 .\n", "t.aff:3: '\\xD2' is not ISO8859-7 text"},
      {"SET NO-SUCH-SET\n", "t.aff:1: unknown character set NO-SUCH-SET"},
      {"SET\n", "t.aff:1: SET needs a character set"},
      {"FLAG wide\n", "t.aff:1: FLAG 'wide' is not long, num or UTF-8"},
      {"FLAG long\nSFX A Y 1\n", "t.aff:2: flag 'A' is not two characters long"},
      {"FLAG num\nSFX x Y 1\nSFX x 0 s .\n", "t.aff:2: flag 'x' is not a number from 0 to 65535"},
      {"FLAG num\nSFX 70000 Y 1\n", "t.aff:2: flag '70000' is not a number from 0 to 65535"},
      {"FLAG long\nSFX Aa Y 1\nSFX Aa 0 s/B .\n", "t.aff:3: two-character flags 'B' have an odd length"},
      {"FLAG UTF-8\nSFX \xC3 Y 1\n", "t.aff:2: flags '\\xC3' are not UTF-8"},
      {"AF 2\nAF A\n", "t.aff:1: the file ends after 1 of the 2 AF lines"},
      {"AF 1\nAF A\nAF 1\nAF B\n", "t.aff:3: AF needs the number of its lines, once"},
      {"AF 1\nAF A\nSFX A Y 1\nSFX A 0 s/7 .\n", "t.aff:4: flag alias '7' is not one of the 1 AF lines"},
      {"ICONV 1\nICONV a\n", "t.aff:2: conversion needs a text and its replacement"},
      {"OCONV x\n", "t.aff:1: OCONV needs the number of its lines"},
      {"NEEDAFFIX\n", "t.aff:1: NEEDAFFIX needs a flag"},
  };
  for (const Case& c : cases) {
    SAffixFile affixes;
    std::string error;
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed
    // affix text tells which row it was.
    EXPECT_FALSE(Inflect::ParseAffixFile(c.aff, "t.aff", affixes, error)) << c.aff;
    EXPECT_EQ(error, c.error) << c.aff;
  }
}

TEST(HunspellAffixFile, RulesConditionsAndSpecialFlagsAreRead) {
  // Comments and blank lines inside a block, a rule without a condition, a
  // second block for the same flag, CRLF line ends and a byte order mark.
  const std::string aff =
      "\xEF\xBB\xBFSET UTF-8\r\n"
      "NEEDAFFIX !\nCIRCUMFIX *\nFULLSTRIP\nLANG de_DE\nIGNORE -\n"
      "ICONV 1\nICONV ’ '\nOCONV 1\nOCONV ' ’\n"
      "PFX U Y 1\nPFX U 0 un .\n"
      "SFX S N 3\n"
      "SFX S y ies [^aeiou]y\r\n"
      "# plural after a vowel\n\n"
      "SFX S 0 s/!* [aeiou]y\n"
      "SFX S 0 -s\n"
      "SFX S Y 1\nSFX S 0 es [sx]\n";
  SAffixFile affixes;
  std::string error;
  // The byte order mark stands directly before SET, so the character set is recognised only if the
  // mark is dropped first.
  ASSERT_TRUE(Inflect::ParseAffixFile(aff, "t.aff", affixes, error)) << error;
  EXPECT_EQ(affixes.needAffix, static_cast<Inflect::Flag>('!'));
  EXPECT_EQ(affixes.circumfix, static_cast<Inflect::Flag>('*'));
  EXPECT_EQ(affixes.forbidden, Inflect::kNoFlag);
  EXPECT_TRUE(affixes.fullStrip);
  EXPECT_EQ(affixes.language, "de_DE");
  EXPECT_EQ(affixes.ignored, L"-");
  ASSERT_EQ(affixes.inputConversions.size(), 1u);
  // The pattern is three UTF-8 bytes in the file and one wide character here, which shows that
  // conversion tables are decoded through the SET character set too.
  EXPECT_EQ(affixes.inputConversions[0].first, L"\u2019");
  ASSERT_EQ(affixes.outputConversions.size(), 1u);

  ASSERT_GE(affixes.PrefixClass('U'), 0);
  EXPECT_LT(affixes.PrefixClass('S'), 0);
  // This must be an ASSERT: a result of -1, cast to size_t on the next line, would index far
  // outside classes.
  ASSERT_GE(affixes.SuffixClass('S'), 0);
  const Inflect::SAffixClass& plural = affixes.classes[static_cast<size_t>(affixes.SuffixClass('S'))];
  // The first block for S says N and the second says Y; the first header decides for the whole
  // class.
  EXPECT_FALSE(plural.crossProduct);
  // Three rules come from the first block and one from the second, joined in file order under a
  // single class.
  ASSERT_EQ(plural.rules.size(), 4u);
  EXPECT_EQ(plural.rules[0].strip, L"y");
  EXPECT_EQ(plural.rules[0].append, L"ies");
  // A bracketed set counts as one position, so "[^aeiou]y" gives two elements: a negated set, then
  // the letter y.
  ASSERT_EQ(plural.rules[0].condition.size(), 2u);
  EXPECT_TRUE(plural.rules[0].condition[0].negated);
  EXPECT_EQ(plural.rules[0].condition[0].characters, L"aeiou");
  EXPECT_EQ(plural.rules[0].condition[1].characters, L"y");
  EXPECT_EQ(plural.rules[1].line, 17u);
  EXPECT_EQ(plural.rules[1].continuation, (FlagSet{'!', '*'}));
  EXPECT_EQ(plural.rules[2].append, L"s") << "IGNORE characters leave the rules too";
  // A condition that is not written is stored as no elements at all, not as one element that
  // matches any character.
  EXPECT_TRUE(plural.rules[2].condition.empty());
  EXPECT_EQ(plural.rules[3].append, L"es");
}

TEST(HunspellAffixFile, FlagSyntaxesGiveTheSameFlagsFromTheirOwnSpelling) {
  struct Case {
    const char* header;
    const char* flags;
    FlagSet expected;
  };
  // The expected sets are sorted and free of repeats whatever the order in the file. "12,7,12"
  // becomes 7 and 12. A two-byte flag puts its first byte high, so "Aa" is 0x4161. The UTF-8 bytes
  // C3 A4 are the single flag 0xE4, which sorts after 'z' (0x7A). The alias "2" takes the second
  // AF line, BA.
  const Case cases[] = {
      {"", "BA", {'A', 'B'}},
      {"FLAG long\n", "AaBb", {('A' << 8) | 'a', ('B' << 8) | 'b'}},
      {"FLAG num\n", "12,7,12", {7, 12}},
      {"FLAG UTF-8\n", "\xC3\xA4z", {'z', 0xE4}},
      {"AF 2\nAF X\nAF BA\n", "2", {'A', 'B'}},
  };
  for (const Case& c : cases) {
    SAffixFile affixes;
    std::string error;
    // The header follows the SET line, so the row with an empty header tests the default of one
    // byte a flag.
    ASSERT_TRUE(Inflect::ParseAffixFile(std::string("SET UTF-8\n") + c.header, "t.aff", affixes, error)) << error;
    std::vector<SDictionaryEntry> entries;
    ASSERT_TRUE(
        Inflect::ParseDictionaryFile(std::string("1\nword/") + c.flags + "\n", "t.dic", affixes, entries, error))
        << error;
    ASSERT_EQ(entries.size(), 1u) << c.header;
    EXPECT_EQ(entries[0].flags, c.expected) << c.header;
  }
}

TEST(HunspellDictionaryFile, WordsFlagsAndFieldsAreSplitAsHunspellDoes) {
  SAffixFile affixes;
  std::string error;
  ASSERT_TRUE(Inflect::ParseAffixFile("SET ISO8859-1\nIGNORE \xB7\n", "t.aff", affixes, error)) << error;
  std::vector<SDictionaryEntry> entries;
  // The sharp s literal is split in two because a hex escape takes every hex digit that follows,
  // and the e of the word would be read as part of it. The tab line and the empty last line give
  // no entries, which leaves six. "ad hoc" keeps its space, while the space before "po:adj" ends
  // the word and its flags.
  const std::string dic =
      "6\n"
      "\tA comment: a line that starts with a tab\n"
      "Stra\xDF"
      "e/AB\n"
      "and/or\\/not/C\n"
      "ad hoc\n"
      "1er/D po:adj is:mas\n"
      "mi\xB7t/E\tst:mit\n"
      "/\n"
      "\n";
  ASSERT_TRUE(Inflect::ParseDictionaryFile(dic, "t.dic", affixes, entries, error)) << error;
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].word, L"Stra\u00DFe");
  EXPECT_EQ(entries[0].flags, (FlagSet{'A', 'B'}));
  EXPECT_EQ(entries[0].line, 3u);
  EXPECT_EQ(entries[1].word, L"and");
  // Nine bytes follow the first slash; the second slash and the second o are repeats, which leaves
  // seven flags in byte order. The backslash is an ordinary flag here, since the word has already
  // ended.
  EXPECT_EQ(entries[1].flags, (FlagSet{'/', 'C', '\\', 'n', 'o', 'r', 't'}))
      << "the first slash ends the word; the rest is flags";
  EXPECT_EQ(entries[2].word, L"ad hoc");
  EXPECT_TRUE(entries[2].flags.empty());
  EXPECT_EQ(entries[3].word, L"1er");
  EXPECT_EQ(entries[3].flags, (FlagSet{'D'}));
  EXPECT_EQ(entries[4].word, L"mit") << "IGNORE characters leave the words";
  EXPECT_EQ(entries[5].word, L"/") << "a slash that starts the line is the word";

  std::vector<SDictionaryEntry> escaped;
  // Here the backslash comes before the first slash, so that slash joins the word without its
  // backslash and the next one starts the flags.
  ASSERT_TRUE(Inflect::ParseDictionaryFile("1\nand\\/or/C\n", "t.dic", affixes, escaped, error)) << error;
  ASSERT_EQ(escaped.size(), 1u);
  EXPECT_EQ(escaped[0].word, L"and/or");
  EXPECT_EQ(escaped[0].flags, (FlagSet{'C'}));
}

TEST(HunspellDictionaryFile, ASlashNotFollowedByFlagsBelongsToTheWord) {
  struct Case {
    const char* aff;
    const char* line;
    const wchar_t* word;
    FlagSet flags;
  };
  // Whether a slash splits the line depends on the flag syntax. With numeric flags "c/o/3" passes
  // over the first slash, as o is no number, and splits at the second. With two-byte flags the
  // single h of "km/h" cannot be a flag, but "km/hh" gives 0x6868. A slash at the very end is
  // dropped and leaves a word without flags.
  const Case cases[] = {
      {"FLAG num\n", "\"A/S\"", L"\"A/S\"", {}},
      {"FLAG num\n", "A4-format/10,4", L"A4-format", {4, 10}},
      {"FLAG num\n", "c/o/3", L"c/o", {3}},
      {"FLAG long\n", "km/h", L"km/h", {}},
      {"FLAG long\n", "km/hh", L"km", {('h' << 8) | 'h'}},
      {"AF 1\nAF A\n", "A/S/1", L"A/S", {'A'}},
      {"", "word/", L"word", {}},
  };
  for (const Case& c : cases) {
    SAffixFile affixes;
    std::string error;
    ASSERT_TRUE(Inflect::ParseAffixFile(c.aff, "t.aff", affixes, error)) << error;
    std::vector<SDictionaryEntry> entries;
    ASSERT_TRUE(Inflect::ParseDictionaryFile(std::string("1\n") + c.line + "\n", "t.dic", affixes, entries, error))
        << error;
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].word, c.word) << c.line;
    EXPECT_EQ(entries[0].flags, c.flags) << c.line;
  }
}

TEST(HunspellDictionaryFile, DamagedLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* aff;
    const char* dic;
    const char* error;
  };
  const Case cases[] = {
      {"", "", "t.dic:1: the first line is not the number of words"},
      {"", "\n\nwords\n", "t.dic:3: the first line is not the number of words"},
      {"SET UTF-8\n", "2\nab\nc\xE2\x82\n", "t.dic:3: 'c\\xE2\\x82' is not UTF-8 text"},
      {"SET ISO8859-7\n", "1\n\xAE\n", "t.dic:2: '\\xAE' is not ISO8859-7 text"},
      {"FLAG num\n", "1\nword/1,,2\n", "t.dic:2: flag '' is not a number from 0 to 65535"},
      {"FLAG num\n", "1\nword/1,99999\n", "t.dic:2: flag '99999' is not a number from 0 to 65535"},
      {"AF 1\nAF A\n", "2\nword/1\nword/2\n", "t.dic:3: flag alias '2' is not one of the 1 AF lines"},
  };
  for (const Case& c : cases) {
    SAffixFile affixes;
    std::string error;
    // The affix text has to parse, or the error compared below would not come from the word list.
    ASSERT_TRUE(Inflect::ParseAffixFile(c.aff, "t.aff", affixes, error)) << error;
    std::vector<SDictionaryEntry> entries;
    EXPECT_FALSE(Inflect::ParseDictionaryFile(c.dic, "t.dic", affixes, entries, error)) << c.dic;
    EXPECT_EQ(error, c.error) << c.dic;
  }
}

TEST(HunspellConversions, LongestPatternWinsAtEachPlace) {
  // The longest pattern is deliberately listed last, so taking the first match in table order
  // would fail. In "bijin" all three patterns match after the b; "iji" wins and leaves only the n.
  // In "kind" just the single i matches.
  const std::vector<std::pair<std::wstring, std::wstring>> table = {{L"ij", L"\u0133"}, {L"i", L"I"}, {L"iji", L"X"}};
  EXPECT_EQ(Inflect::Convert(L"bij", table), L"b\u0133");
  EXPECT_EQ(Inflect::Convert(L"bijin", table), L"bXn");
  EXPECT_EQ(Inflect::Convert(L"kind", table), L"kInd");
  EXPECT_EQ(Inflect::Convert(L"kind", {}), L"kind");
}

}  // namespace
