/*
 * Keeps a request's parameters in a map whose names ignore letter case, and sends reply text
 * through a request context. Single texts and packed strings both end in AddParameterText, which
 * splits a piece at its first "="; the GetParameter overloads then read a value as bytes, wide
 * text or a clamped integer. The send helpers pass on the context's answer and need a non-null
 * context.
 */
#include "engine/server/web/request_parameters.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/text_lines.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/server/core/request_context.h"
#include "engine/services/query/http_parser.h"

#include <climits>
#include <cstdlib>
#include <cstring>

const char* GetHttpHtmlHeader() {
  return s_szHttpHtmlHeader;
}

bool SendHeaderText(IBRequestContext* context, const char* text) {
  return context->SendHttpHeaders(text, static_cast<int>(std::strlen(text)));
}

bool SendBodyBytes(IBRequestContext* context, const TVO::BaseString<char>& body) {
  return context->SendReply(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
}

// Names for which neither order holds, such as "Rt" and "rt", count as equal to the map and share
// one entry.
bool SCaseInsensitiveComparison::operator()(const TVO::BaseString<char>& a, const TVO::BaseString<char>& b) const {
  return my_stricmp(a.c_str(), b.c_str()) < 0;
}

bool CWRParametersMap::GetParameter(const char* name, NString& value) const {
  const auto found = find(NString(name));
  if (found == end()) {
    value.clear();
    return false;
  }
  value = found->second;
  return true;
}

bool CWRParametersMap::GetParameter(const char* name, WString& value) const {
  const auto found = find(NString(name));
  if (found == end()) return false;
  if (!IsUtf8Text(found->second)) {
    const WString text = L"The request parameter \"" + WideFromBytes(name) + L"\" is not UTF-8 and is taken as absent";
    ReportLog(kPlainTextLogCode, text.c_str());
    return false;
  }
  value = WideFromUtf8(found->second);
  return true;
}

int32_t CWRParametersMap::GetParameter(const char* name, int32_t defaultValue) const {
  const auto found = find(NString(name));
  if (found == end()) return defaultValue;
  // strtoll gives 0 without digits and stops at its own limits on overflow, so the tests below
  // clamp longer numbers too: "99999999999" answers INT32_MAX.
  const long long number = std::strtoll(found->second.c_str(), nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

void CWRParametersMap::AddParameterText(const char* text, size_t length) {
  size_t at = 0;
  while (at < length && (text[at] == ' ' || text[at] == '\0')) ++at;
  const char* begin = text + at;
  const size_t rest = length - at;
  // The search is bounded by rest, so text needs no terminator; a text of nothing but blanks
  // leaves rest at 0 and adds nothing.
  const void* equals = std::memchr(begin, '=', rest);
  if (equals == nullptr) return;
  const size_t nameLength = static_cast<size_t>(static_cast<const char*>(equals) - begin);
  NString name(begin, nameLength);
  NString value(begin + nameLength + 1, rest - nameLength - 1);
  auto found = find(name);
  if (found != end()) {
    // The stored key is left alone: "Uri=a" followed by "URI=b" gives "Uri" with "b".
    found->second = std::move(value);
  } else {
    emplace(std::move(name), std::move(value));
  }
}

// Adds to the entries already present, since nothing is cleared first; null, empty or unloadable
// input leaves the map as it was.
void CWRParametersMap::InitFromString(const char* data, int length, bool unescape) {
  if (data == nullptr || length <= 0) return;
  HttpParser parser(unescape);
  parser.SetBuff(static_cast<unsigned int>(length));
  if (!parser.Load(data, static_cast<unsigned int>(length))) return;
  parser.GetParamsNum();
  while (const char* piece = parser.GetNextParam()) AddParameterText(piece, std::strlen(piece));
}

int CRequestContextWriter::WriteBytes(const void* data, int count) {
  if (count <= 0) return 0;
  return m_context->SendReply(static_cast<const unsigned char*>(data), count) ? count : 0;
}
