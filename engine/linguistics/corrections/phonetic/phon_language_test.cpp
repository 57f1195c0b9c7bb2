/*
 * Builds Language objects from configuration, charset and rules texts held in memory and checks
 * the keys, character flags, word checks and comparisons they give. AsciiCharset writes the
 * charset text, Source stores it with a configuration under language number 3, and a test then
 * constructs a Language from that source. Texts must be stored before that construction, because
 * the constructor itself reads and judges them: malformed ones make it throw.
 */
#include "engine/linguistics/corrections/phonetic/phon_language.h"

#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace phon {
namespace {

// An ASCII character-set text: letters are letters with their C-library case
// pairs; b and p key as B, vowels as nothing, other letters as themselves in
// capitals. Accents: 'e' with "de-accent" from '3'.
std::string AsciiCharset(const std::function<std::string(int)>& tail = nullptr) {
  std::string text = "first heading\nsecond heading\n";
  for (int b = 0; b < 256; ++b) {
    // The bound keeps bytes from 128 up out of the letters, whatever the C locale says of them.
    const bool letter = b < 128 && std::isalpha(b);
    int sl = 0;
    if (letter) {
      const int u = std::toupper(b);
      sl = u == 'P' ? 'B' : std::strchr("AEIOU", u) != nullptr ? 0 : u;
    }
    const int lower = b < 128 ? std::tolower(b) : b;
    const int upper = b < 128 ? std::toupper(b) : b;
    const int base = b == '3' ? 'e' : b;
    // A record is the byte, its class word and six numbers. For 'p' it reads 112 letter 112 80 112
    // 66 112 112, where 66 is the 'B' it shares with 'b'; for '3' the last number is 101, the 'e'.
    text += std::to_string(b) + (letter ? " letter " : b == ' ' ? " space " : " other ") + std::to_string(lower) +
            " " + std::to_string(upper) + " " + std::to_string(lower) + " " + std::to_string(sl) + " " +
            std::to_string(lower) + " " + std::to_string(base);
    // A tail that differs for one byte lets a test spoil that record and leave the other 255 well
    // formed.
    text += tail ? tail(b) : "\n";
  }
  return text;
}

// Registers the charset in capitals while the name reads back as iso8859-1, so the tests also
// depend on the lookup ignoring case.
struct Source : CPlainTextDataSource {
  explicit Source(const std::string& config, const std::string& charset = AsciiCharset()) {
    SetConfiguration(3, config);
    AddCharset("ISO8859-1", charset);
  }
};

TEST(PhonLanguage, DefaultsAndTheGenericKey) {
  Source source("name test\n");
  Language language(3, source);
  EXPECT_EQ(language.charset(), "iso8859-1");
  EXPECT_STREQ(language.soundslike().name(), "generic");
  // All three letters key as B, and neighbours with the same key merge into one. In bob the vowel
  // adds nothing to the key but still parts the two letters, so both stay.
  EXPECT_EQ(language.to_soundslike("bpb"), "B");
  EXPECT_EQ(language.to_soundslike("bob"), "BB");
  EXPECT_EQ(language.to_soundslike("BOB"), "BB");
  EXPECT_EQ(language.to_soundslike(""), "");
  EXPECT_EQ(language.GetLanguageNumber(), 3);
  EXPECT_TRUE(language.is_lower('\0') && language.is_upper('\0'));
  EXPECT_EQ(language.char_type(' '), 1);
  EXPECT_EQ(language.de_accent('3'), 'e');
}

TEST(PhonLanguage, SetUpFailures) {
  struct Case {
    const char* what;
    std::string config;
    std::string charset;
  };
  std::string cut = AsciiCharset();
  cut.pop_back();  // the 256th record without its line break
  // The shortest record takes 20 characters with its line break, so the text cut to 1000
  // characters holds fewer than 50 of the 256 records.
  const Case cases[] = {
      {"no name", "charset iso8859-1\n", AsciiCharset()},
      {"blank before a line end", "name t\n", AsciiCharset([](int b) { return b == 77 ? " \n" : "\n"; })},
      {"no line break after the last record", "name t\n", cut},
      {"fewer records", "name t\n", AsciiCharset().substr(0, 1000)},
      {"a field that is not a number", "name t\n", "a\nb\nx letter 1 2 3 4 5 6\n"},
      {"a first field past 32 bits", "name t\n", "a\nb\n99999999999 letter 1 2 3 4 5 6\n"},
      {"a bad configuration line", "name t\nrun-together maybe\n", AsciiCharset()},
      {"four run-together middle bytes", "name t\nrun-together-middle abcd\n", AsciiCharset()},
  };
  for (const Case& c : cases) {
    // Built outside the assertion, so that only an exception from the Language constructor counts.
    Source source(c.config, c.charset);
    EXPECT_THROW(Language(3, source), Exception) << c.what;
  }
  Source noCharset("name t\ncharset koi8-r\n");
  // Here the configuration is found but names a charset that was not added; number 4 has no
  // configuration at all, which is a different exception.
  EXPECT_THROW(Language(3, noCharset), UnprovidedCharsetDataException);
  EXPECT_THROW(Language(4, noCharset), UnprovidedLanguageConfigurationException);
  // A record may run over several lines as long as its last field ends one.
  Source split("name t\n", AsciiCharset([](int b) { return b == 5 ? "\r\n" : "\n"; }));
  EXPECT_NO_THROW(Language(3, split));
}

TEST(PhonLanguage, SpecialCharactersAndRunTogetherMiddle) {
  // Each special character is followed by three marks for beginning, middle and end, a star
  // allowing it there: the apostrophe may stand only in the middle, the hyphen only at the
  // beginning.
  Source source("name t\nspecial ' -*- - *-- x\nrun-together-middle aB\n");
  Language language(3, source);
  EXPECT_FALSE(language.special('\'').begin);
  EXPECT_TRUE(language.special('\'').middle);
  EXPECT_FALSE(language.special('\'').end);
  EXPECT_TRUE(language.special('-').begin);
  EXPECT_FALSE(language.special('x').any());  // a last word without its partner
  // The bytes come back in lower case and in reverse order.
  EXPECT_EQ(language.run_together_middle(), "ba");
}

TEST(PhonLanguage, VariantsByName) {
  const std::string rules = "version 7\nB P\nO _\n";
  struct Case {
    const char* soundslike;
    bool withRules;
    const char* variant;
  };
  // Names are matched with their case, so Generic does not pick the generic variant and the rules
  // are used. Without rules, phonet and an unknown name both end at generic.
  const Case cases[] = {
      {"generic", true, "generic"}, {"none", true, "none"},       {"phonet", true, "phonet"},
      {"Generic", true, "phonet"},  {"phonet", false, "generic"}, {"anything", false, "generic"},
  };
  for (const Case& c : cases) {
    Source source(std::string("name t\nsoundslike ") + c.soundslike + "\n");
    if (c.withRules) {
      source.SetRules(3, rules);
    }
    Language language(3, source);
    EXPECT_STREQ(language.soundslike().name(), c.variant) << c.soundslike;
  }
  Source phonet("name t\nsoundslike phonet\n");
  phonet.SetRules(3, rules);
  Language language(3, phonet);
  // The first rule turns each b into P and the second drops the o, which leaves PP.
  EXPECT_EQ(language.to_soundslike("bob"), "PP");
  EXPECT_EQ(language.soundslike().version(), "7");
  EXPECT_EQ(language.soundslike().soundslike_chars(), "P");

  Source none("name t\nsoundslike none\nspecial ' -*-\n");
  Language stripped(3, none);
  EXPECT_EQ(stripped.to_soundslike("AbC"), "abc");
  EXPECT_EQ(stripped.soundslike().soundslike_chars().front(), '\'');

  Source bad("name t\nsoundslike phonet\n");
  bad.SetRules(3, "B P\n");
  EXPECT_THROW(Language(3, bad), BadFileFormat);
}

TEST(PhonLanguage, WordValidity) {
  Source source("name t\nspecial ' -*- - *--\n");
  Language language(3, source);
  struct Case {
    const char* word;
    const char* message;  // null: valid
  };
  const Case cases[] = {
      {"abc", nullptr},
      {"a'b", nullptr},
      {"", "Invalid word \"\": Empty string."},
      {"'ab", "Invalid word \"'ab\": The character ''' may not appear at the beginning of a word."},
      // A byte allowed only at the beginning still counts as a middle byte.
      {"-ab", "Invalid word \"-ab\": The character '-' may not appear at the middle of a word."},
      {"-", "Invalid word \"-\": Does not contain any letters."},
      {"--a", "Invalid word \"--a\": Does not contain any letters."},
      {"a-b", "Invalid word \"a-b\": The character '-' may not appear at the middle of a word."},
      {"ab'", "Invalid word \"ab'\": The character ''' may not appear at the end of a word."},
  };
  for (const Case& c : cases) {
    if (c.message == nullptr) {
      EXPECT_NO_THROW(check_if_valid(language, c.word)) << c.word;
      continue;
    }
    try {
      check_if_valid(language, c.word);
      // Reached only when nothing was thrown; without it a word accepted by mistake would pass
      // unnoticed.
      ADD_FAILURE() << c.word;
    } catch (const InvalidWord& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(PhonLanguage, SensitiveComparison) {
  Source source("name t\nspecial - *-*\n");
  Language language(3, source);
  struct Case {
    bool caseIgnored, accentsIgnored, accentsStripped;
    const char* w;
    const char* s;
    bool match;
  };
  // The relation is one-sided: a capitalised w matches a lower-case s, but a lower-case w does not
  // match a capitalised s.
  const Case cases[] = {
      {false, false, false, "word", "word", true},
      {false, false, false, "Word", "word", true},   // capital first letter of a lower-case word
      {false, false, false, "wOrd", "word", false},
      {false, false, false, "WORD", "word", true},   // all capitals
      {false, false, false, "word", "Word", false},
      {true, false, false, "wOrD", "WoRd", true},
      {true, false, true, "e", "3", true},
      {false, false, false, "-ab", "ab", true},       // a leading byte that may begin a word
      {false, false, false, "", "a", false},
      {false, false, false, "a", "abc", false},       // more than one byte of s left over
  };
  for (const Case& c : cases) {
    SensitiveCompare compare(&language, c.caseIgnored, c.accentsIgnored, c.accentsStripped);
    EXPECT_EQ(compare(c.w, c.s), c.match) << c.w << " / " << c.s;
  }
}

}  // namespace
}  // namespace phon
