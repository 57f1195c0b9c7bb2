#pragma once
// The charset of a glossary's terms or definitions, held as its Windows
// charset number and convertible to the file's letter ('A' to 'U') and the
// table ordinal (0 to 20). It also serves as a multibyte guide: at most two
// bytes a character, by the lead bytes of the double-byte charsets.

#include "engine/foundation/strings/multibyte_guide.h"

#include <cstdint>

// Logged when a letter or ordinal is outside the table, and when a Windows
// charset number is not in it.
inline constexpr int kInvalidCharsetIndexCode = static_cast<int>(0xC0BB0068u);
inline constexpr int kUnknownWindowsCharsetCode = static_cast<int>(0xC0BB0069u);

class CCharset : public IMultiByteGuide {
public:
  CCharset() = default;
  CCharset(const CCharset&) = default;
  explicit CCharset(char letter) : m_byte(AsciiToByte(letter)) {}
  // A byte that is not in the table gives byte 0.
  explicit CCharset(unsigned char byte) : m_byte(ByteToOrd(byte) == 0 ? 0 : byte) {}
  explicit CCharset(int ordinal) : m_byte(OrdToByte(ordinal)) {}
  CCharset& operator=(const CCharset&) = default;
  ~CCharset() override = default;

  static unsigned char AsciiToByte(char letter);
  static unsigned char OrdToByte(int ordinal);
  static char ByteToAscii(unsigned char byte);
  static int ByteToOrd(unsigned char byte);
  static int AsciiToOrd(char letter);
  static char OrdToAscii(int ordinal);

  char ToChar() const { return ByteToAscii(m_byte); }
  unsigned char ToByte() const { return m_byte; }
  int ToOrd() const { return ByteToOrd(m_byte); }

  bool operator==(const CCharset& other) const { return m_byte == other.m_byte; }
  bool operator!=(const CCharset& other) const { return m_byte != other.m_byte; }
  bool operator==(unsigned char byte) const { return m_byte == byte; }
  bool operator!=(unsigned char byte) const { return m_byte != byte; }
  // The letter is compared with ToChar exactly (no case folding).
  bool operator==(char letter) const { return ToChar() == letter; }
  bool operator!=(char letter) const { return ToChar() != letter; }

  // 0, or the logged failure code with the value unchanged.
  int SetCharset(char letter);
  int SetCharset(unsigned char byte);
  int SetCharset(int ordinal);
  int Reset() {
    m_byte = 0;
    return 0;
  }

  bool IsMultiByte() const;
  bool IsNonBreaking() const;
  bool IsRightToLeft() const { return m_byte == 177 || m_byte == 178; }
  bool IsUTF8() const { return m_byte == 253; }
  bool IsUnicodeByAnsiHex() const { return m_byte == 254; }
  bool HasUnicodeCaseSwitchingAbility() const { return m_byte == 0 || m_byte == 204; }
  uint32_t GetCodePage() const;
  bool IsLeadByte(unsigned char byte) const;
  int GetByteSequenceLength(unsigned char leadByte) const override;

private:
  unsigned char m_byte = 0;
};
