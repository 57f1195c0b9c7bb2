#pragma once
// Language detection: which languages of the engine's language table a text
// may be written in. The scripts of its characters (text natures) narrow the
// candidates to the languages whose charset covers them; when several
// remain and a common-words file is loaded, the languages whose common
// words the text uses most are kept.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string_view>

using IntSet = std::set<int32_t>;
using IntList = std::list<int32_t>;

// "Common words for language map initialized successfully."
inline constexpr int kCommonWordsLoadedCode = static_cast<int>(0x80BB0089u);
// "Failed to initialize common words for language map from file %ls."
inline constexpr int kCommonWordsLoadFailedCode = static_cast<int>(0xC0BB008Au);

class ITextLanguageDetection {
public:
  // Loads the common-words file; the delimiter set splits texts later.
  virtual bool InitCommonWordsForLanguageMap(const wchar_t* path, const wchar_t* delimiters) = 0;
  // Writes the detected language indices in ascending order, at most
  // capacity of them, then -1 when there is room; returns the number
  // detected, which may exceed the number written.
  virtual int FindTextLanguages(const wchar_t* text, int32_t* languages, int capacity) = 0;
  virtual ~ITextLanguageDetection() = default;
};

struct SLanguageAndScore {
  int32_t language;
  int32_t score;
  // Best score first.
  bool operator<(const SLanguageAndScore& other) const { return score > other.score; }
};

class CCommonWordsForLanguageMap {
public:
  // Empties the map and reads the file: lines "Name: word word, word." with
  // a language's English name. False when the file cannot be read, the map
  // then staying uninitialised. A second load replaces the first.
  bool PopulateFromFile(const wchar_t* path, const wchar_t* delimiters);
  // Scores the languages whose common words the text holds and keeps those
  // within a factor 1.5 of the best; the number kept (0 when no word of the
  // text is a common word).
  int FindTextLanguageByCommonWords(const TVO::BaseString<wchar_t>& text, IntSet& languages) const;
  bool IsInitialized() const { return m_initialized; }
  size_t GetWordCount() const { return m_map.size(); }

private:
  bool IsDelimiter(wchar_t c) const {
    return static_cast<uint32_t>(c) < 0x100 ? m_latinDelimiters[static_cast<uint32_t>(c)]
                                            : m_delimiters.find(c) != TVO::BaseString<wchar_t>::npos;
  }

  // Looked up with views of the text's words, so scoring copies no word.
  std::map<TVO::BaseString<wchar_t>, IntList, std::less<>> m_map;
  bool m_initialized = false;
  // A copy of the delimiter set given at loading, so that the caller's set
  // need not outlive the map, and its first 256 characters as a table.
  TVO::BaseString<wchar_t> m_delimiters;
  bool m_latinDelimiters[0x100] = {};
};

class CTextLanguageDetection : public ITextLanguageDetection {
public:
  CTextLanguageDetection();
  ~CTextLanguageDetection() override;

  bool InitCommonWordsForLanguageMap(const wchar_t* path, const wchar_t* delimiters) override;
  int FindTextLanguages(const wchar_t* text, int32_t* languages, int capacity) override;

  int FindTextLanguages(const TVO::BaseString<wchar_t>& text, IntSet& languages) const;
  static int FindTextLanguagesByTextNature(const TVO::BaseString<wchar_t>& text, IntSet& languages);
  static int GetLanguagesByCharsets(const IntSet& charsets, IntSet& languages);

private:
  std::unique_ptr<CCommonWordsForLanguageMap> m_commonWords;
};

namespace TN {

enum TextNature : int32_t {
  kNone = 0,
  kLatin = 1,
  kGreek = 2,
  kHebrew = 3,
  kArabic = 4,
  kCyrillic = 5,
  kChinese = 6,
  kJapanese = 7,
  kKorean = 8,
};
inline constexpr int kTextNatureCount = 9;
using TextNatures = bool[kTextNatureCount];

// A range of characters that sets a nature (generated tables).
struct STextNatureRange {
  wchar_t first;
  wchar_t last;
  int32_t nature;
};
extern const STextNatureRange s_vTextNatureRanges[10];
// Natures 1 to 8: the nature, its charset indices, then -1.
extern const int32_t s_vTextNatureToCharsetsMap[8][21];

void ResetTextNaturesVector(TextNatures& natures);
void AddSingleCharProperties(wchar_t character, TextNatures& natures);
// Sets the natures of the text's characters; Japanese clears Chinese, and
// either clears Latin.
void GetTextualProperties(const TVO::BaseString<wchar_t>& text, TextNatures& natures);
bool AddCharsetIndicesForTextNature(int32_t nature, IntSet& charsets);
void GetCharsetIndicesForText(const TVO::BaseString<wchar_t>& text, IntSet& charsets);
// The only nature set, or 0 when none or several are.
int32_t GetSingleTextNature(const TextNatures& natures);

}  // namespace TN
