/*
 * Turns a number, short code or name into a language number, and prints the list of choosable
 * languages. ParseLanguage tries digits first, then the code, then the name, and writes its result
 * just on success. LanguageList builds the list from the language tables, and WrappedLanguageList
 * breaks that text into rows at its ", " separators. LanguageOption hooks ParseLanguage into the
 * command line parser.
 */
#include "tools/common/language_names.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"

#include <cerrno>
#include <cstdlib>

namespace ToolArgs {

namespace {

// The tables hold ASCII names; a text with other characters matches none.
std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (const unsigned char c : text) {
    if (c >= 0x80) return L"";
    wide += static_cast<wchar_t>(c);
  }
  return wide;
}

}  // namespace

bool ParseLanguage(const std::string& text, int32_t& language) {
  if (text.empty()) return false;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    errno = 0;
    const long number = std::strtol(text.c_str(), nullptr, 10);
    // The cast alone could accept a huge number: with a 32-bit int, 4294967296 becomes 0, which is
    // in range. The two-digit limit refuses it, and also a padded 007.
    if (errno != 0 || !TargetLanguage::IsInRange(static_cast<int>(number)) || text.size() > 2) return false;
    language = static_cast<int32_t>(number);
    return true;
  }
  const std::wstring wide = Widen(text);
  if (wide.empty()) return false;
  int index = TargetLanguage::GetIndexByIsoName(wide.c_str());
  if (index < 0) index = TargetLanguage::GetIndexByName(wide.c_str());
  if (!TargetLanguage::IsInRange(index)) return false;
  language = index;
  return true;
}

std::string LanguageList() {
  std::string list;
  for (int i = 0; i < TargetLanguage::kCount; ++i) {
    if (!TargetLanguage::IsValid(i)) continue;
    const std::string code = BytesFromWide(TargetLanguage::GetIsoName(i));
    if (!list.empty()) list += ", ";
    list += (code.empty() ? "" : code + "=") + std::to_string(i) + " " + BytesFromWide(TargetLanguage::GetName(i));
  }
  return list;
}

std::string WrappedLanguageList() {
  std::string out = "  ";
  size_t column = 2;
  const std::string list = LanguageList();
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(", ", start);
    if (end == std::string::npos) end = list.size();
    const std::string piece = list.substr(start, end - start) + (end < list.size() ? "," : "");
    // A row ends at column 79: with column 70, a piece of 8 bytes fits (70 + 1 + 8 = 79) and one
    // of 9 starts a new row. A piece at the row's start is placed whatever its length.
    if (column > 2 && column + 1 + piece.size() > 79) {
      out += "\n  ";
      column = 2;
    } else if (column > 2) {
      out += " ";
      ++column;
    }
    out += piece;
    column += piece.size();
    start = end + 2;
  }
  return out + "\n";
}

void LanguageOption(CParser& args, const std::string& name, char shortName, int64_t* out, const std::string& help) {
  // The default is read here, at declaration, so *out must be set before the call; a negative
  // value shows no default.
  const std::string shown =
      *out >= 0 ? std::to_string(*out) + " " + BytesFromWide(TargetLanguage::GetIsoName(static_cast<int>(*out))) : "";
  // The callback keeps the pointer, so *out must live until parsing is done.
  args.Custom(
      name, shortName, "LANG",
      [out](const std::string& value) -> std::string {
        int32_t language = 0;
        if (!ParseLanguage(value, language)) return "is not a language number, code or name (see --help)";
        *out = language;
        return "";
      },
      help + "; a number, code or name from the list of languages", shown);
}

}  // namespace ToolArgs
