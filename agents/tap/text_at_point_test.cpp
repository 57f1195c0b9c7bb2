/*
 * Checks the paragraph cut, the search by bounds, the planning of a lookup and the UTF-8
 * conversion without a display or a bus. A text laid out on a made-up grid stands in for the
 * accessible element, so the right character for each point is known by arithmetic. The planning
 * tests fill an SAccessInfo by hand and look at the outcome, the text and the index.
 */
#include "agents/tap/text_at_point.h"

#include "agents/tap/utf8_text.h"
#include "app/ipc/talvero_bus.h"

#include <gtest/gtest.h>

namespace talvero::agents {
namespace {

TEST(CutParagraphTest, EndsAtEveryKindOfLineEnd) {
  struct SCase {
    std::u32string text;
    size_t offset;
    size_t start;
    size_t end;
  } cases[] = {
      {U"one two", 4, 0, 7},
      {U"one\ntwo\nthree", 5, 4, 7},
      {U"one\rtwo", 4, 4, 7},
      {U"one\r\ntwo\r\nx", 6, 5, 8},
      {U"one\u2029two", 1, 0, 3},
      {U"one\u2029two", 4, 4, 7},
      // A click on the line end belongs to the paragraph it closes.
      {U"one\ntwo", 3, 0, 3},
      {U"\n\n", 1, 1, 1},
      {U"", 0, 0, 0},
  };
  for (const SCase& c : cases) {
    const SParagraph p = CutParagraph(c.text, c.offset);
    EXPECT_EQ(p.start, c.start) << EncodeUtf8(c.text) << " @" << c.offset;
    EXPECT_EQ(p.end, c.end) << EncodeUtf8(c.text) << " @" << c.offset;
  }
}

// Characters laid out ten to a line, 10 by 20 pixels each; a range's
// bounds are the box around its characters, as toolkits answer.
class CGridText final : public ITextBounds {
public:
  bool fail = false;
  // Counts the questions asked, each of which would be a call to another application in real use.
  int calls = 0;
  bool RangeBounds(size_t start, size_t end, SScreenRect& bounds) override {
    ++calls;
    if (fail || end <= start) {
      return false;
    }
    // Starting values that the first character replaces; the range is known not to be empty here.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (size_t i = start; i < end; ++i) {
      const int x = static_cast<int>(i % 10) * 10;
      const int y = static_cast<int>(i / 10) * 20;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 10);
      bottom = std::max(bottom, y + 20);
    }
    // The box of a range over two lines covers more than its characters: [5, 15) gives the full
    // width of both lines and so also holds character 3. The search has to cope with such false
    // hits.
    bounds = {left, top, right - left, bottom - top};
    return true;
  }
};

TEST(BoundsSearchTest, FindsEveryCharacterOfTheGrid) {
  CGridText grid;
  for (size_t k = 0; k < 95; ++k) {
    // A point well inside the cell, 3 pixels from its left edge and 15 from its top, so that no
    // neighbour shares it.
    const int x = static_cast<int>(k % 10) * 10 + 3;
    const int y = static_cast<int>(k / 10) * 20 + 15;
    const SBoundsSearch found = FindCharacterByBounds(grid, 0, 95, x, y);
    ASSERT_TRUE(found.found) << k;
    EXPECT_EQ(found.offset, k);
    // Within the visible part only.
    const SBoundsSearch part = FindCharacterByBounds(grid, 30, 60, x, y);
    // A character outside the searched part must not be found, nor another one reported in its
    // place.
    EXPECT_EQ(part.found, k >= 30 && k < 60) << k;
    if (part.found) {
      EXPECT_EQ(part.offset, k);
    }
  }
  // A loose ceiling of 40 calls for each of the 190 searches, which catches a search that has
  // turned into a scan of the text.
  EXPECT_LT(grid.calls, 95 * 2 * 40);
}

TEST(BoundsSearchTest, FindsNothingOutsideOrOverNothing) {
  CGridText grid;
  // The last line holds characters 90 to 94 and ends at x = 50, so the point lies where character
  // 99 would be.
  EXPECT_FALSE(FindCharacterByBounds(grid, 0, 95, 95, 185).found);  // past the last line's end
  EXPECT_FALSE(FindCharacterByBounds(grid, 0, 95, -5, 5).found);
  // Empty and reversed ranges return before the element is asked anything.
  EXPECT_FALSE(FindCharacterByBounds(grid, 5, 5, 55, 5).found);
  EXPECT_FALSE(FindCharacterByBounds(grid, 7, 3, 55, 5).found);
  EXPECT_EQ(grid.calls > 0, true);
  grid.fail = true;
  const SBoundsSearch failed = FindCharacterByBounds(grid, 0, 95, 5, 5);
  EXPECT_FALSE(failed.found);
  EXPECT_TRUE(failed.failed);
}

// A readable element with a known position; the tests change single fields from there.
SAccessInfo TextInfo(std::u32string paragraph, size_t position) {
  SAccessInfo info;
  info.element = true;
  info.hasText = true;
  info.paragraph = std::move(paragraph);
  info.hasPosition = true;
  info.position = position;
  return info;
}

TEST(PlanLookupTest, SendsTheParagraphWithTheIndexInCodePoints) {
  const std::u32string text = U"He said \"hi\" \\ caf\u00e9 \U0001F600 end";
  // The index points at the "e" of "end", behind an accented letter and an emoji. Counted in bytes
  // it would be 4 higher, so a mix-up of the units shows.
  const SLookupPlan plan = PlanLookup(TextInfo(text, text.size() - 3));
  ASSERT_EQ(plan.outcome, ELookupOutcome::send);
  EXPECT_EQ(plan.lookup.text, EncodeUtf8(text));
  EXPECT_EQ(plan.lookup.index, static_cast<int32_t>(text.size() - 3));
}

TEST(PlanLookupTest, LongParagraphIsCutAroundTheClickedWord) {
  std::u32string text;
  while (text.size() < 1000) {
    text += U"Some words in a sentence. ";
  }
  // The filler sentences have 26 characters, so the clicked word starts at 1014; the finished text
  // has 2003.
  const size_t at = text.size();
  text += U"Zebra crossing here. ";
  while (text.size() < 2000) {
    text += U"More words follow on. ";
  }
  const SLookupPlan plan = PlanLookup(TextInfo(text, at));
  ASSERT_EQ(plan.outcome, ELookupOutcome::send);
  std::u32string sent;
  ASSERT_TRUE(DecodeUtf8(plan.lookup.text, sent));
  EXPECT_LE(sent.size(), 500u);
  // Each cut takes at most one sentence here, 26 characters or fewer, so a much shorter result
  // would mean that too much was dropped.
  EXPECT_GT(sent.size(), 400u);
  ASSERT_GE(plan.lookup.index, 0);
  EXPECT_EQ(sent.substr(static_cast<size_t>(plan.lookup.index), 5), U"Zebra");
  // What is sent must be one unbroken piece of the original.
  EXPECT_NE(text.find(sent), std::u32string::npos);
}

TEST(PlanLookupTest, TitlesPasswordsAndNothing) {
  SAccessInfo button;
  button.element = true;
  button.title = " \tLook Up\n";
  SLookupPlan plan = PlanLookup(button);
  ASSERT_EQ(plan.outcome, ELookupOutcome::send);
  EXPECT_EQ(plan.lookup.text, "Look Up");
  EXPECT_EQ(plan.lookup.index, -1);

  // An empty paragraph counts as no text.
  SAccessInfo empty = TextInfo(U"", 0);
  empty.title = "Name";
  EXPECT_EQ(PlanLookup(empty).lookup.text, "Name");

  // The text is filled in on purpose: the password flag has to win over it.
  SAccessInfo password = TextInfo(U"secret", 2);
  password.password = true;
  plan = PlanLookup(password);
  EXPECT_EQ(plan.outcome, ELookupOutcome::password);
  EXPECT_TRUE(plan.lookup.text.empty());

  SAccessInfo blank;
  blank.element = true;
  blank.title = " \n ";
  EXPECT_EQ(PlanLookup(blank).outcome, ELookupOutcome::nothing);
  EXPECT_EQ(PlanLookup(SAccessInfo{}).outcome, ELookupOutcome::nothing);

  SAccessInfo huge;
  huge.element = true;
  // One byte over the limit. A name is never shortened, so it is refused as a whole.
  huge.title = std::string(ipc::kMaxOpenTextBytes + 1, 'w');
  EXPECT_EQ(PlanLookup(huge).outcome, ELookupOutcome::tooLong);
}

TEST(Utf8TextTest, RoundTripsAndRefusesBadBytes) {
  // One character each of one, two, three and four bytes.
  const std::u32string text = U"a\u00e9\u20ac\U0001F600";
  std::u32string back;
  ASSERT_TRUE(DecodeUtf8(EncodeUtf8(text), back));
  EXPECT_EQ(back, text);
  // In turn: a lead byte that is never valid, an overlong form, a surrogate, a value above
  // U+10FFFF, a sequence cut short, a lone continuation byte and another invalid lead.
  for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\x80", "\xFF"}) {
    EXPECT_FALSE(DecodeUtf8(bad, back)) << bad;
  }
}

}  // namespace
}  // namespace talvero::agents
