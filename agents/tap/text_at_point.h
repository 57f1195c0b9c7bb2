#pragma once
// What the click agent does with what it read under the pointer, apart from
// the reading itself: the paragraph around the character, the search for
// the character by the bounds of ranges when the element cannot say which
// one lies under a point, and the lookup that is sent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::agents {

// What was found under the pointer.
struct SAccessInfo {
  bool element = false;     // an element was found at all
  bool password = false;    // it is a password field (never read)
  std::string role;         // its role's name, for the log
  std::string title;        // its name (UTF-8)
  bool hasText = false;     // paragraph holds the text around the character
  std::u32string paragraph;
  bool hasPosition = false;
  size_t position = 0;      // the character's index within paragraph
};

// The paragraph of text that holds the character at offset: [start, end),
// cut at line ends (LF, CR, CR LF, U+2029), which it never holds. A line
// end at offset itself ends the paragraph before it.
struct SParagraph {
  size_t start = 0;
  size_t end = 0;
};
SParagraph CutParagraph(std::u32string_view text, size_t offset);

// Screen rectangles, as the accessibility interface gives them.
struct SScreenRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool Contains(int32_t px, int32_t py) const {
    return width > 0 && height > 0 && px >= x && py >= y && px - x < width && py - y < height;
  }
};

// The bounds of a range of characters of one element.
class ITextBounds {
public:
  virtual ~ITextBounds() = default;
  // False when the element could not answer.
  virtual bool RangeBounds(size_t start, size_t end, SScreenRect& bounds) = 0;
};

struct SBoundsSearch {
  bool found = false;
  bool failed = false;  // the element did not answer
  size_t offset = 0;
};

// Narrows [start, end) to the one character whose bounds hold the point:
// windows of a power-of-two length are tested at both ends of what is left
// and cut off while they miss the point, then the length is halved. Nothing
// is found over an empty range, or when more than one character is left.
SBoundsSearch FindCharacterByBounds(ITextBounds& bounds, size_t start, size_t end, int32_t x, int32_t y);

// The lookup sent to the front end: UTF-8 text and the clicked character's
// index in code points, or -1.
struct SLookup {
  std::string text;
  int32_t index = -1;
};

enum class ELookupOutcome {
  send,
  nothing,   // nothing readable under the pointer
  password,  // a password field: never read, never sent
  tooLong,   // larger than the front end takes
};

struct SLookupPlan {
  ELookupOutcome outcome = ELookupOutcome::nothing;
  SLookup lookup;
};

// A paragraph with a position is cut to kClickTextLength around it, the
// index re-based; without a paragraph the element's name is sent, trimmed
// of blanks and line ends, without an index.
SLookupPlan PlanLookup(const SAccessInfo& info);

}  // namespace talvero::agents
