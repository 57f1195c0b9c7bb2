/*
 * Keeps the levels of each glossary by URI and fills them from comma-separated text. InitFromFile
 * passes the mapped text to InitFromText, which hands each line to AddLine; a line with at least
 * one valid pair is stored through SetGlossaryClassification. That method also sets the flags
 * IsLanguageUsed reads. Loading does not empty the map first, so a second load adds to it and
 * replaces records of the same URI.
 */
#include "engine/glossary/search/glossary_classifications.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/mapped_text_file.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/text_lines.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The leading decimal number of a field, 0 when it has none.
int32_t LeadingLevel(std::string_view field) {
  // Reading stops at the first character that is no digit, so "7x" gives 7. A leading space or a
  // number too large for 32 bits gives 0, and a minus sign is accepted, so callers must expect
  // negative levels.
  int32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end != field.data() ? value : 0;
}

}  // namespace

const SGlossaryClassification* CClassificationsMap::GetGlossaryClassification(const NString& uri) const {
  const auto found = m_map.find(uri);
  return found == m_map.end() ? nullptr : &found->second;
}

// The pointer leads into the map, so levels can be changed in place, but a language added that way
// is not marked as used.
SGlossaryClassification* CClassificationsMap::GetGlossaryClassification(const NString& uri) {
  const auto found = m_map.find(uri);
  return found == m_map.end() ? nullptr : &found->second;
}

void CGlossaryClassifications::SetGlossaryClassification(const NString& uri,
                                                         const SGlossaryClassification& classification) {
  // The whole record is replaced, not merged. Flags set by the replaced record stay set.
  m_map[uri] = classification;
  for (const auto& [language, level] : classification.languages) {
    // The range check keeps index -1, the level of "QU", away from the array.
    if (language >= 0 && language < kLanguageFlags) m_languagesUsed[static_cast<size_t>(language)] = true;
  }
}

bool CGlossaryClassifications::IsLanguageUsed(int32_t language) const {
  return language >= 0 && language < kLanguageFlags && m_languagesUsed[static_cast<size_t>(language)];
}

bool CGlossaryClassifications::InitFromFile(const TVO::BaseString<wchar_t>& path) {
  return ReadMappedTextFile(path, [this](const char* text, size_t length) { InitFromText(text, length); });
}

void CGlossaryClassifications::InitFromText(const char* text, size_t length) {
  ForEachTextLine(std::string_view(text, length), [this](std::string_view line) { AddLine(line.data(), line.size()); });
}

void CGlossaryClassifications::AddLine(const char* data, size_t length) {
  const std::string_view line(data, length);
  if (line.empty()) return;
  if (!IsUtf8Text(line)) {
    ReportLog(kPlainTextLogCode, L"A glossary classifications line that is not UTF-8 text was skipped");
    return;
  }
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos || comma == 0) return;
  SGlossaryClassification record;
  bool anyPair = false;
  size_t position = comma + 1;
  for (;;) {
    const size_t codeEnd = line.find(',', position);
    // A code without a following comma has no level and ends the line, as does an empty code.
    // Pairs read before it are kept.
    if (codeEnd == std::string_view::npos || codeEnd == position) break;
    const std::string_view code = line.substr(position, codeEnd - position);
    size_t levelEnd = line.find(',', codeEnd + 1);
    const bool more = levelEnd != std::string_view::npos;
    if (!more) levelEnd = line.size();
    const std::string_view levelText = line.substr(codeEnd + 1, levelEnd - codeEnd - 1);
    const int32_t level = LeadingLevel(levelText);
    // "u,en,3,fr,0,de,2" stops at fr, so only en with 3 is stored and de is never reached.
    if (level <= 0) break;
    const int language = TargetLanguage::GetIndexByIsoName(WideFromUtf8(code).c_str());
    if (language >= 0) {
      record.languages[language] = level;
    } else {
      const NString group(code.data(), code.size());
      record.groups[group] = level;
      // The comparison is exact, so "qu" gets no entry under -1.
      if (code == kQUGroup) record.languages[-1] = level;
    }
    anyPair = true;
    if (!more) break;
    position = levelEnd + 1;
  }
  // Without a pair nothing is stored, and an earlier record of the URI remains.
  if (anyPair) SetGlossaryClassification(NString(line.data(), comma), record);
}
