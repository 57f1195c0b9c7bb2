/*
 * Works out which languages a text may be in, in two stages. Characters are mapped to scripts and
 * scripts to charset indices, and a language is a candidate when its own charset index is among
 * them. When several candidates remain and a word list is loaded, the text is split at the stored
 * delimiters and languages are scored by the listed words it uses; if that finds anything, its
 * result replaces the candidates instead of being intersected with them. The word list must be
 * loaded beforehand to take part; without it the scripts alone decide.
 */
#include "engine/linguistics/morphology/text_language_detection.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/linguistics/morphology/char_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kLanguageCount = TargetLanguage::kCount;
// What separates the words of one line of the common-words file.
constexpr wchar_t kFileWordSeparators[] = L" ,.";

using MorphologyChars::InSet;

// The UTF-8 bytes as wide text; false when they are not well-formed UTF-8.
bool DecodeUtf8(const TVO::BaseString<char>& bytes, TVO::BaseString<wchar_t>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // utf8toInt may look at up to four bytes: give it a padded copy near
    // the end so that it never reads past the line.
    unsigned char window[5] = {0, 0, 0, 0, 0};
    const size_t left = std::min<size_t>(4, n - i);
    std::copy(p + i, p + i + left, window);
    int count = 0;
    const int32_t c = utf8toInt(window, &count);
    // A NUL character is refused like a malformed sequence, and a count above left would mean that
    // the sequence ran into the zero padding. On failure out keeps the characters decoded so far.
    if (c <= 0 || count < 1 || static_cast<size_t>(count) > left) {
      return false;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(count);
  }
  return true;
}

// The path as UTF-8 bytes; false when a character has no UTF-8 form.
bool EncodePath(const wchar_t* path, std::string& out) {
  out.clear();
  for (const wchar_t* p = path; *p != 0; ++p) {
    unsigned char bytes[4];
    const int n = int2utf8(static_cast<uint32_t>(*p), bytes);
    if (n == 0) {
      return false;
    }
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  // An empty path fails as well, so the caller never gets an empty file name along with true.
  return !out.empty();
}

}  // namespace

bool CCommonWordsForLanguageMap::PopulateFromFile(const wchar_t* path, const wchar_t* delimiters) {
  TVO_CRASH_GUARD(guard, L"CWFLM::PFF file=%ls", path != nullptr ? path : L"");
  m_delimiters = delimiters != nullptr ? delimiters : L"";
  std::fill(std::begin(m_latinDelimiters), std::end(m_latinDelimiters), false);
  for (wchar_t c : m_delimiters) {
    // The cast to unsigned matters where wchar_t is signed: a negative value would pass the range
    // test and index before the table.
    if (static_cast<uint32_t>(c) < 0x100) {
      m_latinDelimiters[static_cast<uint32_t>(c)] = true;
    }
  }
  // Emptied ahead of the early returns below, so a failed reload also discards the words of an
  // earlier successful load.
  m_map.clear();
  m_initialized = false;

  std::string file;
  if (path == nullptr || !EncodePath(path, file)) {
    return false;
  }
  // A folder opens like a file but reads as empty: only a regular file can
  // hold the list.
  SFileInfo info;
  if (FileEnvironment().Stat(file, info) != 0 || !info.isRegular) {
    return false;
  }
  std::unique_ptr<TextFileReader> reader;
  try {
    bool utf8Mark = false;
    reader = std::make_unique<TextFileReader>(file.c_str(), &utf8Mark);
  } catch (...) {
    TakeThrownText();
    return false;
  }

  TVO::BaseString<char> bytes;
  TVO::BaseString<wchar_t> line;
  bool more = true;
  while (more) {
    // The result is tested only after the line is handled, so bytes delivered together with a
    // false return are still parsed.
    more = reader->ReadTextLine(bytes);
    // A line that is not UTF-8 is dropped alone; the rest of the file
    // still counts.
    if (bytes.empty() || !DecodeUtf8(bytes, line)) {
      continue;
    }
    const size_t colon = line.find(L':');
    TVO::BaseString<wchar_t> name(line.substr(0, colon));
    name.Trim(L" \t");
    const int language = TargetLanguage::GetIndexByName(name.c_str());
    // The colon test has to precede colon + 1: npos + 1 wraps to 0, and the whole line would be
    // read as words.
    if (language < 0 || language >= kLanguageCount || colon == TVO::BaseString<wchar_t>::npos) {
      continue;
    }
    size_t i = colon + 1;
    while (i < line.size()) {
      while (i < line.size() && InSet(kFileWordSeparators, line[i])) {
        ++i;
      }
      const size_t start = i;
      while (i < line.size() && !InSet(kFileWordSeparators, line[i])) {
        ++i;
      }
      if (i > start) {
        TVO::BaseString<wchar_t> word(line.data() + start, i - start);
        word.MakeLower();
        // A word may belong to several languages. One listed twice for the same language is stored
        // twice and then adds 2 to its score at each occurrence in a text.
        m_map[word].push_back(language);
      }
    }
  }
  // Set even when no line yielded a word; lookups then match nothing and detection falls back to
  // the scripts.
  m_initialized = true;
  return true;
}

int CCommonWordsForLanguageMap::FindTextLanguageByCommonWords(const TVO::BaseString<wchar_t>& text,
                                                              IntSet& languages) const {
  languages.clear();
  int32_t scores[kLanguageCount] = {};
  int matched = 0;
  // Words are lowered into a buffer on the stack; a longer word takes a
  // string of its own.
  wchar_t lowered[64];
  TVO::BaseString<wchar_t> longWord;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && IsDelimiter(text[i])) {
      ++i;
    }
    const size_t start = i;
    while (i < n && !IsDelimiter(text[i])) {
      ++i;
    }
    const size_t length = i - start;
    // Reached with length 0 only when the text ends in delimiters, or is empty of words; i then
    // equals n and the loop ends.
    if (length == 0) {
      continue;
    }
    std::wstring_view word;
    if (length <= std::size(lowered)) {
      for (size_t k = 0; k < length; ++k) {
        // The map's keys were lowered at loading, so the text's words must be lowered too or
        // capitals would prevent a match.
        lowered[k] = TVO::TypeManipulate<wchar_t>::ToLow(text[start + k]);
      }
      word = std::wstring_view(lowered, length);
    } else {
      longWord.assign(text.data() + start, length);
      longWord.MakeLower();
      word = longWord;
    }
    const auto found = m_map.find(word);
    if (found == m_map.end()) {
      continue;
    }
    ++matched;
    for (int32_t language : found->second) {
      if (language >= 0 && language < kLanguageCount) {
        ++scores[language];
      }
    }
  }
  if (matched == 0) {
    return 0;
  }
  // Every language within a factor 1.5 of the best score, in index order.
  const int32_t best = *std::max_element(std::begin(scores), std::end(scores));
  // With a best score of 6 the threshold is 4, so a language scoring 4 stays and one scoring 3
  // goes. With a best of 1, every language that scored is kept.
  const double threshold = static_cast<double>(best) / 1.5;
  for (int32_t language = 0; language < kLanguageCount; ++language) {
    if (scores[language] > 0 && static_cast<double>(scores[language]) >= threshold) {
      languages.insert(languages.end(), language);
    }
  }
  return static_cast<int>(languages.size());
}

CTextLanguageDetection::CTextLanguageDetection() : m_commonWords(std::make_unique<CCommonWordsForLanguageMap>()) {}

CTextLanguageDetection::~CTextLanguageDetection() = default;

bool CTextLanguageDetection::InitCommonWordsForLanguageMap(const wchar_t* path, const wchar_t* delimiters) {
  return m_commonWords->PopulateFromFile(path, delimiters);
}

int CTextLanguageDetection::FindTextLanguages(const wchar_t* text, int32_t* languages, int capacity) {
  IntSet found;
  const int count = FindTextLanguages(TVO::BaseString<wchar_t>(text), found);
  if (languages == nullptr || capacity <= 0) {
    return count;
  }
  int written = 0;
  for (int32_t language : found) {
    if (written == capacity) {
      break;
    }
    languages[written++] = language;
  }
  // With capacity 3 and two languages found, -1 fills the third place. With capacity 2 and three
  // found, there is no -1 and the return value 3 tells the caller that the list was cut.
  if (written < capacity) {
    languages[written] = -1;
  }
  return count;
}

int CTextLanguageDetection::FindTextLanguages(const TVO::BaseString<wchar_t>& text, IntSet& languages) const {
  TVO_CRASH_GUARD(guard, L"TLD::FTL tx=\"%ls\"", text.c_str());
  languages.clear();
  IntSet charsets;
  TN::GetCharsetIndicesForText(text, charsets);
  // How many languages the scripts allow, counted before the set is built:
  // when the common words decide, the set by script is never needed.
  int byNature = 0;
  // A text with no character of a known script, such as "123", leaves charsets empty; the count
  // stays 0, the word list is not consulted and the result is empty.
  for (int i = 0; i < kLanguageCount && !charsets.empty(); ++i) {
    byNature += charsets.count(TargetLanguage::GetCharsetIndex(i)) != 0 ? 1 : 0;
  }
  if (byNature > 1 && m_commonWords->IsInitialized() &&
      m_commonWords->FindTextLanguageByCommonWords(text, languages) > 0) {
    return static_cast<int>(languages.size());
  }
  return GetLanguagesByCharsets(charsets, languages);
}

int CTextLanguageDetection::FindTextLanguagesByTextNature(const TVO::BaseString<wchar_t>& text, IntSet& languages) {
  TVO_CRASH_GUARD(guard, L"TLD::FTLBTN()");
  IntSet charsets;
  TN::GetCharsetIndicesForText(text, charsets);
  return GetLanguagesByCharsets(charsets, languages);
}

int CTextLanguageDetection::GetLanguagesByCharsets(const IntSet& charsets, IntSet& languages) {
  TVO_CRASH_GUARD(guard, L"TLD::GLBCs()");
  languages.clear();
  if (charsets.empty()) {
    return 0;
  }
  for (int i = 0; i < kLanguageCount; ++i) {
    if (charsets.count(TargetLanguage::GetCharsetIndex(i)) != 0) {
      languages.insert(languages.end(), i);
    }
  }
  return static_cast<int>(languages.size());
}

namespace TN {

void ResetTextNaturesVector(TextNatures& natures) {
  std::fill(std::begin(natures), std::end(natures), false);
}

void AddSingleCharProperties(wchar_t character, TextNatures& natures) {
  if (character < 0x80) {
    // ASCII: only its letters have a script.
    if ((character | 0x20) >= L'a' && (character | 0x20) <= L'z') {
      natures[kLatin] = true;
    }
    return;
  }
  // The first range that holds the character wins, so the order of the table counts wherever
  // ranges overlap.
  for (const STextNatureRange& range : s_vTextNatureRanges) {
    if (character >= range.first && character <= range.last) {
      natures[range.nature] = true;
      return;
    }
  }
}

void GetTextualProperties(const TVO::BaseString<wchar_t>& text, TextNatures& natures) {
  ResetTextNaturesVector(natures);
  for (wchar_t c : text) {
    AddSingleCharProperties(c, natures);
  }
  // Runs after all characters are seen, since a later one may still set Japanese. A text that set
  // Japanese, Chinese and Latin ends with Japanese alone; Korean leaves Latin standing.
  if (natures[kJapanese]) {
    natures[kChinese] = false;
  }
  if (natures[kJapanese] || natures[kChinese]) {
    natures[kLatin] = false;
  }
}

bool AddCharsetIndicesForTextNature(int32_t nature, IntSet& charsets) {
  for (const auto& row : s_vTextNatureToCharsetsMap) {
    if (row[0] != nature) {
      continue;
    }
    // A row has room for 20 indices after its nature; the bound on i ends a full row that has no
    // -1.
    for (int i = 1; i < 21 && row[i] >= 0; ++i) {
      charsets.insert(row[i]);
    }
    return true;
  }
  return false;
}

void GetCharsetIndicesForText(const TVO::BaseString<wchar_t>& text, IntSet& charsets) {
  TextNatures natures;
  GetTextualProperties(text, natures);
  // Starts at 1 because 0 means no nature. The indices are added to what charsets already holds,
  // giving the union over the natures found, so callers pass an empty set.
  for (int32_t nature = 1; nature < kTextNatureCount; ++nature) {
    if (natures[nature]) {
      AddCharsetIndicesForTextNature(nature, charsets);
    }
  }
}

int32_t GetSingleTextNature(const TextNatures& natures) {
  int32_t single = 0;
  for (int32_t nature = 1; nature < kTextNatureCount; ++nature) {
    if (natures[nature]) {
      if (single != 0) {
        return 0;
      }
      single = nature;
    }
  }
  return single;
}

}  // namespace TN
