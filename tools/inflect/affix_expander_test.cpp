#include "tools/inflect/affix_expander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every form of the word list's entries, in order, separated by spaces.
std::string Expand(const std::string& aff, const std::string& dic) {
  Inflect::SAffixFile affixes;
  std::string error;
  if (!Inflect::ParseAffixFile("SET UTF-8\n" + aff, "t.aff", affixes, error)) return "aff: " + error;
  std::vector<Inflect::SDictionaryEntry> entries;
  if (!Inflect::ParseDictionaryFile("1\n" + dic, "t.dic", affixes, entries, error)) return "dic: " + error;
  const Inflect::CAffixExpander expander(affixes);
  std::vector<std::wstring> forms;
  for (const Inflect::SDictionaryEntry& entry : entries) expander.Expand(entry, forms);
  std::string out;
  for (size_t i = 0; i < forms.size(); ++i) {
    std::string bytes;
    Inflect::WideToUtf8(forms[i], bytes);
    out += (i == 0 ? "" : " ") + bytes;
  }
  return out;
}

// A word list under an affix file, and the forms expected of it.
struct SCase {
  std::string aff;
  const char* dic;
  const char* forms;
};

void ExpectForms(const std::vector<SCase>& cases) {
  for (const SCase& c : cases) EXPECT_EQ(Expand(c.aff, c.dic), c.forms) << c.aff << c.dic;
}

const char kPlural[] =
    "SFX S Y 4\n"
    "SFX S y ies [^aeiou]y\n"
    "SFX S 0 s [aeiou]y\n"
    "SFX S 0 es [sxz]\n"
    "SFX S 0 s [^sxzy]\n";

TEST(AffixExpander, RulesApplyWhereStripAndConditionMatch) {
  ExpectForms({
      {kPlural, "fly/S\nday/S\nbox/S\ndog/S\n", "fly flies day days box boxes dog dogs"},
      {kPlural, "dog\n", "dog"},
      // Strip text that the word does not end with: no form, whatever the
      // condition says.
      {"SFX A Y 1\nSFX A um a .\n", "album/A\nalbus/A\n", "album alba albus"},
      // A condition longer than the word.
      {"SFX A Y 1\nSFX A 0 s abc\n", "bc/A\n", "bc"},
      // Stripping the whole word needs FULLSTRIP.
      {"SFX A Y 1\nSFX A is ont .\n", "is/A\n", "is"},
      {"FULLSTRIP\nSFX A Y 1\nSFX A is ont .\n", "is/A\n", "is ont"},
      {"PFX R Y 2\nPFX R 0 re [^e]\nPFX R 0 re- e\n", "do/R\nedit/R\n", "do redo edit re-edit"},
      // A rule without its own condition matches everywhere.
      {"SFX 1 Y 1\nSFX 1 0 s\nFLAG num\n", "cat/1\n", "cat cats"},
      // Homonyms: the forms of both, each once.
      {kPlural, "fly/S\nfly\n", "fly flies"},
  });
}

TEST(AffixExpander, CombinationsFollowCrossProductAndContinuation) {
  ExpectForms({
      {"PFX U Y 1\nPFX U 0 un .\nSFX S Y 1\nSFX S 0 s .\n", "do/US\n", "do dos undo undos"},
      {"PFX U N 1\nPFX U 0 un .\nSFX S Y 1\nSFX S 0 s .\n", "do/US\n", "do dos undo"},
      {"PFX U Y 1\nPFX U 0 un .\nSFX S N 1\nSFX S 0 s .\n", "do/US\n", "do dos undo"},
      // Two-fold suffixes: the first names the second.
      {"SFX A Y 1\nSFX A 0 s/B .\nSFX B Y 1\nSFX B 0 t .\n", "foo/A\n", "foo foos foost"},
      // The second suffix's condition is tested on the suffixed form.
      {"SFX A Y 1\nSFX A 0 s/B .\nSFX B Y 1\nSFX B 0 t o\n", "foo/A\n", "foo foos"},
      // A suffix that names a prefix allows it without the cross product.
      {"PFX U N 1\nPFX U 0 un .\nSFX S N 1\nSFX S 0 s/U .\n", "do/S\n", "do dos undos"},
      // A prefix that names a suffix.
      {"PFX U N 1\nPFX U 0 un/S .\nSFX S N 1\nSFX S 0 s .\n", "do/U\n", "do undo undos"},
  });
}

TEST(AffixExpander, MarkerFlagsLeaveOutWhatIsNoWordOnItsOwn) {
  const std::string suffixes = "SFX S Y 1\nSFX S 0 s .\nSFX T Y 1\nSFX T 0 t .\n";
  ExpectForms({
      // NEEDAFFIX on the entry: the stem is no word, its affixed forms are.
      {"NEEDAFFIX !\n" + suffixes, "foo/!S\n", "foos"},
      // NEEDAFFIX on a suffix: the form needs a second affix.
      {"NEEDAFFIX !\nSFX A Y 1\nSFX A 0 s/!T .\n" + suffixes, "foo/A\n", "foo foost"},
      // ONLYINCOMPOUND: the entry or the form is a piece of compounds.
      {"ONLYINCOMPOUND o\n" + suffixes, "foo/oS\nbar/S\n", "bar bars"},
      {"ONLYINCOMPOUND o\nSFX J Y 2\nSFX J 0 s/o .\nSFX J 0 e .\n", "Haus/J\n", "Haus Hause"},
      // FORBIDDENWORD entries name forms that are not words.
      {"FORBIDDENWORD *\n" + suffixes, "foos/*\nfoo/S\n", "foo foos"},
      // SUBSTANDARD entries and rules stay out of generation.
      {"SUBSTANDARD ~\nSFX A Y 2\nSFX A 0 s/~ .\nSFX A 0 e .\n", "foo/A\nbar/~A\n", "foo fooe"},
      // CIRCUMFIX: the prefix and the suffix only together.
      {"CIRCUMFIX *\nPFX G Y 1\nPFX G 0 ge/* .\nSFX T Y 2\nSFX T 0 t/* .\nSFX T 0 en .\n", "mach/GT\n",
       "mach machen gemacht"},
  });
}

TEST(AffixExpander, WorksOnEveryFlagSyntax) {
  EXPECT_EQ(Expand("FLAG long\nSFX Pl Y 1\nSFX Pl 0 s .\nPFX Un Y 1\nPFX Un 0 un .\n", "do/PlUn\n"),
            "do dos undo undos");
  EXPECT_EQ(Expand("FLAG UTF-8\nSFX ä Y 1\nSFX ä 0 s .\n", "do/ä\n"), "do dos");
  EXPECT_EQ(Expand("AF 1\nAF S\nSFX S Y 1\nSFX S 0 s .\n", "do/1\n"), "do dos");
}

TEST(AffixExpander, WorkForOneEntryIsBounded) {
  // 1,000 first suffixes, each naming 1,000 second ones of which only the
  // last makes a word: 200 forms would take 200,000 rule tests.
  std::string aff = "NEEDAFFIX !\nSFX A Y 1000\n";
  for (int i = 0; i < 1000; ++i) aff += "SFX A 0 a" + std::to_string(i) + "/!B .\n";
  aff += "SFX B Y 1000\n";
  for (int i = 0; i < 999; ++i) aff += "SFX B 0 b" + std::to_string(i) + "/! .\n";
  aff += "SFX B 0 z .\n";
  Inflect::SAffixFile affixes;
  std::string error;
  ASSERT_TRUE(Inflect::ParseAffixFile(aff, "t.aff", affixes, error)) << error;
  std::vector<Inflect::SDictionaryEntry> entries;
  ASSERT_TRUE(Inflect::ParseDictionaryFile("1\nfoo/A\n", "t.dic", affixes, entries, error)) << error;
  std::vector<std::wstring> forms;
  Inflect::CAffixExpander(affixes).Expand(entries[0], forms);
  // The stem, then one form for each thousand tests after the first
  // thousand.
  EXPECT_GT(forms.size(), 50u);
  EXPECT_LE(forms.size(), Inflect::kMaxRuleTestsPerEntry / 1000);
  EXPECT_EQ(forms[1], L"fooa0z");
}

}  // namespace
