// The expander over the Debian dictionaries, checked against hunspell's own
// spell checker and its unmunch tool. Built in the optimised build only:
// under the sanitizers, loading the 27 dictionaries takes minutes.
#include "tools/common/args.h"
#include "tools/inflect/affix_expander.h"
#include "tools/inflect/hunspell_files.h"
#include "tools/inflect/inflections.h"

#include <gtest/gtest.h>
#include <hunspell.hxx>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Inflect::CInflections;

// Every form made from a sample of each Debian dictionary's entries is one
// hunspell itself accepts. The few it refuses come from the word lists or
// from hunspell: Italian comment lines that the list does not mark as such,
// a Dutch entry spelt "ij" where its ICONV line turns every "ij" of the
// input into the ligature, and Slovak conditions like "[^áéíóŕúý].o", which
// hunspell misreads when a letter of more than one byte stands in them (it
// refuses "áčká" though it accepts "zčká" by the same rule). English and
// German have none.
class DebianDictionary : public testing::TestWithParam<const char*> {};

TEST_P(DebianDictionary, FormsAreAcceptedByHunspell) {
  const std::string language = GetParam();
  const std::optional<Inflect::SHunspellPair> pair = Inflect::DebianHunspellPair(language);
  ASSERT_TRUE(pair.has_value());
  std::string error;
  const std::unique_ptr<CInflections> inflections = CInflections::Load(pair->dic, pair->aff, error);
  ASSERT_NE(inflections, nullptr) << error << " (install " << Inflect::DebianHunspellPackage(language) << ")";

  // Headwords: the words of the list's lines, up to a slash or a tab (the
  // odd line split otherwise only gives no forms), in the affix file's set.
  Inflect::SAffixFile affixes;
  std::string bytes;
  ASSERT_TRUE(ToolArgs::ReadInput(pair->aff, bytes, error) && Inflect::ParseAffixFile(bytes, pair->aff, affixes, error))
      << error;
  ASSERT_TRUE(ToolArgs::ReadInput(pair->dic, bytes, error)) << error;
  std::vector<std::string> words;
  for (size_t start = bytes.find('\n') + 1; start > 0 && start < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    const std::string raw = bytes.substr(start, std::min(bytes.find_first_of("/\t\r\n", start), end) - start);
    std::wstring wide;
    std::string word;
    if (affixes.charset.Decode(raw, wide) && Inflect::WideToUtf8(wide, word) && !word.empty()) words.push_back(word);
    start = end + 1;
  }
  ASSERT_GT(words.size(), 1000u);
  Hunspell hunspell(pair->aff.c_str(), pair->dic.c_str());

  // A sample, small enough for the sanitizer build: a tenth of the English
  // and German entries, a few hundred of the others.
  const bool strict = language == "en" || language == "de";
  const size_t wanted = strict ? words.size() / 10 : 400;
  const size_t stride = words.size() > wanted ? words.size() / wanted : 1;
  const size_t most = strict ? std::numeric_limits<size_t>::max() : 20000;
  size_t checked = 0;
  std::vector<std::string> refused;
  for (size_t i = 0; i < words.size() && checked < most; i += stride) {
    const std::string& headword = words[i];
    for (const std::string& form : inflections->FormsOf(headword)) {
      ++checked;
      std::wstring wide;
      std::string encoded;
      // Forms come in UTF-8; hunspell wants the dictionary's own set. OCONV
      // forms go back through ICONV inside hunspell.
      ASSERT_TRUE(Inflect::CDictionaryCharset().Decode(form, wide) && affixes.charset.Encode(wide, encoded)) << form;
      if (!hunspell.spell(encoded)) refused.push_back(form + " (from " + headword + ")");
    }
  }
  EXPECT_GT(checked, 0u);
  const size_t allowed = strict ? 0 : checked / 1000;
  EXPECT_LE(refused.size(), allowed) << checked << " forms, the first refused: "
                                     << (refused.empty() ? std::string() : refused.front());
}

INSTANTIATE_TEST_SUITE_P(Languages, DebianDictionary,
                         // Greek and Swahili are left out: their lists are fully
                         // inflected, without affix flags.
                         testing::Values("af", "ar", "br", "cs", "da", "de", "en", "es", "fr", "gd", "hr", "hu", "is",
                                         "it", "ku", "lt", "nb", "nl", "nn", "oc", "pl", "pt", "sk", "sl", "sr", "sv",
                                         "tr"));

// The expander agrees with hunspell's unmunch word for word on the
// dictionaries unmunch reads rightly (one-byte flags, no continuation
// classes): English, and Polish and Norwegian in their single-byte sets.
TEST(DebianDictionaries, ExpansionEqualsUnmunch) {
  for (const char* language : {"en", "pl", "nb"}) {
    const std::optional<Inflect::SHunspellPair> pair = Inflect::DebianHunspellPair(language);
    ASSERT_TRUE(pair.has_value());
    // Every 50th line of the word list, as a list of its own.
    std::string whole;
    std::string error;
    ASSERT_TRUE(ToolArgs::ReadInput(pair->dic, whole, error)) << error;
    std::string lines;
    size_t line = 0;
    size_t count = 0;
    for (size_t start = 0; start < whole.size();) {
      const size_t end = std::min(whole.find('\n', start), whole.size());
      if (line++ % 50 == 49) {
        lines += whole.substr(start, end - start) + "\n";
        ++count;
      }
      start = end + 1;
    }
    const std::string sample = std::to_string(count) + "\n" + lines;
    const std::string samplePath = testing::TempDir() + "sample_" + language + ".dic";
    std::ofstream(samplePath, std::ios::binary) << sample;

    std::set<std::string> unmunched;
    std::FILE* pipe = popen(("unmunch '" + samplePath + "' '" + pair->aff + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string word = buffer;
      while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
      if (!word.empty()) unmunched.insert(word);
    }
    ASSERT_EQ(pclose(pipe), 0) << "unmunch (hunspell-tools) failed";

    Inflect::SAffixFile affixes;
    std::vector<Inflect::SDictionaryEntry> entries;
    std::string bytes;
    ASSERT_TRUE(ToolArgs::ReadInput(pair->aff, bytes, error) &&
                Inflect::ParseAffixFile(bytes, pair->aff, affixes, error) &&
                Inflect::ParseDictionaryFile(sample, samplePath, affixes, entries, error))
        << error;
    const Inflect::CAffixExpander expander(affixes);
    std::set<std::string> ours;
    for (const Inflect::SDictionaryEntry& entry : entries) {
      std::vector<std::wstring> forms;
      expander.Expand(entry, forms, 100000);
      for (const std::wstring& form : forms) {
        std::string encoded;
        ASSERT_TRUE(affixes.charset.Encode(form, encoded));
        ours.insert(encoded);
      }
    }
    EXPECT_GT(ours.size(), 1000u) << language;
    std::vector<std::string> onlyUnmunch;
    std::vector<std::string> onlyOurs;
    std::set_difference(unmunched.begin(), unmunched.end(), ours.begin(), ours.end(), std::back_inserter(onlyUnmunch));
    std::set_difference(ours.begin(), ours.end(), unmunched.begin(), unmunched.end(), std::back_inserter(onlyOurs));
    EXPECT_TRUE(onlyUnmunch.empty()) << language << ": " << onlyUnmunch.size() << " only from unmunch, as "
                                     << onlyUnmunch.front();
    EXPECT_TRUE(onlyOurs.empty()) << language << ": " << onlyOurs.size() << " only ours, as " << onlyOurs.front();
  }
}

// The forms of a few headwords of the Debian dictionaries, by language.
TEST(DebianDictionaries, HeadwordsGetTheFormsOfTheirLanguage) {
  struct Case {
    const char* language;
    const char* headword;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"en", "doorknob", {"doorknobs"}, {"doorknob"}},
      {"en", "city", {"cities"}, {"citys"}},
      {"en", "fly", {"flies", "fly's"}, {"flys"}},
      {"en", "Doorknob", {"Doorknobs"}, {"doorknobs"}},
      {"de", "Haus", {"Häuser", "Hauses", "Häusern"}, {"Haus", "Haus-", "-haus", "häuser"}},
      {"de", "haus", {}, {"Häuser"}},
      {"de", "schön", {"schöne", "schönste", "unschön"}, {}},
      {"fr", "cheval", {"chevaux"}, {"chevals"}},
      {"nb", "båt", {"båten", "båter"}, {}},  // ISO8859-1
      {"pl", "żaba", {"żaby", "żabą"}, {}},   // ISO8859-2
      {"tr", "ev", {"evler", "evde"}, {}},    // numbered flags, LANG tr_TR
      {"es", "casa", {"casas"}, {}},          // UTF-8 flags
  };
  std::string loaded;
  std::unique_ptr<CInflections> inflections;
  for (const Case& c : cases) {
    if (c.language != loaded) {
      const std::optional<Inflect::SHunspellPair> pair = Inflect::DebianHunspellPair(c.language);
      ASSERT_TRUE(pair.has_value()) << c.language;
      std::string error;
      inflections = CInflections::Load(pair->dic, pair->aff, error);
      ASSERT_NE(inflections, nullptr) << error << " (install " << Inflect::DebianHunspellPackage(c.language) << ")";
      loaded = c.language;
    }
    const std::vector<std::string> forms = inflections->FormsOf(c.headword);
    const std::set<std::string> got(forms.begin(), forms.end());
    for (const std::string& form : c.present) EXPECT_EQ(got.count(form), 1u) << c.headword << " -> " << form;
    for (const std::string& form : c.absent) EXPECT_EQ(got.count(form), 0u) << c.headword << " -> " << form;
  }
}

}  // namespace
