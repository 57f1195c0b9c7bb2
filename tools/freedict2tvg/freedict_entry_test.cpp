/*
 * Checks how FreeDict entry text is taken apart and turned into glossary markup, using tables of
 * inputs and expected results. Parsed entries are compared field by field; variants, shortened
 * headwords and markup are compared as whole values. The tests share no state. A table row that
 * fails is reported with its input, and the rows after it still run. Near the end, parsed entries
 * are passed on to DefinitionMarkup, which joins the two halves.
 */
#include "tools/freedict2tvg/freedict_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ParseEntry takes the note off the end of the line first, then the pronunciation with its forms,
// and what remains is the headword. In "<n>" nothing would remain without the note, so the line
// stays the headword.
TEST(FreeDictEntry, FirstLineGivesHeadwordPronunciationFormsAndNote) {
  struct Case {
    const char* text;
    const char* headword;
    const char* pronunciation;
    std::vector<std::string> forms;
    const char* note;
    const char* body;
  };
  // In the "endotracheal tube" row the forms are cut at ", " and at ") (", which gives "ET /e/",
  // an empty item and "ETT /e/"; the empty one is dropped. In "shut tight / tightly" the first "
  // /" is passed over because text that is no forms list follows the next slash.
  const Case cases[] = {
      {"acute /akjut/ (x)\nAkut <masc>\n\n", "acute", "akjut", {"x"}, "", "Akut <masc>"},
      {"plain\none\n  two\n", "plain", "", {}, "", "one\n  two"},
      {"a/b c\n", "a/b c", "", {}, "", ""},
      {"only", "only", "", {}, "", ""},
      {"chien /\xCA\x83i/ <n, masc>\ndog\n", "chien", "\xCA\x83i", {}, "n, masc", "dog"},
      {"occurrence <n>\n", "occurrence", "", {}, "n", ""},
      // A note inside the line, or without its closing bracket, stays.
      {"a <b> c\nd\n", "a <b> c", "", {}, "", "d"},
      {"a <b\nd\n", "a <b", "", {}, "", "d"},
      {"<n>\nx", "<n>", "", {}, "", "x"},
      // Every pronunciation of the line leaves the headword, also the ones
      // of the forms beside it.
      {"chief compliance officer /t\xCA\x83i\xCB\x90\x66/ (CCO /si\xCB\x90/)\nx", "chief compliance officer",
       "t\xCA\x83i\xCB\x90\x66", {"CCO"}, "", "x"},
      {"go /g/ (went /w/ <>, gone /g/ <>) <v>\ngehen", "go", "g", {"went", "gone"}, "v", "gehen"},
      {"endotracheal tube /e/ (ET /e/, ) (ETT /e/)\nx", "endotracheal tube", "e", {"ET", "ETT"}, "", "x"},
      {"comma /k/ (,)\n", "comma", "k", {","}, "", ""},
      // A " / " inside the headword is no pronunciation.
      {"shut tight / tightly /\xCA\x83\xCA\x8Ct/\nx", "shut tight / tightly", "\xCA\x83\xCA\x8Ct", {}, "", "x"},
      {"look forward / to be looking forward to sth./to doing sth. /l/\nx",
       "look forward / to be looking forward to sth./to doing sth.", "l", {}, "", "x"},
      {"get a good / bad press\nx", "get a good / bad press", "", {}, "", "x"},
  };
  for (const Case& c : cases) {
    const FreeDict::SEntry entry = FreeDict::ParseEntry(c.text);
    EXPECT_EQ(entry.headword, c.headword) << c.text;
    EXPECT_EQ(entry.pronunciation, c.pronunciation) << c.text;
    std::vector<std::string> forms;
    // Only the texts are compared, in the order of the line, not the forms' own pronunciations.
    for (const FreeDict::SForm& form : entry.forms) forms.push_back(form.text);
    EXPECT_EQ(forms, c.forms) << c.text;
    EXPECT_EQ(entry.note, c.note) << c.text;
    EXPECT_EQ(entry.body, c.body) << c.text;
  }
}

TEST(FreeDictEntry, CommasSplitVariantsButNotSentencesOrLists) {
  struct Case {
    const char* headword;
    std::vector<std::string> variants;
  };
  // Headwords stay whole for different reasons: "2,3-dinitrotoluene" has no space after its comma,
  // "a (b, c) d" has its comma in brackets, "hook, line and sinker" has a conjunction in its last
  // part, and "a, , b" has an empty part.
  const Case cases[] = {
      {"kick the bucket, to bite the dust", {"kick the bucket", "to bite the dust"}},
      {"common chicory, succory, coffeeweed", {"common chicory", "succory", "coffeeweed"}},
      {"dress down sb., to give sb. a dressing-down", {"dress down sb.", "to give sb. a dressing-down"}},
      {"take care of sb./sth.", {"take care of sb./sth."}},
      {"So, what's going on (here)?", {"So, what's going on (here)?"}},
      {"I'm well, and you?", {"I'm well, and you?"}},
      {"nuclear, biological, and chemical weapons", {"nuclear, biological, and chemical weapons"}},
      {"hook, line and sinker", {"hook, line and sinker"}},
      {"'Twelfth Night, or, What You Will'", {"'Twelfth Night, or, What You Will'"}},
      {"2,3-dinitrotoluene", {"2,3-dinitrotoluene"}},
      {"a (b, c) d", {"a (b, c) d"}},
      {"a, , b", {"a, , b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreeDict::HeadwordVariants(c.headword), c.variants) << c.headword;
  }
}

TEST(FreeDictEntry, PlaceholdersAreDropped) {
  // An empty result has two causes: "kick the bucket" holds no placeholder, while "sth." holds
  // nothing else. A token with slashes goes only when each part is a placeholder, and brackets
  // around it go too, as in "(etw.)".
  const std::pair<const char*, const char*> cases[] = {
      {"take care of sb./sth.", "take care of"},
      {"take care of sth.", "take care of"},
      {"put sb. up", "put up"},
      {"auf jdn./etw. achten", "auf achten"},
      {"sich (etw.) ansehen", "sich ansehen"},
      {"make sb.'s day", ""},  // a possessive is no object
      {"kick the bucket", ""},
      {"sth.", ""},
  };
  for (const auto& [headword, expected] : cases) {
    EXPECT_EQ(FreeDict::WithoutPlaceholders(headword), expected) << headword;
  }
}

TEST(FreeDictEntry, TextBecomesMarkupWithoutStrayTags) {
  // Some literals are split, as in "a\x14" "b\x1E", because a hex escape would otherwise take the
  // following "b" or "c" as a further digit. The "{a<b>}" row shows the two replacements side by
  // side: entities in the link's address, single angle quotes in its visible text.
  const std::pair<const char*, const char*> cases[] = {
      {"Haus <neut>", "Haus \xE2\x9F\xA8neut\xE2\x9F\xA9"},
      {"went /w/ <>, gone", "went /w/, gone"},
      {" see: {houses}, {open house}",
       " see: <a href=\"tvword://houses\">houses</a>, <a href=\"tvword://open house\">open house</a>"},
      {"{AT&T \"x\"}", "<a href=\"tvword://AT&amp;T &quot;x&quot;\">AT&T \"x\"</a>"},
      {"a < b > c", "a \xE2\x80\xB9 b \xE2\x80\xBA c"},
      {"{a<b>}", "<a href=\"tvword://a&lt;b&gt;\">a\xE2\x80\xB9" "b\xE2\x80\xBA</a>"},
      {"{} {x", "{} {x"},
      {"a\x14" "b\x1E" "c\td\ne", "a b c\td\ne"},
      {"R&D", "R&D"},
  };
  for (const auto& [text, markup] : cases) {
    EXPECT_EQ(FreeDict::TextMarkup(text), markup) << text;
  }
  // Each "<>" in the forms disappears with the space before it, and the note "v" joins the forms
  // on the first line.
  FreeDict::SEntry go = FreeDict::ParseEntry("go /g/ (went /w/ <>, gone /g/ <>) <v>\ngehen <v, intr>\n");
  EXPECT_EQ(FreeDict::DefinitionMarkup(go),
            "(went /w/, gone /g/) \xE2\x9F\xA8v\xE2\x9F\xA9\ngehen \xE2\x9F\xA8v, intr\xE2\x9F\xA9");
  // An empty note and no forms give no first line, so the body starts without a line break.
  EXPECT_EQ(FreeDict::DefinitionMarkup(FreeDict::ParseEntry("x <>\ny")), "y");
  // The five characters become seven: one backslash goes before the backslash and one before "<".
  EXPECT_EQ(FreeDict::EscapePropertyText("a\\b<c"), "a\\\\b\\<c");
}

}  // namespace
