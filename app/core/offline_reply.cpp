/*
 * Turns the engine's glossary replies into one document in which a kept glossary carries its
 * headers and the text selected in the looked-up line. The outer XML is parsed to find the values;
 * the values are themselves escaped XML, which is decoded and then edited as plain text by
 * inserting at known markers. A glossary that cannot be used is skipped and the rest go on, so the
 * reply may hold no glossary at all. Positions from the engine are code points and become byte
 * offsets by walking the UTF-8 sequences of the line.
 */
#include "app/core/offline_reply.h"

#include "app/core/app_log.h"
#include "app/core/utilities.h"
#include "platform/xml/xml_document.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace talvero {
namespace {

using platform::CXmlDocument;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the UTF-8 sequence at p, 0 when it is not a valid one.
size_t SequenceLength(std::string_view text, size_t p) {
  const unsigned char b = static_cast<unsigned char>(text[p]);
  size_t length = 0;
  uint32_t c = 0;
  if (b < 0x80) return 1;
  // C0 and C1 are not accepted as first bytes, as they could only begin overlong forms.
  if (b >= 0xC2 && b <= 0xDF) length = 2, c = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) length = 3, c = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) length = 4, c = b & 0x07;
  else return 0;
  if (p + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char t = static_cast<unsigned char>(text[p + i]);
    if ((t & 0xC0) != 0x80) return 0;
    // A following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, which is "é".
    c = (c << 6) | (t & 0x3F);
  }
  // Refuses what passes the byte patterns but is not a valid code point: overlong forms,
  // surrogates and values above 0x10FFFF.
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t p = 0; p < text.size();) {
    const size_t length = SequenceLength(text, p);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string Trimmed(std::string_view text, std::string_view characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

bool ParseSelection(const std::string& text, long long& value) {
  const std::string trimmed = Trimmed(text, " \t\r\n");
  if (trimmed.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old value would make a good number
  // fail. Text after the digits, as in "12x", is caught by the end test.
  errno = 0;
  value = std::strtoll(trimmed.c_str(), &end, 10);
  return errno == 0 && *end == 0;
}

// Quotes stay as they are, so the result suits element content but not a quoted attribute.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> DecodeEngineValue(std::string_view text) {
  const std::string trimmed = Trimmed(text, "\"\n\r ");
  std::string out;
  out.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    // A "%" not followed by two hex digits is kept as text, so "100%" survives; the bound keeps
    // both digits inside the text.
    if (trimmed[i] == '%' && i + 2 < trimmed.size() && Hex(trimmed[i + 1]) >= 0 && Hex(trimmed[i + 2]) >= 0) {
      out += static_cast<char>(Hex(trimmed[i + 1]) * 16 + Hex(trimmed[i + 2]));
      i += 2;
    } else {
      out += trimmed[i];
    }
  }
  // Checked after decoding, since an escape such as %FF can produce a byte that is not UTF-8.
  if (!IsUtf8(out)) return std::nullopt;
  // The value goes into the middle of another document, where XML allows no declaration. Without a
  // ">" the whole text is dropped.
  if (out.compare(0, 2, "<?") == 0) {
    const size_t end = out.find('>');
    out.erase(0, end == std::string::npos ? out.size() : end + 1);
  }
  return out;
}

std::optional<std::string> CodePointSlice(std::string_view line, long long from, long long length) {
  if (from < 0 || length < 0) return std::nullopt;
  std::vector<size_t> starts;
  for (size_t p = 0; p < line.size();) {
    // A byte that begins no valid sequence counts as one code point, so the walk still moves on.
    starts.push_back(p);
    const size_t step = SequenceLength(line, p);
    p += step == 0 ? 1 : step;
  }
  const auto count = static_cast<long long>(starts.size());
  if (from + length > count) return std::nullopt;
  // from may equal count when length is 0, which gives an empty slice at the end of the line.
  const size_t begin = from < count ? starts[static_cast<size_t>(from)] : line.size();
  const size_t end = from + length < count ? starts[static_cast<size_t>(from + length)] : line.size();
  return std::string(line.substr(begin, end - begin));
}

std::optional<std::string> BuildOfflineReply(const std::string& engineReply, const std::string& line) {
  std::string error;
  const std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(engineReply, error);
  if (!doc) {
    AppLog("The engine's reply does not parse: " + error);
    return std::nullopt;
  }
  const std::vector<CXmlDocument::Node> replies =
      doc->Select("//DOM_ServerMessage/CSI_ReplyGroup/CSI_GlossReplyList/CSI_GlossReply");
  if (replies.empty()) return std::nullopt;
  std::string out = kOfflineReplyOpen;
  for (CXmlDocument::Node reply : replies) {
    const CXmlDocument::Node headersNode = doc->Last("CSI_Headers", reply);
    const CXmlDocument::Node resultNode = doc->Last("CSI_ResultReply/CSI_ResultText", reply);
    if (headersNode == nullptr || resultNode == nullptr) continue;
    const std::string uri = Trimmed(CXmlDocument::OwnText(doc->Last("CSI_GlossURI", reply)), "\"\n\r ");
    std::optional<std::string> headers = DecodeEngineValue(CXmlDocument::OwnText(headersNode));
    std::optional<std::string> result = DecodeEngineValue(CXmlDocument::OwnText(resultNode));
    if (!headers || !result) {
      AppLog("Glossary " + uri + " left out: its reply is not UTF-8");
      continue;
    }
    ReplaceAll(*headers, "tvo:Headers", "tvo:GlossaryHeaders");
    ReplaceAll(*headers, "tvo:GlossaryIcon", "tvo:Icon");
    long long from = 0, to = 0;
    if (!ParseSelection(CXmlDocument::OwnText(doc->Last("CSI_ResultReply/CSI_SelectFrom", reply)), from) ||
        !ParseSelection(CXmlDocument::OwnText(doc->Last("CSI_ResultReply/CSI_SelectTo", reply)), to)) {
      AppLog("Glossary " + uri + " left out: its reply has no selection");
      continue;
    }
    // Both ends belong to the selection: 7 to 12 is 6 code points. A reversed pair such as 5 and 3
    // gives a length of -1, which CodePointSlice refuses.
    const std::optional<std::string> selected = CodePointSlice(line, from, to - from + 1);
    if (!selected) {
      AppLog("Glossary " + uri + " left out: its selection " + std::to_string(from) + "-" + std::to_string(to) +
             " is outside the line");
      continue;
    }
    const size_t terms = result->find("<tvo:Terms>");
    if (terms == std::string::npos || result->find("</tvo:Term>", terms) == std::string::npos) {
      AppLog("Glossary " + uri + " left out: its result has no terms");
      continue;
    }
    result->insert(terms, *headers);
    // The headers now stand at terms and the tvo:Terms tag follows them, so the search skips their
    // length and finds the end of the first term.
    const size_t termEnd = result->find("</tvo:Term>", terms + headers->size());
    result->insert(termEnd, "<tvo:DisplayText>" + Escaped(*selected) + "</tvo:DisplayText><tvo:TermLength>" +
                                std::to_string(to - from + 1) + "</tvo:TermLength>");
    out += *result;
  }
  out += kOfflineReplyClose;
  return out;
}

}  // namespace talvero
