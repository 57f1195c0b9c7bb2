#include "engine/linguistics/corrections/phonetic/phonet_rules.h"

#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace phon {
namespace {

// A rule set over ASCII: letters are A-Z and a-z, upper case as the C library.
std::unique_ptr<PhonetParmsImpl> Rules(const std::string& body, const std::string& options = "") {
  std::istringstream in("version 1\n" + options + body);
  std::unique_ptr<PhonetParmsImpl> parms(load_phonet_rules(in));
  init_phonet_charinfo(*parms);
  init_phonet_hash(*parms);
  return parms;
}

std::string Key(const PhonetParms& parms, const std::string& word) {
  std::vector<char> out(word.size() + 1, '\x7f');
  const int n = phonet(word.c_str(), out.data(), parms);
  EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  return std::string(out.data(), static_cast<size_t>(n));
}

TEST(Phonet, PatternElements) {
  struct Case {
    const char* rules;
    const char* word;
    const char* key;
  };
  const Case cases[] = {
      {"A _\nB B\n", "abab", "BB"},           // "_" removes; no rule drops the byte
      {"B B\n", "bcb", "BB"},                 // C has no rule
      {"AB X\nA Y\nB Z\n", "abb", "XZ"},      // longest first-listed rule wins; rules of a byte in order
      {"A(BC) X\nA Y\nB B\nC C\n", "acb", "XB"},  // group takes one byte
      {"A(BC) X\nA Y\nD D\n", "ad", "YD"},        // group byte not in the group
      {"AB- X\nB Y\n", "ab", "XY"},               // hyphen leaves B to be processed
      {"A-- X\nA Y\n", "ab", "Y"},                // more hyphens than letters never applies
      {"A^ X\nA Y\nB B\n", "aba", "XBY"},         // "^" only at the start
      {"A^ X\nA Y\n", "-a", "X"},                 // ... or after a non-letter
      {"A$ X\nA Y\nB B\n", "aba", "YBX"},         // "$" only at the end after a letter
      {"A$ X\nA Y\n", "a", "Y"},                  // one letter: no letter before it
      {"AB^^ X\nB^ Z\nB B\n", "abb", "XZ"},       // "^^": the rest is a new word
      {"A< B\nB C\n", "ab", "CC"},                // "<" writes into the word, which is read again
      {"AB< X\nX Y\nB B\n", "ab", "Y"},
      {"A LONGREPLACEMENT\n", "aa", "LO"},        // a key never outgrows its word
      {"A ^^\n", "aaa", "^^^"},                   // "^^" as a replacement is just text, cut at the word's length
      {"AB^^- X\nB B\n", "ab", "X"},              // "^^" then a hyphen: the pattern ends oddly, never read past
  };
  for (const Case& c : cases) {
    auto parms = Rules(c.rules);
    EXPECT_EQ(Key(*parms, c.word), c.key) << c.rules << " / " << c.word;
  }
}

TEST(Phonet, CollapseAndFollowup) {
  auto plain = Rules("B B\nA _\n");
  EXPECT_EQ(Key(*plain, "bab"), "BB");
  auto collapse = Rules("B B\nA _\n", "collapse_result 1\n");
  EXPECT_EQ(Key(*collapse, "bab"), "B");
  // Replacement bytes other than the last are never doubled.
  auto pairs = Rules("A XXY\n");
  EXPECT_EQ(Key(*pairs, "aaaa"), "XYXY");

  // A longer rule of the last matched byte takes precedence unless followup is off.
  const char* rules = "AB X\nA Y\nBCD Z\nB W\nC C\nD D\n";
  EXPECT_EQ(Key(*Rules(rules), "abcd"), "YZ");
  for (const char* off : {"followup 0\n", "followup false\n", "followup yes\n"}) {
    EXPECT_EQ(Key(*Rules(rules, off), "abcd"), "XCD") << off;
  }
}

TEST(Phonet, EmptyWordsAndEmptyRuleSets) {
  auto parms = Rules("A A\n");
  EXPECT_EQ(Key(*parms, ""), "");
  auto none = Rules("");
  EXPECT_EQ(Key(*none, "abc"), "");
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(none->hash[b], -1);
  }
}

TEST(Phonet, LongWordsUseTheHeap) {
  auto parms = Rules("A A\n");
  const std::string word(1000, 'a');
  EXPECT_EQ(Key(*parms, word), std::string(1000, 'A'));
}

TEST(PhonetRules, LoaderOptionsAndErrors) {
  std::istringstream text(
      "# comment\nversion 1.0  \nfollowup false\ncollapse_result true\r\nAB X # trailing\nB _\nC _\nversion 2\n");
  std::unique_ptr<PhonetParmsImpl> parms(load_phonet_rules(text));
  EXPECT_EQ(parms->version, "2");
  EXPECT_FALSE(parms->followup);
  EXPECT_TRUE(parms->collapse_result);
  ASSERT_STREQ(parms->rules[0], "AB");
  EXPECT_STREQ(parms->rules[1], "X");
  EXPECT_EQ(parms->rules[3], PhonetParms::rules_end);  // "_"
  EXPECT_EQ(parms->rules[5], PhonetParms::rules_end);
  EXPECT_EQ(parms->rules[6], PhonetParms::rules_end);

  std::ostringstream dumped;
  dump_phonet_rules(dumped, *parms);
  EXPECT_EQ(dumped.str(),
            "version         2\nfollowup        0\ncollapse_result 1\n\n"
            "AB                   X\nB                    _\nC                    _\n");

  std::unique_ptr<PhonetParms> copy(parms->clone());
  parms.reset();
  EXPECT_STREQ(copy->rules[0], "AB");
  EXPECT_STREQ(copy->rules[1], "X");

  // Rules that could never work as written are refused with their line.
  const struct {
    const char* text;
    const char* message;
  } malformed[] = {
      {"version 1\nA B\nC\n", "stream: line 3: the rule C has no replacement (\"_\" for none)"},
      {"version 1\nA(BC X\n", "stream: line 2: the group of the rule A(BC is not closed"},
      {"version 1\nAB) X\n", "stream: line 2: the rule AB) closes a group it did not open"},
      {"version 1\nAB X\nB Y\n# a comment\nA Z\n",
       "stream: line 5: the rule A stands apart from the rules for its first letter (line 2), which must stand together"},
  };
  for (const auto& c : malformed) {
    std::istringstream in(c.text);
    try {
      delete load_phonet_rules(in);
      ADD_FAILURE() << c.text;
    } catch (const BadFileFormat& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }

  std::istringstream noVersion("A B\n");
  try {
    load_phonet_rules(noVersion);
    FAIL();
  } catch (const BadFileFormat& e) {
    EXPECT_EQ(e.number(), 2300);
    EXPECT_EQ(e.message(), "stream: You must specify a version string");
  }
}

// A stream whose second reading differs from the first.
class ChangingBuffer : public std::stringbuf {
 public:
  ChangingBuffer() : std::stringbuf("version 1\nA B\n") {}

 protected:
  pos_type seekpos(pos_type, std::ios_base::openmode) override {
    str("version 1\nA BCDEFGH\nB C\n");
    return 0;
  }
};

TEST(PhonetRules, PassesThatDisagreeAreAnError) {
  ChangingBuffer buffer;
  std::istream in(&buffer);
  try {
    load_phonet_rules(in);
    FAIL();
  } catch (const FileException& e) {
    EXPECT_EQ(e.file(), "stream");
    EXPECT_EQ(e.message(), "An unknown error accrued when reading stream.");
  }
}

TEST(PhonetRules, TextHelpers) {
  EXPECT_EQ(trim_comments("a b # c"), "a b ");
  EXPECT_EQ(trim_space(" \t a b \n"), "a b");
  EXPECT_EQ(trim_space(" \t"), "");
  EXPECT_TRUE(to_bool("1"));
  EXPECT_TRUE(to_bool("true"));
  EXPECT_FALSE(to_bool("TRUE"));
  EXPECT_FALSE(to_bool("0"));
}

}  // namespace
}  // namespace phon
