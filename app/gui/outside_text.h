#pragma once
// Readers of text that comes from other programs and remote services:
// the characters of a selection offered as RTF or HTML, and the answer of
// the update check. Each takes any bytes: damaged input gives what could
// be read, or nothing, never a crash; nothing is fetched and no DTD or
// entity is expanded.

#include <cstddef>
#include <optional>
#include <string>

namespace talvero {

// The most bytes a reader takes in, and the most a selection gives out.
inline constexpr size_t kMaxOutsideTextBytes = 1u << 20;
inline constexpr size_t kMaxUpdateAnswerBytes = 64 * 1024;

// The characters of an RTF text as UTF-8: groups that are not text (font
// and colour tables, pictures, "\*" destinations) are left out, "\par"
// and "\line" end lines, "\'hh" is read as Windows-1252 and "\uN" as a
// Unicode character (its fallback skipped). Nothing when the text is not
// RTF.
std::optional<std::string> RtfCharacters(const std::string& rtf);

// The characters of an HTML text as UTF-8 (scripts and styles left out);
// nothing when libxml2's HTML parser finds no document.
std::optional<std::string> HtmlCharacters(const std::string& html);

// The update service's answer: the string values of the last
// "//answer/Version" and "//answer/UpdateLink". An answer that is not XML
// (or larger than the limit, or with a DTD) counts as one without either.
struct SUpdateAnswer {
  std::optional<std::string> version;
  std::optional<std::string> link;
};
SUpdateAnswer ReadUpdateAnswer(const std::string& answer);

}  // namespace talvero
