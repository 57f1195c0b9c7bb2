/*
 * Push adds to the current buffer and moves it to the out buffer once the sum would reach the
 * limit; the getters share Take, which copies a buffer's text and empties it.
 */
#include "scanner/output/delay_sending_buffer.h"

#include <algorithm>

namespace Lumenta {

bool CDelaySendingBuffer::Push(const TSendString* s) {
  if (!s || m_current.length < 0 || s->length < 0 || (s->length > 0 && !s->units)) return false;
  // A piece that fills no buffer on its own would overrun the new string.
  if (s->length > kDelayLimit) return false;
  // Strictly below: 49 + 1 units already start a new string.
  if (m_current.length + s->length < kDelayLimit) {
    std::copy_n(s->units, s->length, m_current.units + m_current.length);
    m_current.length += s->length;
    return true;
  }
  // Overwrites an out string that was not taken yet, so take it between pushes. A 50-unit piece
  // does this even when the current string is empty.
  m_out = m_current;
  m_current = SBuffer{};
  std::copy_n(s->units, s->length, m_current.units);
  m_current.length = s->length;
  return true;
}

std::optional<std::u16string> CDelaySendingBuffer::Take(SBuffer& buffer) {
  if (buffer.length < 1) return std::nullopt;
  std::u16string text(buffer.units, static_cast<size_t>(buffer.length));
  buffer = SBuffer{};
  return text;
}

bool CDelaySendingBuffer::IsEmpty(SBuffer& buffer) {
  if (buffer.length < 0) buffer.length = 0;
  return buffer.length == 0;
}

std::optional<std::u16string> CDelaySendingBuffer::GetString() { return Take(m_current); }
std::optional<std::u16string> CDelaySendingBuffer::GetOutString() { return Take(m_out); }
bool CDelaySendingBuffer::IsStringEmpty() { return IsEmpty(m_current); }
bool CDelaySendingBuffer::IsOutStringEmpty() { return IsEmpty(m_out); }

}  // namespace Lumenta
