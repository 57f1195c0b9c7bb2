/*
 * Converts text between code pages by way of wide text: Decode makes the wide form and Encode
 * turns it into the target's bytes. Both write into one SConversion, where an error ends the work
 * while a loss only sets a flag and keeps the output. The case display puts its upper- and
 * lower-cased lines between the same two steps. Code pages are named from the table in
 * CIConvHandlesMap, and its Find tells whether one can be used.
 */
#include "tools/textconv/text_converter.h"

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"

#include <cctype>
#include <climits>

namespace textconv {

namespace {

// Both strings must end together: "cp125" does not equal "CP1252", as the name still has a
// character left. The casts keep negative chars out of tolower.
bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

bool Decode(const std::string& input, uint32_t from, TVO::BaseString<wchar_t>& wide, SConversion& result) {
  if (CIConvHandlesMap::Get()->Find(from) == nullptr) {
    result.error = "code page " + std::to_string(from) + " is not supported";
    return false;
  }
  if (input.size() > static_cast<size_t>(INT_MAX / 4)) {
    result.error = "the input is too large";
    return false;
  }
  const int code = ConvertTextFormat(input.data(), static_cast<uint32_t>(input.size()), from, wide);
  // Untranslatable bytes count as a loss, not a failure, so the text that did decode goes on to
  // the caller.
  if (code == static_cast<int>(kErrorNoUnicodeTranslation)) {
    result.undecodableInput = true;
  } else if (code != 0) {
    result.error = "decoding failed with error " + std::to_string(code);
    return false;
  }
  // UTF-8 is decoded leniently without a report; compare the round trip.
  if (from == kUtf8CodePage || from == kDefaultCodePage) {
    // The text is encoded back as UTF-8, for the default code page too. "a\xFF" comes back as "a",
    // which differs from the input and so reveals the dropped byte.
    TVO::BaseString<char> again;
    ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), kUtf8CodePage, again);
    result.undecodableInput = again != input;
  }
  return true;
}

bool Encode(const TVO::BaseString<wchar_t>& wide, uint32_t to, SConversion& result) {
  if (CIConvHandlesMap::Get()->Find(to) == nullptr) {
    result.error = "code page " + std::to_string(to) + " is not supported";
    return false;
  }
  TVO::BaseString<char> bytes;
  const int code = ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), to, bytes);
  // This code means some characters had no form in the target; the bytes are still kept as output.
  if (code == kGeneralFailure) {
    result.unmappableOutput = true;
  } else if (code != 0) {
    result.error = "encoding failed with error " + std::to_string(code);
    return false;
  }
  result.output = bytes;
  return true;
}

}  // namespace

std::optional<uint32_t> ParseCodePage(const std::string& text) {
  // Five digits are enough for 65001 and keep stoul far from overflow. Longer numbers fall through
  // to the names and match none.
  if (!text.empty() && text.size() <= 5 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    const auto number = static_cast<uint32_t>(std::stoul(text));
    for (const auto& entry : CIConvHandlesMap::s_CodePageNamesArray) {
      if (entry.codePage == number) {
        return number;
      }
    }
    return std::nullopt;
  }
  for (const auto& entry : CIConvHandlesMap::s_CodePageNamesArray) {
    // The default code page is skipped here, so it can be chosen by number only.
    if (entry.codePage != kDefaultCodePage && EqualNoCase(text, entry.name)) {
      return entry.codePage;
    }
  }
  return std::nullopt;
}

std::vector<SCodePageInfo> ListCodePages() {
  std::vector<SCodePageInfo> list;
  const CIConvHandlesMap* map = CIConvHandlesMap::Get();
  for (const auto& entry : CIConvHandlesMap::s_CodePageNamesArray) {
    list.push_back({entry.codePage, entry.name, map->Find(entry.codePage) != nullptr});
  }
  return list;
}

SConversion ConvertText(const std::string& input, uint32_t from, uint32_t to) {
  SConversion result;
  TVO::BaseString<wchar_t> wide;
  if (Decode(input, from, wide, result)) {
    // The returned bool is not needed, since a failure is already recorded in result.error.
    Encode(wide, to, result);
  }
  return result;
}

SConversion ShowCaseRule(const std::string& input, uint32_t from, uint32_t to) {
  SConversion result;
  TVO::BaseString<wchar_t> wide;
  if (!Decode(input, from, wide, result)) {
    return result;
  }
  TVO::BaseString<wchar_t> report;
  size_t start = 0;
  while (start < wide.size()) {
    size_t end = wide.find(L'\n', start);
    if (end == std::wstring::npos) {
      end = wide.size();
    }
    TVO::BaseString<wchar_t> line(wide.substr(start, end - start));
    line.TrimRight(L"\r");
    // Blank lines, including those holding just a carriage return, are left out of the report.
    if (!line.empty()) {
      TVO::BaseString<wchar_t> upper(line);
      TVO::BaseString<wchar_t> lower(line);
      upper.MakeUpper();
      lower.MakeLower();
      report += L"text:  " + line + L"\nupper: " + upper + L"\nlower: " + lower + L"\n";
    }
    // After a last line without a newline this passes the end of the text and stops the loop.
    start = end + 1;
  }
  Encode(report, to, result);
  return result;
}

std::string HexDump(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += digits[b >> 4];
    text += digits[b & 0x0F];
    // The sixteenth byte of a row and the very last byte end the line, so no line has a trailing
    // space and empty input gives empty text.
    text += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
  }
  return text;
}

}  // namespace textconv
