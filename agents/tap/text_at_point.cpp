/*
 * Turns what was read under the pointer into the lookup to send, without touching the screen or
 * the bus. CutParagraph and FindCharacterByBounds work on offsets into an element's text, the
 * latter asking the element through ITextBounds. PlanLookup then takes the finished reading and
 * decides between a paragraph, the element's name and sending nothing.
 */
#include "agents/tap/text_at_point.h"

#include "agents/tap/trimming.h"
#include "agents/tap/utf8_text.h"
#include "app/ipc/talvero_bus.h"

#include <algorithm>

namespace talvero::agents {
namespace {

bool IsLineEnd(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2029';
}

// All of these are ASCII, so no byte of a longer UTF-8 character can match and trimming never
// splits one.
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

SParagraph CutParagraph(std::u32string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t start = offset;
  while (start > 0 && !IsLineEnd(text[start - 1])) {
    --start;
  }
  size_t end = offset;
  while (end < text.size() && !IsLineEnd(text[end])) {
    ++end;
  }
  return {start, end};
}

SBoundsSearch FindCharacterByBounds(ITextBounds& bounds, size_t start, size_t end, int32_t x, int32_t y) {
  SBoundsSearch result;
  if (end <= start) {
    return result;
  }
  // Starts with the largest power of two that fits the range: 64 for 95 characters, 1 for a single
  // one.
  size_t step = 1;
  while (step <= (end - start) / 2) {
    step *= 2;
  }
  SScreenRect rect;
  for (; step > 0; step /= 2) {
    while (end - start >= step && end > start) {
      if (!bounds.RangeBounds(start, start + step, rect)) {
        result.failed = true;
        return result;
      }
      // A hit only keeps the window, since the box of several characters may hold the point
      // without any of them doing so. For character 3 of a five-character line, step 4 cuts
      // nothing, step 2 leaves [2, 5) and step 1 leaves [3, 4).
      if (rect.Contains(x, y)) {
        break;
      }
      start += step;
    }
    while (end - start >= step && end > start) {
      if (!bounds.RangeBounds(end - step, end, rect)) {
        result.failed = true;
        return result;
      }
      if (rect.Contains(x, y)) {
        break;
      }
      end -= step;
    }
  }
  if (end - start == 1) {
    result.found = true;
    result.offset = start;
  }
  return result;
}

SLookupPlan PlanLookup(const SAccessInfo& info) {
  SLookupPlan plan;
  if (!info.element) {
    return plan;
  }
  // Tested before the text and the name, so neither gets into the plan.
  if (info.password) {
    plan.outcome = ELookupOutcome::password;
    return plan;
  }
  if (info.hasText && !info.paragraph.empty()) {
    std::u32string_view text = info.paragraph;
    int32_t index = -1;
    if (info.hasPosition) {
      const size_t position = std::min(info.position, text.size());
      const STextRange range = TrimToLength(text, kClickTextLength, position);
      if (range.found) {
        text = text.substr(range.start, range.length);
        // Clicking at 1200 in 2000 characters without delimiters gives a window from 950, hence
        // index 250.
        index = static_cast<int32_t>(position - range.start);
      } else {
        index = static_cast<int32_t>(position);
      }
    }
    plan.lookup.text = EncodeUtf8(text);
    plan.lookup.index = index;
  } else {
    size_t first = 0;
    size_t last = info.title.size();
    while (first < last && IsBlank(static_cast<unsigned char>(info.title[first]))) {
      ++first;
    }
    while (last > first && IsBlank(static_cast<unsigned char>(info.title[last - 1]))) {
      --last;
    }
    if (first == last) {
      return plan;
    }
    plan.lookup.text = info.title.substr(first, last - first);
  }
  // This limit counts encoded bytes, unlike the trimming, which counts characters.
  plan.outcome = plan.lookup.text.size() > ipc::kMaxOpenTextBytes ? ELookupOutcome::tooLong : ELookupOutcome::send;
  return plan;
}

}  // namespace talvero::agents
