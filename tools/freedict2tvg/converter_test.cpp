/*
 * Checks the converter from its smallest parts up to whole files: number and index parsing, the
 * forms and marks of one entry, then complete runs of Convert whose output is read back. Most file
 * tests write a small dictionary with MakeDictionary into a temporary folder and convert it with
 * the test key. They compare what CTVGFileInterpreter hands to a record handler, through ReadWords
 * for the words and CRecordingHandler for the properties, or the message and leftovers of a run
 * that fails. The last test repeats the round trip on an installed dictionary.
 */
#include "tools/freedict2tvg/converter.h"

#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "tools/freedict2tvg/dictd.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Digits are base 64 with the most significant first: "BA" is 1 * 64 + 0 = 64 and "+A" is 62 * 64
// + 0. Empty text, a character outside the alphabet and a number past the parser's limit (twelve
// '/') are refused.
TEST(DictdIndex, NumbersAndLinesParseOrNameTheirLine) {
  struct Number {
    const char* text;
    bool ok;
    uint64_t value;
  };
  for (const Number& n : {Number{"A", true, 0}, Number{"B", true, 1}, Number{"BA", true, 64}, Number{"/", true, 63},
                          Number{"+A", true, 62 * 64}, Number{"", false, 0}, Number{"A-", false, 0},
                          Number{"////////////", false, 0}}) {
    // Starts at a value no case expects, so "A" passes only if the parser really writes its 0.
    uint64_t value = 99;
    EXPECT_EQ(Dictd::ParseNumber(n.text, value), n.ok) << n.text;
    if (n.ok) {
      EXPECT_EQ(value, n.value) << n.text;
    }
  }
  std::vector<Dictd::SIndexEntry> entries;
  std::string error;
  // The second line has an empty key, a fourth field and a carriage return. B and D must still
  // come out as 1 and 3, so neither the extra field nor the line ending may leak into the length.
  ASSERT_TRUE(Dictd::ParseIndex("a\tA\tC\n\tB\tD\torig\r\n", entries, error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].key, "");
  EXPECT_EQ(entries[1].offset, 1u);
  EXPECT_EQ(entries[1].length, 3u);
  EXPECT_EQ(entries[1].line, 2u);
  struct Bad {
    const char* text;
    const char* error;
  };
  // In the first two cases good lines come before the bad one, which proves that the message
  // counts lines. The third has both tabs, so its empty length is a bad number and not a missing
  // field.
  for (const Bad& bad : {Bad{"a\tA\tC\nb\tA\n", "index line 2: not key, offset and length"},
                         Bad{"a\tA\tC\nb\tA\tC\nc\t?\tC\n", "index line 3: bad number"},
                         Bad{"a\tA\t\n", "index line 1: bad number"}}) {
    EXPECT_FALSE(Dictd::ParseIndex(bad.text, entries, error));
    EXPECT_EQ(error, bad.error);
  }
}

TEST(FreeDictConverter, PronunciationIsAnEscapedTermProperty) {
  // After the lead byte comes 0x40 plus the length less one, then the property number 27 (0x1B):
  // two bytes of text give 0x41. The literal is split because the compiler would read the letters
  // of "ab" as further hex digits of the escape.
  EXPECT_EQ(FreeDict::PronunciationBlock("ab"), std::string("\x14\x41\x1B" "ab", 5));
  // The length is that of the escaped text: the backslash before '<' makes four bytes of three
  // characters, hence 0x43.
  EXPECT_EQ(FreeDict::PronunciationBlock("a<b"), std::string("\x14\x43\x1B" "a\\<b", 7));
  // Seventeen bytes take another form: 0x50, the property number, then a length byte of its own,
  // 0x11.
  EXPECT_EQ(FreeDict::PronunciationBlock(std::string(17, 'p')).substr(0, 4), std::string("\x14\x50\x1B\x11", 4));
  EXPECT_EQ(FreeDict::PronunciationBlock(""), "");
}

// An inflection source that knows two words.
struct CFakeInflections : FreeDict::IInflectedForms {
  std::vector<std::string> FormsOf(const std::string& headword) const override {
    if (headword == "doorknob") return {"doorknobs"};
    if (headword == "take care of") return {"took care of", "taking care of"};
    return {};
  }
};

// The order of the alternates is part of what is checked. For "kick the bucket, to bite the dust"
// the first variant is the term; the second variant, the whole headword and the second variant
// without "to " follow, and the key without its comma comes last. A key is added only when its
// fold equals that of no form: "ocd" folds like "OCD" and adds nothing, while "obsessivecompulsive
// disorder" lacks the hyphen and is added.
TEST(FreeDictConverter, EveryFormOfAnEntryBecomesAnAlternate) {
  struct Case {
    const char* text;
    std::vector<std::string_view> keys;
    const char* term;
    std::vector<std::string> alternates;
    uint64_t keyAlternates;
  };
  const Case cases[] = {
      // Keys that a form of the entry answers need nothing more.
      {"go /g/ (went /w/ <>, gone /g/ <>) <v>\ngehen", {"went", "go", "gone"}, "go", {"went", "gone"}, 0},
      {"obsessive-compulsive disorder /o/ (OCD /o/)\nx", {"ocd", "obsessivecompulsive disorder"},
       "obsessive-compulsive disorder", {"OCD", "obsessivecompulsive disorder"}, 1},
      {"punched card /p/ (p.c. /p/)\nx", {"pc", "punched card"}, "punched card", {"p.c.", "pc"}, 1},
      {"kick the bucket, to bite the dust /k/\nx", {"kick the bucket to bite the dust"}, "kick the bucket",
       {"to bite the dust", "kick the bucket, to bite the dust", "bite the dust", "kick the bucket to bite the dust"},
       1},
      {"take care of sb./sth. /t/\nx", {"take care of sbsth"}, "take care of sb./sth.",
       {"take care of", "took care of", "taking care of", "take care of sbsth"}, 1},
      // The compiler cuts a term at a lone slash ("shut tight"): the key
      // needs a form of its own.
      {"shut tight / tightly /s/\nx", {"shut tight tightly"}, "shut tight / tightly", {"shut tight tightly"}, 1},
      {"doorknob /d/\nx", {"doorknob"}, "doorknob", {"doorknobs"}, 0},
      {"Wall-Eyed /w/\nx", {"walleyed", "wall eyed", "wall-eyed"}, "Wall-Eyed", {"walleyed", "wall eyed"}, 2},
      {"Did you have a nice time? /d/\nx", {"did you have a nice time"}, "Did you have a nice time?",
       {"did you have a nice time"}, 1},
      // A headword line without a headword: the entry goes by its key.
      {"\nx", {"", "dollar"}, "dollar", {}, 0},
      {"\xE2\x80\xA6 ago /a/\nx", {" ago"}, "\xE2\x80\xA6 ago", {"ago"}, 1},
  };
  // Knows "take care of" but not "take care of sb./sth.", so that case passes only if the forms
  // are asked for after the placeholders have been removed.
  const CFakeInflections inflections;
  for (const Case& c : cases) {
    const FreeDict::SWordForms word = FreeDict::FormsOfEntry(FreeDict::ParseEntry(c.text), c.keys, &inflections);
    EXPECT_EQ(word.term, c.term) << c.text;
    EXPECT_EQ(word.alternates, c.alternates) << c.text;
    // The count is a share of the alternates, not an addition to them: both alternates of
    // "Wall-Eyed" are keys, while its third key, "wall-eyed", folds to the term. A key that serves
    // as the term, such as "dollar", is not counted.
    EXPECT_EQ(word.keyAlternates, c.keyAlternates) << c.text;
  }
  // Outer blanks go and inner runs shrink to one, but the hyphen and the brackets stay, since
  // punctuation decides whether a key needs a form of its own.
  EXPECT_EQ(FreeDict::LookupFold("  Wall-Eyed  (x) "), L"wall-eyed (x)");
  // Lower case reaches beyond ASCII: the two UTF-8 bytes of the capital umlaut become one wide
  // character.
  EXPECT_EQ(FreeDict::LookupFold("\xC3\x84rger"), L"\u00E4rger");
}

// Words of a term of several words that have forms of their own are marked
// for the compiler, so that the expression matches those forms too.
TEST(FreeDictConverter, InflectedWordsOfAnExpressionAreMarked) {
  struct CWordForms : FreeDict::IInflectedForms {
    std::vector<std::string> FormsOf(const std::string& word) const override {
      if (word == "house") return {"houses"};
      if (word == "worship") return {"worships", "worshipped"};
      // A trap: a lookup made with the mark still on would find forms here, and the word would get
      // a second '/'.
      if (word == "/house") return {"never asked"};
      return {};
    }
  };
  const CWordForms forms;
  // Words are looked up whole, with hyphen and apostrophe: "house-warming" and "house's" have no
  // forms in this source, so the bare "house" alone is marked. A trailing blank is enough to take
  // "house " out of the one-word case.
  const std::pair<const char*, const char*> cases[] = {
      {"house of worship", "/house of /worship"},
      {"house", "house"},                            // one word: found as a form of its own
      {"/house of worship", "/house of /worship"},  // marked once
      {"shut tight / tightly", "shut tight / tightly"},
      {"of  house", "of  /house"},  // the blanks stay as written
      {"house ", "/house "},
      {"from ... house", "from ... house"},  // a placeholder: left whole
      {"house-warming of house's house", "house-warming of house's /house"},
  };
  for (const auto& [term, marked] : cases) {
    std::string text = term;
    FreeDict::MarkInflectedWords(text, forms);
    EXPECT_EQ(text, marked) << term;
  }
  // Through the entry: the term and its alternates of several words; without
  // inflections nothing is marked.
  const FreeDict::SEntry entry = FreeDict::ParseEntry("house of worship /h/\nx");
  EXPECT_EQ(FreeDict::FormsOfEntry(entry, {"house of worship"}, &forms).term, "/house of /worship");
  EXPECT_EQ(FreeDict::FormsOfEntry(entry, {"house of worship"}, nullptr).term, "house of worship");
}

// The file name without its folders is the second part of the URI, and the name without
// "freedict-" the third. A name without that prefix fills both, with the blank and the '!' turned
// into '_', because '!' separates the parts.
TEST(FreeDictConverter, EveryDictionaryHasAUriOfItsOwn) {
  EXPECT_EQ(FreeDict::DefaultUri("/usr/share/dictd/freedict-eng-deu"), "FreeDict!freedict-eng-deu!eng-deu");
  EXPECT_EQ(FreeDict::DefaultUri("freedict-eng-fra"), "FreeDict!freedict-eng-fra!eng-fra");
  EXPECT_EQ(FreeDict::DefaultUri("/x/my dict!"), "FreeDict!my_dict_!my_dict_");
}

// Gives each test a folder that is removed afterwards, and sets the test public key for version 0
// glossaries. The process id in the folder's name keeps test processes that run side by side
// apart.
class ConverterTest : public testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tvo_freedict_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(TVO::SetGlossaryVersion0PublicKey(TVO::TestKeys::kTestOnlyPublicKey));
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    // The key setting lives outside the fixture, so the default has to come back before other
    // tests of this process run.
    ASSERT_TRUE(TVO::SetGlossaryVersion0PublicKey(TVO::kDefaultStampPublicKey));
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Put(const std::string& name, const std::string& text) const {
    // The stream is a temporary that closes at the end of the statement, so the text is written
    // out before a converter opens the file.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::filesystem::path folder_;
};

// Writes a number as an index line holds it, the counterpart of Dictd::ParseNumber: most
// significant digit first, no padding. The loop runs at least once, so 0 becomes "A" and not an
// empty field, which the parser would refuse; 64 becomes "BA".
std::string B64(uint64_t value) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 64]);
    value /= 64;
  } while (value != 0);
  return text;
}

// Writes a small dictionary of the given entries (key, text) in dictd form;
// a key without text points to the entry before it.
void MakeDictionary(const std::string& base, const std::vector<std::pair<std::string, std::string>>& entries,
                    std::string extraIndex = "") {
  std::string dict;
  std::string index;
  size_t last = 0;
  for (const auto& [key, text] : entries) {
    // `last` stays at the start of the latest entry that has text, so one formula below serves
    // both kinds of key. After entries of 10 and 20 bytes, `last` is 10 and dict.size() 30; a key
    // without text then gets offset 10 and length 30 + 0 - 10 = 20, the same as the entry before
    // it.
    if (!text.empty()) last = dict.size();
    index += key + "\t" + B64(last) + "\t" + B64(dict.size() + text.size() - last) + "\n";
    dict += text;
  }
  // The extra lines go in unchanged after the valid ones, which lets a test add a broken line with
  // a known line number.
  std::ofstream(base + ".index", std::ios::binary) << index << extraIndex;
  std::ofstream(base + ".dict", std::ios::binary) << dict;
}

// The alternates of a long word record as stored: a count, then each
// with its length.
std::vector<std::string> LongAlternates(const std::string& bytes) {
  // Reads four bytes, high byte first. The cast to unsigned char keeps bytes from 0x80 on from
  // being sign-extended into the higher ones. Past the end the result is 0, so an empty field
  // counts as no alternates.
  const auto u32 = [&](size_t at) {
    return at + 4 > bytes.size() ? 0u
                                 : (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
                                       (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
                                       (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
                                       static_cast<unsigned char>(bytes[at + 3]);
  };
  std::vector<std::string> out;
  size_t at = 4;
  // Starts after the count. With "went" first, its length is read at 4 and its text at 8, and the
  // next length stands at 12. The check on the size ends the loop early on a cut-off field, before
  // substr could throw.
  for (uint32_t i = 0, n = u32(0); i < n && at + 4 <= bytes.size(); ++i) {
    const uint32_t length = u32(at);
    out.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  return out;
}

// A word record copied into plain strings. The definition keeps its stored form, so in a long
// record the length fields and the property block are still in it.
struct SWord {
  std::string term;
  std::string definition;
  std::vector<std::string> alternates;
};

// Collects the word records of a glossary file in the order they are read. The record type has to
// be looked at, since long and short records store their alternates differently.
std::vector<SWord> ReadWords(const std::string& path) {
  struct CWords : IGlossaryRecordsHandler {
    std::vector<SWord> words;
    bool HandleWord(int type, int, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                    const SCommonStringPointer& alternates) override {
      SWord word{TVGTest::Text(term), TVGTest::Text(definition), {}};
      const std::string stored = TVGTest::Text(alternates);
      if (type == TVGFormat::kLongWord) {
        word.alternates = LongAlternates(stored);
      } else {
        // A short record has no count, just one length byte before each alternate: "went" takes
        // five bytes, so the next one begins at 5.
        for (size_t at = 0; at < stored.size(); at += 1 + static_cast<unsigned char>(stored[at])) {
          word.alternates.push_back(stored.substr(at + 1, static_cast<unsigned char>(stored[at])));
        }
      }
      words.push_back(std::move(word));
      return true;
    }
  } handler;
  // Each byte of the path becomes one wide character, which is right for ASCII paths.
  CTVGFileInterpreter reader{WString(std::wstring(path.begin(), path.end()).c_str())};
  reader.Read(handler);
  return handler.words;
}

TEST_F(ConverterTest, IndexLinesOfOneEntryMakeOneWordThatEachOfThemReaches) {
  const std::string base = Path("freedict-eng-deu");
  MakeDictionary(base, {{"00databaseshort", "English-German test\n"},
                        {"00databaseinfo", "Info\n\nAvailability:\n\n  Copyright (C) nobody\n\nNotes:\n x\n"},
                        {"go", "go /g/ (went /w/ <>, gone /g/ <>) <v>\ngehen <v, intr>\n see: {going}\n\n"},
                        {"went", ""},
                        {"gone", ""},
                        {"ocd", "obsessive-compulsive disorder /o/ (OCD /o/)\nZwangsst\xC3\xB6rung <fem>\n"},
                        {"obsessivecompulsive disorder", ""},
                        {"cat", "cat\nKatze <fem>\n"}});
  // The second pass writes to the same output as the first, so replacing an existing glossary is
  // covered too.
  for (bool shortRecords : {false, true}) {
    FreeDict::SOptions options;
    options.base = base;
    options.output = Path("out.tvg");
    options.shortRecords = shortRecords;
    // The version whose public key SetUp has replaced by the test key.
    options.version = 0;
    options.privateKey = TVGTest::TestPrivateKey();
    FreeDict::SResult result;
    std::string error;
    ASSERT_TRUE(FreeDict::Convert(options, result, error)) << error;
    // Eight index lines less the two database ones leave six, and these point to three entries.
    // "go" and the disorder have two alternates each, of which one comes from a key.
    EXPECT_EQ(result.indexLines, 6u);
    EXPECT_EQ(result.words, 3u);
    EXPECT_EQ(result.alternates, 4u);
    EXPECT_EQ(result.keyAlternates, 1u);
    EXPECT_EQ(result.databaseEntries, 2u);
    EXPECT_EQ(result.uri, "FreeDict!freedict-eng-deu!eng-deu");
    const std::vector<SWord> words = ReadWords(options.output);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].term, "go");
    EXPECT_EQ(words[0].alternates, (std::vector<std::string>{"went", "gone"}));
    EXPECT_EQ(words[1].term, "obsessive-compulsive disorder");
    EXPECT_EQ(words[1].alternates, (std::vector<std::string>{"OCD", "obsessivecompulsive disorder"}));
    EXPECT_EQ(words[2].term, "cat");
    EXPECT_TRUE(words[2].alternates.empty());
    // The entry's text after conversion: each "<>" is gone, "<v>" has mathematical angle brackets,
    // "{going}" is a link and the blank lines at the end are cut. The headword and its own
    // pronunciation are missing because the term and property 27 carry them.
    const std::string text = "(went /w/, gone /g/) \xE2\x9F\xA8v\xE2\x9F\xA9\ngehen \xE2\x9F\xA8v, intr\xE2\x9F\xA9\n see: "
                             "<a href=\"tvword://going\">going</a>";
    const std::string block("\x14\x40\x1Bg", 4);
    if (shortRecords) {
      EXPECT_EQ(words[0].definition, text + block);
    } else {
      // The text is 89 bytes long, so one byte holds its length; from 256 bytes on, the zero bytes
      // put before it would have to change as well.
      const std::string length(1, static_cast<char>(text.size()));
      // A long record has a four-byte length before the text and another before the properties,
      // here 4 for the block. A short one, as checked above, has the block right behind the text.
      EXPECT_EQ(words[0].definition, std::string(3, '\0') + length + text + std::string("\0\0\0\x04", 4) + block);
    }
    TVGTest::CRecordingHandler handler;
    CTVGFileInterpreter reader{WString(std::wstring(options.output.begin(), options.output.end()).c_str())};
    reader.Read(handler);
    const auto has = [&](const std::string& call) {
      return std::find(handler.calls.begin(), handler.calls.end(), call) != handler.calls.end();
    };
    EXPECT_TRUE(has("property 1 English-German test"));
    EXPECT_TRUE(has("property 4 Copyright (C) nobody"));
    const int german = FreeDict::LanguageIndexOf("deu");
    // An unknown code gives -1, which the cast below would turn into an ordinary-looking byte.
    ASSERT_GT(german, 0);
    // The value is a four-byte number, high byte first. The explicit 14 covers the eleven visible
    // characters and three zero bytes, which a plain C string would drop.
    EXPECT_TRUE(has(std::string("property 8 \0\0\0", 14) + static_cast<char>(german)));
    EXPECT_TRUE(has("property 55 FreeDict!freedict-eng-deu!eng-deu"));
  }
}

TEST_F(ConverterTest, AGivenUriReplacesTheDerivedOne) {
  const std::string base = Path("freedict-eng-fra");
  MakeDictionary(base, {{"cat", "cat\nchat\n"}});
  FreeDict::SOptions options;
  options.base = base;
  options.output = Path("out.tvg");
  // Left empty, the base would give "FreeDict!freedict-eng-fra!eng-fra" instead.
  options.uri = "Mine!cats!1";
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  ASSERT_TRUE(FreeDict::Convert(options, result, error)) << error;
  TVGTest::CRecordingHandler handler;
  CTVGFileInterpreter reader{WString(std::wstring(options.output.begin(), options.output.end()).c_str())};
  reader.Read(handler);
  EXPECT_NE(std::find(handler.calls.begin(), handler.calls.end(), "property 55 Mine!cats!1"), handler.calls.end());
}

// A conversion that fails leaves the file it was to replace as it was, and
// no temporary file beside it.
TEST_F(ConverterTest, AFailedConversionKeepsTheOldFile) {
  const std::string base = Path("freedict-eng-fra");
  Put("out.tvg", "old");
  FreeDict::SOptions options;
  options.base = base;
  options.output = Path("out.tvg");
  options.shortRecords = true;
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  // 70000 bytes do not fit a short record, so the first run fails on the content of the
  // dictionary.
  MakeDictionary(base, {{"a", "a\n" + std::string(70000, 'x') + "\n"}});
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  // The second run fails for another reason: with long records the entry's size is no obstacle,
  // and the empty key is refused.
  options.privateKey = "";
  options.shortRecords = false;
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "malformed private-key record");
  std::ifstream in(Path("out.tvg"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
  size_t files = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 3u);  // the dictionary's two files and out.tvg
}

TEST_F(ConverterTest, MissingInputsAreNamedWithTheirCause) {
  FreeDict::SOptions options;
  options.base = Path("none");
  options.output = Path("out.tvg");
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  // Neither file of this dictionary exists; the index is the one to be reported.
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, Path("none.index") + ": No such file or directory");
  MakeDictionary(Path("d"), {{"a", "a\nb\n"}});
  // The index stays in place, so the run gets as far as the dictionary, and the message names the
  // plain .dict rather than a .dict.dz.
  std::filesystem::remove(Path("d.dict"));
  options.base = Path("d");
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, Path("d.dict") + ": No such file or directory");
  std::filesystem::create_directories(Path("d.dict"));
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, Path("d.dict") + ": Is a directory");
}

TEST_F(ConverterTest, BadIndexLinesAreRefusedWithTheirLine) {
  const std::string base = Path("freedict-eng-fra");
  FreeDict::SOptions options;
  options.base = base;
  options.output = Path("out.tvg");
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  // ZZ is a valid number, 25 * 64 + 25 = 1625, but the dictionary holds 4 bytes. The line
  // therefore passes the parser and is refused when its range is compared with the text.
  MakeDictionary(base, {{"a", "a\nx\n"}}, "b\tA\tZZ\n");
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "index line 2: entry lies outside " + base + ".dict");
  MakeDictionary(base, {{"a", "a\nx\n"}}, "b\tA\t*\n");
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "index line 2: bad number");
  options.shortRecords = true;
  // The index is well formed here and the entry itself is too long; the message still names the
  // index line that points to it.
  MakeDictionary(base, {{"a", "a\n" + std::string(70000, 'x') + "\n"}});
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "index line 1: entry too long for a short record");
}

// The real eng-fra dictionary: every entry comes back as one word with
// the term, the alternates and the definition the entry gives.
TEST_F(ConverterTest, EngFraReadsBackEntryForEntry) {
  const std::string base = "/usr/share/dictd/freedict-eng-fra";
  if (!std::filesystem::exists(base + ".index")) {
    GTEST_SKIP() << "dict-freedict-eng-fra is not installed";
  }
  FreeDict::SOptions options;
  options.base = base;
  options.output = Path("eng-fra.tvg");
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  ASSERT_TRUE(FreeDict::Convert(options, result, error)) << error;
  const std::vector<SWord> words = ReadWords(options.output);
  ASSERT_EQ(words.size(), result.words);

  std::string indexText;
  {
    std::ifstream file(base + ".index", std::ios::binary);
    indexText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::vector<Dictd::SIndexEntry> index;
  ASSERT_TRUE(Dictd::ParseIndex(indexText, index, error)) << error;
  std::string dict;
  // The compressed form is read here, while the small dictionaries of the other tests are plain
  // .dict files.
  ASSERT_TRUE(Dictd::ReadDictionary(base + ".dict.dz", dict, error)) << error;
  // A four-byte length, high byte first, as long records store it; each cast keeps the low byte of
  // the shifted value.
  const auto be32 = [](size_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  // eng-fra has one index line per entry.
  size_t word = 0;
  // Differences are counted and the first four reported, so that one general error does not print
  // a message for every entry.
  size_t mismatches = 0;
  for (const Dictd::SIndexEntry& entry : index) {
    // Database entries have no word record, so they must not advance `word`, or each later
    // comparison would be off by one.
    if (FreeDict::IsDatabaseEntry(entry)) continue;
    ASSERT_LT(word, words.size());
    const FreeDict::SEntry parsed = FreeDict::ParseEntry(std::string_view(dict).substr(entry.offset, entry.length));
    // The expected values come from the converter's own functions, so this test checks that
    // nothing is lost or reordered between them and the file, not that the parsing is right. The
    // null source matches the options above, which set no inflections.
    const FreeDict::SWordForms forms = FreeDict::FormsOfEntry(parsed, {entry.key}, nullptr);
    const std::string text = FreeDict::DefinitionMarkup(parsed);
    const std::string block = FreeDict::PronunciationBlock(parsed.pronunciation);
    const SWord& got = words[word++];
    if (got.term != forms.term || got.alternates != forms.alternates ||
        got.definition != be32(text.size()) + text + be32(block.size()) + block) {
      if (++mismatches < 5) ADD_FAILURE() << "index line " << entry.line << ": " << got.term;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(word, words.size());
  // Holds only when no two lines share an entry, which the pairing of lines and words above relies
  // on.
  EXPECT_EQ(result.indexLines, words.size());
}

}  // namespace
