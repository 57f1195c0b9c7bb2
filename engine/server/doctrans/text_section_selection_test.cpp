/*
 * Checks the cutting of a long text around a click: exact sections for small texts, then general
 * rules for huge and real ones, where the section must lie inside the text and within the limit.
 * The selection tests go through SelectOf, which runs one selection and returns its first and last
 * character, both inclusive, so a section's length is to - from + 1. The last test covers the two
 * input forms of the translation context instead.
 */
#include "engine/server/doctrans/text_section_selection.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/server/doctrans/text_translation_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

struct SSection {
  bool chosen;
  int from, to;
};

SSection SelectOf(const std::wstring& text, int click, int limit) {
  CTextSectionSelection selection(text.c_str(), static_cast<int32_t>(text.size()), click, limit);
  const bool chosen = selection.SelectSection();
  return {chosen, selection.GetSelectFrom(), selection.GetSelectTo()};
}

// Five sentences of exactly 20 characters each, the last without a space.
std::wstring TwentyCharacterSentences() {
  // The words with their space are 17 characters, the digit and ". " make 20, so the periods stand
  // at 18, 38, 58, 78 and 98.
  std::wstring text;
  for (int i = 0; i < 5; ++i) text += std::wstring(L"This is sentence ") + static_cast<wchar_t>(L'1' + i) + L". ";
  return text;
}

std::wstring ReadWide(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, without line end conversion.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  const auto wide = WideFromUtf8(text);
  return std::wstring(wide.data(), wide.size());
}

// Looser than the selection's own rule: any period counts, even one inside an abbreviation. The
// text's last character is handled first, so that to + 1 is a valid index below.
bool IsSectionEnd(const std::wstring& text, int to) {
  if (to == static_cast<int>(text.size()) - 1) return true;
  const wchar_t here = text[to];
  const wchar_t next = text[to + 1];
  return here == L'.' || next == L'\n' || next == L' ';
}

}  // namespace

TEST(TextSectionSelection, ChosenSectionsFollowSentencesLinesAndWords) {
  const std::wstring twenty = TwentyCharacterSentences();
  const std::wstring fifty(50, L'x');
  struct SCase {
    const char* name;
    std::wstring text;
    int click, limit;
    SSection expected;
  };
  // The limit is inclusive, as the "No." case shows: its period at 19 and the text's start at 0
  // make exactly 20 characters, which is accepted. In the line case no sentence end is in reach of
  // click 31, so the line feeds at 24 and 34 give 25 to 33. In the word case the spaces at 14 and
  // 19 give 15 to 18.
  const SCase cases[] = {
      {"a text at the limit is translated whole", fifty, 10, 50, {false, 0, 49}},
      // Click in the third sentence (40..59): it and the fourth fit in 45
      // characters counted from the second one's period; a fifth would
      // not, nor would the second sentence.
      {"whole sentences around the click", twenty, 45, 45, {true, 40, 78}},
      {"the first sentence from its start", twenty, 3, 45, {true, 0, 38}},
      // "Dr. is" would end at "Dr." if "e.g." ended a sentence.
      {"an abbreviation's second period ends no sentence", L"Go e.g. home now. Next one here. And more.", 9, 20,
       {true, 0, 16}},
      // "No." stands alone on its line: the line feed before it bounds its
      // word, so the period of "ends." is no part of it.
      {"a one-word sentence after a line feed", L"First line ends.\nNo. Then the next sentence goes on.", 17, 20,
       {true, 0, 19}},
      {"a leading period followed by a letter", L".Start of text goes on and on. Then more text here.", 10, 35,
       {true, 0, 29}},
      // No sentence fits 20 characters: the line around the click does.
      {"an over-long sentence falls back to its line", L"aaaa bbbb cccc dddd eeee\nffff gggg\nhhhh iiii jjjj kkkk",
       31, 20, {true, 25, 33}},
      {"without lines, one word on each side", L"aaaa bbbb cccc dddd eeee ffff gggg hhhh", 17, 12, {true, 15, 18}},
      {"a click of -1 counts as 0", twenty, -1, 45, {true, 0, 38}},
      {"a click past the end counts as 0", twenty, 1000, 45, {true, 0, 38}},
  };
  for (const SCase& c : cases) {
    const SSection got = SelectOf(c.text, c.click, c.limit);
    EXPECT_EQ(got.chosen, c.expected.chosen) << c.name;
    EXPECT_EQ(got.from, c.expected.from) << c.name;
    EXPECT_EQ(got.to, c.expected.to) << c.name;
    if (got.chosen) {
      EXPECT_LE(got.to - got.from + 1, c.limit) << c.name;
    }
  }
}

TEST(TextSectionSelection, HostileTextsStayInsideTheTextAndTheLimit) {
  // With no sentence end, line feed or space to stop at, this text and the next one shrink to the
  // clicked character alone.
  const std::wstring noSpaces(1 << 20, L'x');
  const std::wstring periods(1 << 20, L'.');
  // Each piece has 12 characters, so the text ends a little above 1 << 20 and the last click stays
  // inside it. Only "cd." ends a sentence: the control character after it counts as white space,
  // while the last period of "ab...." has another period before it.
  std::wstring runs;
  while (runs.size() < (1u << 20)) runs += L"ab.... cd.\x01 ";
  const std::wstring& periodRuns = runs;
  for (const std::wstring* text : {&noSpaces, &periods, &periodRuns}) {
    for (int click : {0, 7, 1 << 19, (1 << 20) - 1}) {
      for (int limit : {1, 2, 100, 5000}) {
        const SSection got = SelectOf(*text, click, limit);
        // Every text here is longer than the largest limit, so a section has to be chosen.
        ASSERT_TRUE(got.chosen);
        EXPECT_GE(got.from, 0);
        EXPECT_LE(got.from, got.to);
        EXPECT_LT(got.to, static_cast<int>(text->size()));
        EXPECT_LE(got.to - got.from + 1, limit);
      }
    }
  }
}

TEST(TextSectionSelection, RealTextsGiveSectionsThatEndAtBoundaries) {
  const std::string fortunes = TVO_TEST_FORTUNES;
  const std::string texts[] = {fortunes + "/de/anekdoten.u8", fortunes + "/it/italia.u8", fortunes + "/ru/love.u8",
                               fortunes + "/chinese.u8", std::string(TVO_TEST_LICENSES) + "/GPL-3"};
  // The fixed seed gives the same clicks and limits on each run, so a failure can be repeated.
  std::mt19937 random(63);
  for (const std::string& path : texts) {
    const std::wstring text = ReadWide(path);
    // A file that cannot be opened reads as empty, and the modulo below would then divide by zero.
    // The size also exceeds the largest limit, 1539, so every round must choose a section.
    ASSERT_GT(text.size(), 10000u) << path << " is missing or short";
    int sentenceEnds = 0;
    for (int round = 0; round < 300; ++round) {
      const int click = static_cast<int>(random() % text.size());
      const int limit = 40 + static_cast<int>(random() % 1500);
      const SSection got = SelectOf(text, click, limit);
      ASSERT_TRUE(got.chosen);
      ASSERT_LE(got.from, got.to) << path << " click " << click << " limit " << limit;
      ASSERT_LE(got.to - got.from + 1, limit) << path << " click " << click;
      ASSERT_LT(got.to, static_cast<int>(text.size()));
      EXPECT_TRUE(IsSectionEnd(text, got.to)) << path << " click " << click << " limit " << limit;
      // Counts any section whose last character is a period, however the selection arrived there.
      sentenceEnds += text[got.to] == L'.' ? 1 : 0;
    }
    // The texts with periods end most sections at a sentence end.
    if (path.find("chinese") == std::string::npos) {
      EXPECT_GT(sentenceEnds, 150) << path;
    }
  }
}

TEST(TextTranslationContext, BothFormsOfTheInputAgree) {
  CTextTranslationContext context;
  // The length counts units of the form given: 4 wide characters here, 5 bytes below, since the
  // last letter takes two bytes in UTF-8.
  EXPECT_TRUE(context.SetInputText(L"caf\u00e9", 4, 3));
  EXPECT_EQ(std::string(context.GetInputText()), "caf\xC3\xA9");
  EXPECT_EQ(context.GetInputTextClickPoint(), 3);
  EXPECT_TRUE(context.SetInputText("caf\xC3\xA9", 5, 2));
  EXPECT_EQ(std::wstring(context.GetInputTextW()), L"caf\u00e9");
  // The text stops after the first byte of a two-byte character, so it does not survive the round
  // trip.
  EXPECT_FALSE(context.SetInputText("caf\xC3", 4, 0));
  // Setting the input leaves the selected positions at their defaults, 0 and -1, an empty range.
  EXPECT_EQ(context.GetFromPos(), 0);
  EXPECT_EQ(context.GetToPos(), -1);
  EXPECT_EQ(context.GetSourceLanguage(), -1);
}
