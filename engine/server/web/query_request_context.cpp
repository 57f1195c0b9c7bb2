/*
 * Turns a request's query string and form body into decoded "name=value" texts and presents them
 * to the engine through a cursor. Init must succeed first: it resets the earlier input, then
 * either keeps the body whole as a message or splits and decodes both texts into one list. The
 * input getters read the entry under the cursor, SetNextParameter moves it, and the send calls go
 * to the borrowed sink, answering false when there is none.
 */
#include "engine/server/web/query_request_context.h"

#include "engine/foundation/strings/text_lines.h"

#include <utility>

namespace QueryContextDetail {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsMessageBody(std::string_view body) {
  return !body.empty() && (body[0] == '<' || (body[0] >= 'A' && body[0] <= 'D'));
}

}  // namespace QueryContextDetail

// Decodes in a single pass, so "%2525" becomes "%25" and is not decoded again. error is written
// only on failure, when out keeps the part decoded so far.
bool DecodeQueryComponent(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside text: in "b%4" the second digit's index, 3, equals the size,
      // so both values become -1 and the escape is refused.
      const int h = at + 2 < text.size() ? QueryContextDetail::HexValue(text[at + 1]) : -1;
      const int l = at + 2 < text.size() ? QueryContextDetail::HexValue(text[at + 2]) : -1;
      if (h < 0 || l < 0) {
        error = "a \"%\" without two hexadecimal digits";
        return false;
      }
      const char byte = static_cast<char>(h * 16 + l);
      if (byte == '\0') {
        error = "an escaped NUL";
        return false;
      }
      out += byte;
      at += 2;
    } else {
      out += c;
    }
  }
  return true;
}

CQueryRequestContext::CQueryRequestContext(SQueryRequestOrigin origin, IQueryReplySink* sink)
    : m_origin(std::move(origin)), m_sink(sink) {}

bool CQueryRequestContext::AddParameters(std::string_view text, const char* where) {
  size_t start = 0;
  // start may equal the size, which gives one empty piece for an empty text or after a trailing
  // "&"; the last piece sets start to size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    std::string name;
    std::string value;
    std::string why;
    if (!DecodeQueryComponent(piece.substr(0, equals), name, why) ||
        (equals != std::string_view::npos && !DecodeQueryComponent(piece.substr(equals + 1), value, why))) {
      m_error = std::string("the ") + where + " holds " + why;
      return false;
    }
    // Stored, "a%3Db=c" would read "a=b=c", and a reader splitting at the first "=" would take the
    // name as "a".
    if (name.find('=') != std::string::npos) {
      m_error = std::string("the ") + where + " holds a parameter name with \"=\"";
      return false;
    }
    if (!IsUtf8Text(name) || !IsUtf8Text(value)) {
      m_error = std::string("the ") + where + " holds a parameter that is not UTF-8";
      return false;
    }
    m_parameters.push_back(equals == std::string_view::npos ? name : name + "=" + value);
  }
  return true;
}

bool CQueryRequestContext::Init(std::string_view query, std::string_view body) {
  m_parameters.clear();
  m_current = 0;
  m_message.clear();
  m_isMessage = false;
  m_error.clear();
  // Testing the query alone first keeps the unsigned subtraction from wrapping; a query of exactly
  // 1048576 bytes leaves room for 0 body bytes.
  if (query.size() > kMaxRequestBytes || body.size() > kMaxRequestBytes - query.size()) {
    m_error = "the request is longer than 1 MiB";
    return false;
  }
  m_raw.assign(body.empty() ? query : body);
  // For a message body the query string is neither split nor checked, though its size counted
  // above.
  if (QueryContextDetail::IsMessageBody(body)) {
    m_isMessage = true;
    m_message.assign(body);
    return true;
  }
  return AddParameters(query, "query string") && AddParameters(body, "form body");
}

const char* CQueryRequestContext::GetInputText() const {
  if (m_isMessage) return m_message.c_str();
  return m_current < m_parameters.size() ? m_parameters[m_current].c_str() : "";
}

int CQueryRequestContext::GetInputLength() const {
  if (m_isMessage) return static_cast<int>(m_message.size());
  return m_current < m_parameters.size() ? static_cast<int>(m_parameters[m_current].size()) : 0;
}

// At the end the cursor is parked on the list's size, so later reads give "" and 0. A message
// stays readable, since the getters test m_isMessage first.
bool CQueryRequestContext::SetNextParameter() {
  if (m_isMessage || m_current + 1 >= m_parameters.size()) {
    m_current = m_parameters.size();
    return false;
  }
  ++m_current;
  return true;
}

const unsigned char* CQueryRequestContext::GetRawInputBuffer() const {
  return m_raw.empty() ? nullptr : reinterpret_cast<const unsigned char*>(m_raw.data());
}

int CQueryRequestContext::GetRawInputLength() const {
  return static_cast<int>(m_raw.size());
}

bool CQueryRequestContext::SendHttpHeaders(const char* text, int length) {
  return m_sink != nullptr && text != nullptr && length >= 0 && m_sink->SendHeaders(text, length);
}

bool CQueryRequestContext::SendReply(const unsigned char* bytes, int length) {
  if (m_sink == nullptr || length < 0 || (bytes == nullptr && length > 0)) return false;
  return m_sink->SendBody(bytes, length);
}

bool CQueryRequestContext::SetAutomaticBufferFlush(bool on) {
  return m_sink != nullptr && m_sink->SetAutomaticFlush(on);
}

int CQueryRequestContext::Release() {
  // Kept in a local so that the callback and the caller get the count of this very decrement, even
  // if another thread changes the atomic meanwhile.
  const int left = --m_references;
  if (m_onRelease) m_onRelease(left);
  return left;
}
