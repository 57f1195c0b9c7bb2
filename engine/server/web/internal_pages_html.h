#pragma once
// The pieces the internal information pages are written with: page text
// appended, ASCII and readable numbers as page text, escaped outside text,
// the two-column information rows, and the letter-case-blind query match.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/server/web/internal_information.h"

#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

namespace InternalPagesHtml {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

inline constexpr wchar_t kCell[] = L"<td style='border:1px solid black'>";
inline constexpr wchar_t kRightCell[] = L"<td align='right' style='border:1px solid black' >";

inline void Append(WString& page, const wchar_t* text) {
  page.append(text, std::wcslen(text));
}

// ASCII text (numbers, fixed words) as wide text.
inline WString Ascii(const std::string& text) {
  WString wide;
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

inline WString WideOf(const NString& text) {
  return WideFromUtf8(std::string_view(text.data(), text.size()));
}

// Thousands grouped by commas.
inline WString Readable(long long value) {
  NString text;
  GetReadableNumberDisplay(value, text);
  return Ascii(std::string(text.c_str(), text.size()));
}

inline WString Escaped(const WString& text) {
  WString escaped;
  AppendHTMLEscaped(escaped, text);
  return escaped;
}

// One row of a two-column information table; the value is page text.
inline void InformationRow(WString& page, const wchar_t* label, const WString& value, bool right) {
  Append(page, L"<tr>");
  Append(page, kCell);
  Append(page, label);
  Append(page, L"</td>");
  Append(page, right ? kRightCell : kCell);
  page += value;
  Append(page, L"</td></tr>\n");
}

inline bool StartsWithIgnoringCase(const WString& text, const wchar_t* prefix) {
  const size_t length = std::wcslen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
  }
  return true;
}

inline bool SameQuery(const WString& query, const wchar_t* command) {
  return query.size() == std::wcslen(command) && StartsWithIgnoringCase(query, command);
}

}  // namespace InternalPagesHtml
