#pragma once
// The engine's own UTF-8 codec. Encoding covers every code point up to
// U+10FFFF; surrogates and values beyond have no UTF-8 form and are left
// out. Decoding accepts only well-formed UTF-8: overlong forms, surrogates,
// values above U+10FFFF and broken continuation bytes are invalid.

#include <cstdint>
#include <string>
#include <string_view>

// Writes the UTF-8 form of a code point; returns its length (1 to 4), or 0
// without writing anything for a code point that has none.
int int2utf8(uint32_t codePoint, unsigned char* out);
// The UTF-8 length of a NUL-terminated wide text; 0 for null.
int Wide2UTF8Len(const wchar_t* text);
// Encodes a NUL-terminated wide text into out (outSize bytes, always
// NUL-terminated), stopping before a character that would not fit. Returns
// out, or null when out or text is null or outSize is 0.
char* Wide2UTF8(const wchar_t* text, char* out, int outSize);
// Decodes the sequence at bytes; returns its code point or -1 when it is
// invalid, and sets count to the bytes consumed (at least 1).
int32_t utf8toInt(const unsigned char* bytes, int* count);
// Decodes a NUL-terminated UTF-8 text into out (zero-filled first), at most
// outCharacters characters; at the first invalid sequence a 0 is written and
// decoding stops. Returns out, or null for bad arguments.
wchar_t* UTF8toWide(const char* text, wchar_t* out, int outCharacters);
// Decodes a whole UTF-8 text (paths and arguments of the tools) into wide
// text; false, with wide emptied, at the first invalid sequence or a NUL, so
// bytes that are not UTF-8 never become a different text.
bool Utf8ToWideText(std::string_view text, std::wstring& wide);
