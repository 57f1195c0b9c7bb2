#include "engine/services/query/http_parser.h"

#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"

#include <climits>
#include <cstring>
#include <new>

HttpParser::HttpParser(bool unescape) : m_unescape(unescape) {}

HttpParser::~HttpParser() { Clean(); }

void HttpParser::SetBuff(unsigned int size) {
  TVO_CRASH_GUARD(guard, L"HP:SB");
  Clean();
  // The allocation holds one byte more for the terminator. A size that
  // cannot be had leaves an empty buffer that accepts nothing.
  unsigned int accepted = size < static_cast<unsigned int>(INT_MAX) ? size : 0;
  try {
    m_buffer.Allocate(static_cast<int>(accepted) + 1);
  } catch (const std::bad_alloc&) {
    return;  // no buffer: Load refuses everything
  }
  m_buffer[0] = 0;
  m_capacity = accepted;
}

void HttpParser::Clean() {
  TVO_CRASH_GUARD(guard, L"HP:C");
  m_cursor = 0;
  m_capacity = 0;
  m_length = 0;
  m_paramCount = 0;
}

bool HttpParser::Load(const char* text) {
  TVO_CRASH_GUARD(guard, L"HP:L");
  if (text == nullptr) {
    return false;
  }
  size_t length = strlen(text);
  return length <= UINT_MAX && Load(text, static_cast<unsigned int>(length));
}

bool HttpParser::Load(const void* bytes, unsigned int count) {
  TVO_CRASH_GUARD(guard, L"HP:L2");
  if (bytes == nullptr || m_buffer == nullptr || static_cast<uint64_t>(m_length) + count > m_capacity) {
    return false;
  }
  memcpy(m_buffer + m_length, bytes, count);
  m_length += count;
  m_buffer[m_length] = 0;
  return true;
}

int HttpParser::GetParamsNum() {
  TVO_CRASH_GUARD(guard, L"HP:GPN");
  if (m_paramCount != 0 || m_length == 0) {
    return m_paramCount;
  }
  // An ampersand separates parameters only after an equals sign was seen
  // in the current one; the terminator ends the last.
  bool inValue = false;
  int count = 0;
  for (uint32_t i = 0; i <= m_length; ++i) {
    char& c = m_buffer[i];
    if (c == '&' && inValue) {
      ++count;
      c = 0;
      inValue = false;
    } else if (c == 0) {
      ++count;
    } else if (c == '=') {
      inValue = true;
    }
  }
  m_paramCount = count;
  return count;
}

char* HttpParser::GetNextParam() {
  TVO_CRASH_GUARD(guard, L"HP:GNP");
  if (m_cursor >= m_length) {
    return nullptr;
  }
  char* param = m_buffer + m_cursor;
  // The buffer is terminated after the loaded bytes, so this stays inside.
  m_cursor += static_cast<uint32_t>(strlen(param)) + 1;
  if (m_unescape) {
    UnEscapeURL(param);
  }
  return param;
}
