/*
 * Writes small Hunspell affix and word files into the test's temporary folder, loads them with
 * CInflections::Load and compares what FormsOf returns for chosen headwords. WritePair makes the
 * two files, LoadPair turns them into an object, and Joined flattens the returned forms into one
 * string that a table can hold. The load test instead feeds paths that must fail and compares the
 * whole error text. The last test checks the mapping from language codes to dictionary paths and
 * package names, and loads nothing.
 */
#include "tools/inflect/inflections.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Inflect::CInflections;

// Keeps the order of the forms, so a comparison checks order as well as content. An empty list
// gives "", which is how the tables below say that a headword has no forms.
std::string Joined(const std::vector<std::string>& forms) {
  std::string out;
  for (size_t i = 0; i < forms.size(); ++i) out += (i == 0 ? "" : " ") + forms[i];
  return out;
}

// A dictionary pair written into the test's own folder.
struct SPair {
  std::string dic;
  std::string aff;
};

// Each test passes its own name, so pairs don't overwrite each other. The streams are temporaries
// that close at the end of their statement, so both files are complete before Load opens them.
// Binary mode keeps bytes such as \xDF and the line ends as given.
SPair WritePair(const std::string& name, const std::string& aff, const std::string& dic) {
  const SPair pair{testing::TempDir() + name + ".dic", testing::TempDir() + name + ".aff"};
  std::ofstream(pair.aff, std::ios::binary) << aff;
  std::ofstream(pair.dic, std::ios::binary) << dic;
  return pair;
}

// A failed load is recorded here with its reason, but the null pointer is still returned; callers
// need their own ASSERT_NE before they use it.
std::unique_ptr<CInflections> LoadPair(const SPair& pair) {
  std::string error;
  std::unique_ptr<CInflections> inflections = CInflections::Load(pair.dic, pair.aff, error);
  EXPECT_NE(inflections, nullptr) << error;
  return inflections;
}

// Rule S adds s unless the word ends in y, turns a consonant plus y into ies (city, cities) and
// keeps a vowel plus y. H and D add only a hyphen, after and before the word, which gives the
// compound pieces "Haus-" and "-Haus". ICONV rewrites the headword before lookup, OCONV the forms
// on the way out.
const char kEnglishLikeAff[] =
    "SET UTF-8\n"
    "KEEPCASE k\nFORBIDDENWORD !\n"
    "ICONV 3\nICONV ’ '\nICONV ij ĳ\nICONV IJ Ĳ\n"
    "OCONV 2\nOCONV ĳ ij\nOCONV Ĳ IJ\n"
    "SFX S Y 3\nSFX S 0 s [^y]\nSFX S y ies [^aeiou]y\nSFX S 0 s [aeiou]y\n"
    "SFX M Y 1\nSFX M 0 's .\n"
    "SFX E Y 1\nSFX E 0 es .\n"
    "SFX H Y 1\nSFX H 0 - .\n"
    "PFX D Y 1\nPFX D 0 - .\n";
// The first line is the number of entries and has to follow when one is added. The flag on
// "mouses" is the one declared as FORBIDDENWORD above, so it cancels the plural that mouse/S would
// give.
const char kEnglishLikeDic[] =
    "11\n"
    "doorknob/SM\n"
    "mouse/SM\n"
    "mouses/!\n"
    "city/S\n"
    "Paris/M\n"
    "NATO/kM\n"
    "bĳ/S\n"
    "Haus/HDE\n"
    "ad hoc/S\n"
    "bucket/S\n"
    "don't/S\n";

TEST(Inflections, CaseOfTheHeadwordAndOfTheEntryDecideTheForms) {
  const std::unique_ptr<CInflections> inflections = LoadPair(WritePair("case", kEnglishLikeAff, kEnglishLikeDic));
  ASSERT_NE(inflections, nullptr);
  struct Case {
    const char* headword;
    const char* forms;
  };
  // For example, "bij" becomes "bĳ" through ICONV, matches the entry, gains s by rule S and is
  // written back as "bijs" through OCONV. The last row is a byte that can't occur in UTF-8 and
  // must give no forms.
  const Case cases[] = {
      {"doorknob", "doorknob's doorknobs"},
      {"Doorknob", "Doorknob's Doorknobs"},
      {"DOORKNOB", "DOORKNOB'S DOORKNOBS"},
      {"doorknobs", ""},     // a form, not an entry
      {"mouse", "mouse's"},  // "mouses" is forbidden
      {"city", "cities"},
      {"CITY", "CITIES"},
      {"Paris", "Paris's"},
      {"paris", ""},  // the entry is capitalised: no lower-case forms
      {"PARIS", "PARIS'S"},
      {"NATO", "NATO's"},
      {"Nato", ""},  // KEEPCASE: never recased
      {"nato", ""},
      // ICONV on the headword; OCONV on the forms where the headword is
      // written that way.
      {"bij", "bijs"},
      {"bĳ", "bĳs"},
      {"don’t", "don't don'ts"},  // the list's own spelling is a form too
      // Pieces of hyphenated compounds stay out.
      {"Haus", "Hauses"},
      // An expression the list holds; one it does not, though its last
      // word is there.
      {"ad hoc", "ad hocs"},
      {"kick the bucket", ""},
      {"", ""},
      {"\xFF", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(inflections->FormsOf(c.headword)), c.forms) << c.headword;
}

TEST(Inflections, TurkishDottedAndDotlessIKeepTheirCase) {
  const std::unique_ptr<CInflections> inflections =
      LoadPair(WritePair("turkish", "SET UTF-8\nLANG tr_TR\nSFX S Y 1\nSFX S 0 de .\n", "2\nizmir/S\nIrak/S\n"));
  ASSERT_NE(inflections, nullptr);
  EXPECT_EQ(Joined(inflections->FormsOf("İzmir")), "İzmirde");
  EXPECT_EQ(Joined(inflections->FormsOf("İZMİR")), "İZMİRDE");
  EXPECT_EQ(Joined(inflections->FormsOf("IRAK")), "IRAKDE");
  // Under tr_TR the small form of "Izmir" is "ızmir", which the list doesn't hold.
  EXPECT_EQ(Joined(inflections->FormsOf("Izmir")), "") << "I is the capital of ı, not of i";
}

// Both rules strip the whole word "is", which FULLSTRIP permits. The first adds nothing and leaves
// an empty form, the second adds "ont"; only "ont" may come back.
TEST(Inflections, FormsStrippedToNothingAreLeftOut) {
  const std::unique_ptr<CInflections> inflections =
      LoadPair(WritePair("fullstrip", "SET UTF-8\nFULLSTRIP\nSFX A Y 2\nSFX A is 0 .\nSFX A is ont .\n", "1\nis/A\n"));
  ASSERT_NE(inflections, nullptr);
  // The vectors are compared directly, so an empty form would show as an element of its own.
  EXPECT_EQ(inflections->FormsOf("is"), std::vector<std::string>{"ont"});
  EXPECT_EQ(inflections->FormsOf("IS"), std::vector<std::string>{"ONT"});
}

// Byte \xDF is ß in ISO8859-1. The literal is split after it because the following e would
// otherwise be read as part of the hex escape. The rule swaps the final e for en, giving Straßen.
TEST(Inflections, SingleByteDictionariesGiveUtf8Forms) {
  const std::unique_ptr<CInflections> inflections =
      LoadPair(WritePair("latin1", "SET ISO8859-1\nSFX S Y 1\nSFX S e en e\n",
                         "1\nStra\xDF"
                         "e/S\n"));
  ASSERT_NE(inflections, nullptr);
  EXPECT_EQ(Joined(inflections->FormsOf("Straße")), "Straßen");
  EXPECT_EQ(Joined(inflections->FormsOf("Stra\xDF"
                                        "e")),
            "")
      << "headwords are UTF-8";
  // The letter ł has no place in ISO8859-1, so this headword can't be put into the dictionary's
  // encoding and yields nothing.
  EXPECT_EQ(Joined(inflections->FormsOf("Straßeł")), "");
}

TEST(Inflections, LoadNamesTheFileAndTheCause) {
  const SPair good = WritePair("good", "SET UTF-8\n", "1\nword\n");
  // The open bracket is on the third line of the affix file, hence the ":3:" in the expected
  // message.
  const SPair damaged = WritePair("damaged", "SET UTF-8\nSFX A Y 1\nSFX A 0 s [x\n", "1\nword\n");
  const std::string folder = testing::TempDir() + "folder.aff";
  // The result is not checked, since a folder left by an earlier run serves as well.
  mkdir(folder.c_str(), 0700);
  const std::string missing = testing::TempDir() + "missing.dic";
  struct Case {
    std::string dic;
    std::string aff;
    std::string error;
  };
  const Case cases[] = {
      {missing, good.aff, missing + ": No such file or directory"},
      {good.dic, folder, folder + ": Is a directory"},
      {good.dic, damaged.aff, damaged.aff + ":3: condition '[x' has an unmatched bracket"},
      {"-", good.aff, "-: a dictionary is read from a file, not standard input"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CInflections::Load(c.dic, c.aff, error), nullptr) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// The Debian dictionaries (deps/inflections.txt).

TEST(DebianHunspellPair, NamesTheFilesOfEachLanguageByEitherCode) {
  const std::optional<Inflect::SHunspellPair> english = Inflect::DebianHunspellPair("en");
  ASSERT_TRUE(english.has_value());
  EXPECT_EQ(english->dic, "/usr/share/hunspell/en_US.dic");
  EXPECT_EQ(english->aff, "/usr/share/hunspell/en_US.aff");
  EXPECT_EQ(Inflect::DebianHunspellPair("deu", "/x")->aff, "/x/de_DE.aff");
  EXPECT_EQ(Inflect::DebianHunspellPackage("fra"), "hunspell-fr");
  // "EN" is among the codes without a pair because the lookup distinguishes case.
  for (const char* none : {"jpn", "xx", "", "EN"}) {
    EXPECT_FALSE(Inflect::DebianHunspellPair(none).has_value()) << none;
    EXPECT_EQ(Inflect::DebianHunspellPackage(none), "") << none;
  }
}

}  // namespace
