/*
 * Puts values into request templates by finding an element's content, then its first CDATA
 * section, and replacing the text between the two offsets. Section decides how a value is written,
 * so FillCData and FillList follow the same rule, while FillContent inserts its content unchanged
 * and leaves it to the caller to pass valid request text. A failed search returns before the text
 * is touched.
 */
#include "app/core/request_templates.h"

#include "app/core/utilities.h"

namespace talvero {
namespace {

constexpr std::string_view kOpen = "<![CDATA[";
constexpr std::string_view kClose = "]]>";

// The section's place in text between from and to: begin of "<![CDATA[",
// end of "]]>".
bool FindSection(const std::string& text, size_t from, size_t to, size_t& begin, size_t& end) {
  begin = text.find(kOpen, from);
  if (begin == std::string::npos || begin >= to) return false;
  // The search for the end starts after the opening marker, and a section that reaches beyond to
  // is refused, so one of a later element is not taken.
  const size_t close = text.find(kClose, begin + kOpen.size());
  if (close == std::string::npos || close + kClose.size() > to) return false;
  end = close + kClose.size();
  return true;
}

std::string Section(std::string_view value) {
  if (value.find(kClose) != std::string_view::npos) return QuotedValue(value);
  std::string out(kOpen);
  out += value;
  out += kClose;
  return out;
}

}  // namespace

std::string QuotedValue(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : value) {
    const unsigned char b = static_cast<unsigned char>(c);
    // "%" is escaped as well, so that "%41" in a value is not read as an escape. The unsigned byte
    // matters: a negative char would index outside kHex.
    if (b < 0x20 || b > 0x7E || c == '"' || c == '%' || c == '&' || c == '<' || c == '>') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

bool FillCData(std::string& text, std::string_view element, std::string_view value) {
  size_t from = 0, to = text.size();
  if (!element.empty()) {
    const STextRange range = RangeOfNode(text, element);
    if (!range.Found()) return false;
    from = range.location;
    to = range.location + range.length;
  }
  size_t begin = 0, end = 0;
  if (!FindSection(text, from, to, begin, end)) return false;
  // The markers are replaced along with what they enclose, since the quoted form stands without
  // them.
  text.replace(begin, end - begin, Section(value));
  return true;
}

bool FillContent(std::string& text, std::string_view element, std::string_view content) {
  const STextRange range = RangeOfNode(text, element);
  if (!range.Found()) return false;
  text.replace(range.location, range.length, content);
  return true;
}

bool FillList(std::string& text, std::string_view element, const std::vector<std::string>& values) {
  const STextRange range = RangeOfNode(text, element);
  if (!range.Found()) return false;
  // The item is copied out because it is repeated while text still holds the original; begin and
  // end count from the start of the item.
  const std::string item = text.substr(range.location, range.length);
  size_t begin = 0, end = 0;
  if (!FindSection(item, 0, item.size(), begin, end)) return false;
  std::string items;
  for (const std::string& value : values) {
    items.append(item, 0, begin);
    items += Section(value);
    items.append(item, end, std::string::npos);
  }
  text.replace(range.location, range.length, items);
  return true;
}

}  // namespace talvero
