#pragma once
// Stateless text codecs: UTF-32, UTF-16 and UTF-8 conversions with explicit
// bounds and a result code, the narrowing of wide text to 16-bit units,
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) and the case
// swapping of every n-th ASCII letter.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <vector>

using UTF32 = uint32_t;
using UTF16 = uint16_t;
using UTF8 = uint8_t;

enum ConversionResult : uint8_t {
  conversionOK = 0,
  sourceExhausted = 1,  // the source ends inside a sequence
  targetExhausted = 2,  // no room for the next character
  sourceIllegal = 3,
};

enum ConversionFlags : int {
  strictConversion = 0,
  lenientConversion = 1,
};

// Each advances both cursors past what it converted and stops on the
// character it could not convert. Strict mode answers sourceIllegal for a
// lone surrogate or a value above U+10FFFF. Lenient mode carries lone
// surrogates between UTF-16 and UTF-32 as they are, and writes U+FFFD for
// values above U+10FFFF and for any value UTF-8 has no form for. A high
// surrogate that ends a UTF-16 source is sourceExhausted in both modes, so
// a pair split between two buffers converts whole on the next call.
ConversionResult ConvertUTF32toUTF16(const UTF32** source, const UTF32* sourceEnd, UTF16** target, UTF16* targetEnd,
                                     ConversionFlags flags);
ConversionResult ConvertUTF16toUTF32(const UTF16** source, const UTF16* sourceEnd, UTF32** target, UTF32* targetEnd,
                                     ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** source, const UTF16* sourceEnd, UTF8** target, UTF8* targetEnd,
                                    ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** source, const UTF32* sourceEnd, UTF8** target, UTF8* targetEnd,
                                    ConversionFlags flags);
ConversionResult ConvertUTF8toUTF16(const UTF8** source, const UTF8* sourceEnd, UTF16** target, UTF16* targetEnd,
                                    ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** source, const UTF8* sourceEnd, UTF32** target, UTF32* targetEnd);

bool isLegalUTF8(const unsigned char* sequence, int length);
bool isLegalUTF8Sequence(const unsigned char* sequence, const unsigned char* end);

// The low 16 bits; characters above U+FFFF are not made into pairs.
inline unsigned short WideCharToLE16(wchar_t c) {
  return static_cast<unsigned short>(static_cast<uint32_t>(c) & 0xFFFFu);
}
int WideStringToLE16(const wchar_t* text, int count, TVO::BaseString<unsigned short>& out);
int WideStringToLE16(const TVO::BaseString<wchar_t>& text, TVO::BaseString<unsigned short>& out);

// The text as UTF-16 units, characters above U+FFFF as surrogate pairs and
// values past U+10FFFF as U+FFFD (units is replaced).
void WideToUtf16Units(const TVO::BaseString<wchar_t> &text,
                      std::vector<uint16_t> &units);
// The inverse: a well-formed pair becomes one character, any other unit
// (lone surrogates included) stays as it is.
TVO::BaseString<wchar_t> WideFromUtf16Units(const uint16_t *units, int length);

// The 6-bit value of an alphabet character, 255 for any other.
unsigned char Base64ToByte(char c);
int Base64Encode(const unsigned char* data, unsigned length, TVO::BaseString<char>& out);
// The UTF-8 form of the text.
int Base64Encode(const wchar_t* text, TVO::BaseString<char>& out);
// 0, out unchanged, when the encoded text is empty.
int Base64Encode(const wchar_t* text, TVO::BaseString<wchar_t>& out);
// Decoding ends at the first padding or foreign character (a line break
// ends it too); a missing final "=" is fine.
// out: a new[] array of the bytes and a terminating zero.
int Base64Decode(const char* text, unsigned char*& out, int& outLength);
int Base64Decode(const char* text, TVO::BaseString<char>& out);
// The bytes (up to a zero byte) taken as UTF-8; 0, out unchanged, when
// nothing was decoded.
int Base64Decode(const char* text, TVO::BaseString<wchar_t>& out);
// The text narrowed to code page 1252 first.
int Base64Decode(const wchar_t* text, TVO::BaseString<wchar_t>& out);

// Swaps the case of the ASCII letters at 0, step, 2 step ...; returns the
// first index at or past the length. step must be positive.
int EncodeCase(TVO::BaseString<char>& text, int step);
