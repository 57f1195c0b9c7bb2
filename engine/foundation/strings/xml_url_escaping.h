#pragma once
// XML escaping of narrow and wide text, its undoing, the repair of stray
// ampersands, and the URL escapes of query strings and file names.

#include "engine/foundation/strings/base_string.h"

// The five entities ("&quot;" "&amp;" "&apos;" "&lt;" "&gt;"); other bytes,
// 0x80 and above included, pass through.
void AppendXML(TVO::BaseString<char>& out, const TVO::BaseString<char>& text);
// As above; characters that XML 1.0 does not allow become spaces.
void AppendXML(TVO::BaseString<wchar_t>& out, const TVO::BaseString<wchar_t>& text);
void EscapeXML(TVO::BaseString<wchar_t>& text);
// The five entities, in any case; anything else after '&' stays.
void UnEscapeXML(const TVO::BaseString<wchar_t>& text, TVO::BaseString<wchar_t>& out);
void UnEscapeXML(TVO::BaseString<wchar_t>& text);
// Escapes each '&' that is not followed by a ';' before the next '&' or
// space.
void CorrectEscapeSequences(TVO::BaseString<wchar_t>& text);

// Appends the escaped bytes: line feed "%0d%0a", other controls '*', space
// to '/' and bytes from 0x80 "%xx" (lower case), the rest as they are.
void EscapeURL(TVO::BaseString<char>& out, const TVO::BaseString<char>& text);
// The same over the UTF-8 form of the text.
void EscapeURL(TVO::BaseString<wchar_t>& out, const TVO::BaseString<wchar_t>& text);
void EscapeURL(TVO::BaseString<wchar_t>& text);
// In place: '+' is a space, "%xx" a byte, a bad or cut escape '?'.
int UnEscapeURL(char* text);
void UnEscapeURL(TVO::BaseString<char>& text);
// Unescapes the UTF-8 form of the text and reads the bytes back as UTF-8;
// bytes that are not UTF-8 become U+FFFD.
void UnEscapeURL(TVO::BaseString<wchar_t>& text);

// Decodes each "%xx" of two hexadecimal digits; runs of escaped bytes that
// form UTF-8 become one character each, other bytes the character of their
// value. An escape without two digits stays as it stands. Returns the number
// of escapes decoded. The narrow form works on UTF-8 text.
int TvoUnEscapeUrl(TVO::BaseString<wchar_t>& text);
int TvoUnEscapeUrl(TVO::BaseString<char>& text);
// Each of "&?/%#+-" becomes "%XX"; returns the number replaced.
int TvoUrlEscaping(TVO::BaseString<wchar_t>& text);
