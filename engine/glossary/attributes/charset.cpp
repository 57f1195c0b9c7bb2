/*
 * Converts a glossary charset between its letter, table ordinal and Windows charset number, and
 * answers text questions from the one number kept in m_byte. Letters become ordinals first, and
 * GetWindowsCharsetByIndex supplies the number for an ordinal. The static conversions fall back to
 * 0 or 'A' on bad input, while the SetCharset overloads log a failure code and leave the stored
 * number alone.
 */
#include "engine/glossary/attributes/charset.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/attributes/glossary_attributes.h"

#include <cctype>

namespace {

// The cast keeps toupper defined for negative char values. 'b' gives 1 and '@' gives -1, so the
// result needs an InTable check.
int UpperIndex(char letter) { return toupper(static_cast<unsigned char>(letter)) - 'A'; }

bool InTable(int ordinal) { return ordinal >= 0 && ordinal < kCharsetCount; }

}  // namespace

unsigned char CCharset::AsciiToByte(char letter) { return OrdToByte(UpperIndex(letter)); }

unsigned char CCharset::OrdToByte(int ordinal) {
  // The range is checked here because GetWindowsCharsetByIndex answers 1, not 0, for an index
  // outside the table.
  return InTable(ordinal) ? static_cast<unsigned char>(GetWindowsCharsetByIndex(ordinal)) : 0;
}

char CCharset::ByteToAscii(unsigned char byte) { return static_cast<char>('A' + ByteToOrd(byte)); }

int CCharset::ByteToOrd(unsigned char byte) {
  // The first match wins, so byte 0 gives 0 although entry 1 also holds it; an unlisted byte gives
  // 0 too.
  for (int i = 0; i < kCharsetCount; ++i) {
    if (GetWindowsCharsetByIndex(i) == byte) {
      return i;
    }
  }
  return 0;
}

int CCharset::AsciiToOrd(char letter) {
  const int index = UpperIndex(letter);
  return InTable(index) ? index : 0;
}

char CCharset::OrdToAscii(int ordinal) { return static_cast<char>('A' + (InTable(ordinal) ? ordinal : 0)); }

int CCharset::SetCharset(char letter) {
  const int index = UpperIndex(letter);
  if (!InTable(index)) {
    return ReportLog(kInvalidCharsetIndexCode, index);
  }
  m_byte = OrdToByte(index);
  return 0;
}

int CCharset::SetCharset(unsigned char byte) {
  // Byte 0 is the table's first entry; any other byte must be listed.
  if (byte != 0 && ByteToOrd(byte) == 0) {
    return ReportLog(kUnknownWindowsCharsetCode, static_cast<int>(byte));
  }
  m_byte = byte;
  return 0;
}

int CCharset::SetCharset(int ordinal) {
  if (!InTable(ordinal)) {
    return ReportLog(kInvalidCharsetIndexCode, ordinal);
  }
  m_byte = OrdToByte(ordinal);
  return 0;
}

bool CCharset::IsMultiByte() const {
  return m_byte == 128 || m_byte == 136 || m_byte == 134 || m_byte == 129 || m_byte == 130;
}

bool CCharset::IsNonBreaking() const { return m_byte == 128 || m_byte == 136 || m_byte == 134; }

uint32_t CCharset::GetCodePage() const {
  const int byte = m_byte;
  TVO_CRASH_GUARD(guard, L"CCS::GetCP bt=%d", byte);
  if (m_byte == 253 || m_byte == 254) {
    return kUtf8CodePage;
  }
  return CStoCP(m_byte);
}

bool CCharset::IsLeadByte(unsigned char byte) const {
  switch (m_byte) {
    case 128:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 129:
    case 134:
    case 136:
      return byte >= 0x81 && byte <= 0xFE;
    case 130:
      // Johab has gaps: 0xD5 and 0xDF are single bytes, while 0xD8 leads a pair.
      return (byte >= 0x81 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    default:
      // 253 lands here, so GetByteSequenceLength gives 1 even for a UTF-8 lead byte such as 0xC3.
      return false;
  }
}

int CCharset::GetByteSequenceLength(unsigned char leadByte) const {
  if (leadByte == 0) {
    return 0;
  }
  return IsLeadByte(leadByte) ? 2 : 1;
}
