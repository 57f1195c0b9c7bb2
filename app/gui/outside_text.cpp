/*
 * Reduces RTF and HTML to plain UTF-8 text and reads the version and link from an XML update
 * answer. Each reader checks the input size before any other work. RTF is scanned by hand in one
 * pass with a stack of group states, while HTML is parsed by libxml2 and its tree walked
 * recursively. The two text readers return no value for input they refuse, which differs from an
 * empty string for a document without text; the update reader returns a default answer instead.
 */
#include "app/gui/outside_text.h"

#include "engine/foundation/strings/utf8_codec.h"
#include "platform/xml/xml_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace talvero {
namespace {

// Something is appended for every call: zero, and any value that int2utf8 gives no bytes for,
// become U+FFFD, so no NUL character gets into the text.
void AppendUtf8(std::string& out, uint32_t c) {
  unsigned char bytes[4];
  int length = c == 0 ? 0 : int2utf8(c, bytes);
  if (length == 0) length = int2utf8(0xFFFD, bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// Windows-1252's characters 0x80..0x9F; the rest of the upper half is
// Latin-1.
uint32_t Windows1252(unsigned char byte) {
  static const uint16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  // Only 0x80 to 0x9F use the table, at indexes 0 to 31. Other bytes equal their Unicode number,
  // so 0xE9 stays 0xE9.
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// Gives -1 for anything that is not a hex digit, which lets the caller tell a broken escape from
// the digit 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups whose content is not text.
bool SkippedDestination(const std::string& word) {
  static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                         "object", "listtable", "listoverridetable", "themedata", "datastore"};
  for (const char* skipped : kSkipped) {
    if (word == skipped) return true;
  }
  return false;
}

// Limits the group stack, whose size the input would otherwise decide; deeper nesting makes
// RtfCharacters return no value.
constexpr size_t kMostRtfDepth = 256;

}  // namespace

std::optional<std::string> RtfCharacters(const std::string& rtf) {
  if (rtf.size() > kMaxOutsideTextBytes || rtf.compare(0, 5, "{\\rtf") != 0) return std::nullopt;
  struct SGroup {
    bool skip = false;
    int fallback = 1;  // \ucN: characters after \uN that stand in for it
  };
  // One entry per open brace. Leaving a group restores the outer settings simply by dropping the
  // top entry.
  std::vector<SGroup> groups;
  std::string out;
  int toSkip = 0;  // fallback characters still to drop
  bool groupStart = false;
  auto emit = [&](uint32_t c) {
    if (toSkip > 0) {
      --toSkip;
      return;
    }
    if (!groups.empty() && groups.back().skip) return;
    if (out.size() < kMaxOutsideTextBytes) AppendUtf8(out, c);
  };
  for (size_t at = 0; at < rtf.size();) {
    const char c = rtf[at];
    if (c == '{') {
      if (groups.size() >= kMostRtfDepth) return std::nullopt;
      // A new group starts as a copy of its parent, so groups nested in a skipped one are skipped
      // as well.
      groups.push_back(groups.empty() ? SGroup() : groups.back());
      groupStart = true;
      toSkip = 0;
      ++at;
      continue;
    }
    if (c == '}') {
      if (!groups.empty()) groups.pop_back();
      toSkip = 0;
      ++at;
      continue;
    }
    // True only for the first item after an opening brace, the place where a word or \* can mark
    // the whole group as not being text.
    const bool first = groupStart;
    groupStart = false;
    // Raw line breaks only wrap the RTF source; breaks in the text come from \par and \line.
    if (c == '\r' || c == '\n') {
      ++at;
      continue;
    }
    if (c != '\\') {
      emit(static_cast<unsigned char>(c) < 0x80 ? static_cast<unsigned char>(c) : Windows1252(static_cast<unsigned char>(c)));
      ++at;
      continue;
    }
    if (at + 1 >= rtf.size()) break;
    const char next = rtf[at + 1];
    if (next == '\\' || next == '{' || next == '}') {
      emit(static_cast<unsigned char>(next));
      at += 2;
      continue;
    }
    if (next == '*') {
      // The mark means that readers may ignore the group if they do not know it, so it is skipped
      // up to its closing brace.
      if (first && !groups.empty()) groups.back().skip = true;
      at += 2;
      continue;
    }
    if (next == '\'') {
      const int high = at + 2 < rtf.size() ? HexDigit(rtf[at + 2]) : -1;
      const int low = at + 3 < rtf.size() ? HexDigit(rtf[at + 3]) : -1;
      if (high >= 0 && low >= 0) {
        // For \'e9 this is 14 * 16 + 9 = 233, which is U+00E9.
        emit(Windows1252(static_cast<unsigned char>(high * 16 + low)));
        at += 4;
      } else {
        at += 2;
      }
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(next))) {
      if (next == '~') emit(0xA0);
      at += 2;
      continue;
    }
    // A control word, its optional number and the blank that ends it.
    size_t end = at + 1;
    while (end < rtf.size() && end - at < 40 && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
    const std::string word = rtf.substr(at + 1, end - at - 1);
    bool hasNumber = false;
    long number = 0;
    bool negative = false;
    if (end < rtf.size() && rtf[end] == '-') {
      negative = true;
      ++end;
    }
    size_t digits = 0;
    while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) {
      // Further digits are consumed but not added, which keeps the number below 1000000000 and
      // free of overflow.
      if (digits < 9) number = number * 10 + (rtf[end] - '0');
      ++digits;
      ++end;
      hasNumber = true;
    }
    if (negative) number = -number;
    // One blank ends the control word and belongs to it; a second one is text.
    if (end < rtf.size() && rtf[end] == ' ') ++end;
    at = end;
    if (first && SkippedDestination(word) && !groups.empty()) groups.back().skip = true;
    if (word == "par" || word == "line") {
      emit('\n');
    } else if (word == "tab") {
      emit('\t');
    } else if (word == "uc" && hasNumber && !groups.empty()) {
      groups.back().fallback = number < 0 ? 0 : number > 8 ? 8 : static_cast<int>(number);
    } else if (word == "u" && hasNumber) {
      const long code = number < 0 ? number + 65536 : number;
      emit(static_cast<uint32_t>(code));
      toSkip = groups.empty() ? 1 : groups.back().fallback;
    }
  }
  return out;
}

namespace {

// Walks siblings in the loop and children by recursion, with the depth limit protecting the call
// stack. A br adds its break before its children; p, div and li add theirs after. Two list items a
// and b thus give "a", break, "b", break, and HtmlCharacters removes the last one.
void CollectHtmlText(xmlNode* node, std::string& out, int depth) {
  for (; node != nullptr && depth < 256; node = node->next) {
    if (out.size() >= kMaxOutsideTextBytes) return;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content != nullptr) out += reinterpret_cast<const char*>(node->content);
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    const char* name = reinterpret_cast<const char*>(node->name);
    if (std::strcmp(name, "script") == 0 || std::strcmp(name, "style") == 0 || std::strcmp(name, "head") == 0) continue;
    if (std::strcmp(name, "br") == 0) out += '\n';
    CollectHtmlText(node->children, out, depth + 1);
    if (std::strcmp(name, "p") == 0 || std::strcmp(name, "div") == 0 || std::strcmp(name, "li") == 0) out += '\n';
  }
}

}  // namespace

std::optional<std::string> HtmlCharacters(const std::string& html) {
  if (html.empty() || html.size() > kMaxOutsideTextBytes) return std::nullopt;
  // The options forbid network access, silence messages and keep the parser from adding html and
  // body elements. The size check above also keeps the cast to int in range.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED);
  if (doc == nullptr) return std::nullopt;
  std::string out;
  CollectHtmlText(xmlDocGetRootElement(doc), out, 0);
  xmlFreeDoc(doc);
  // The walk checks the limit between nodes, so one long text node can pass it; the excess is cut
  // here.
  if (out.size() > kMaxOutsideTextBytes) out.resize(kMaxOutsideTextBytes);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

SUpdateAnswer ReadUpdateAnswer(const std::string& answer) {
  SUpdateAnswer read;
  if (answer.size() > kMaxUpdateAnswerBytes) return read;
  std::string error;
  std::unique_ptr<platform::CXmlDocument> doc = platform::CXmlDocument::Parse(answer, error);
  // A document with a DOCTYPE is refused along with one that does not parse, so no entities
  // declared there are used.
  if (!doc || doc->Get()->intSubset != nullptr) return read;
  // The two elements are read independently, so a missing one leaves just its own field at the
  // default.
  if (platform::CXmlDocument::Node version = doc->Last("//answer/Version")) {
    read.version = platform::CXmlDocument::StringValue(version);
  }
  if (platform::CXmlDocument::Node link = doc->Last("//answer/UpdateLink")) {
    read.link = platform::CXmlDocument::StringValue(link);
  }
  return read;
}

}  // namespace talvero
