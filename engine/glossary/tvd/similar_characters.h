#pragma once
// Similar-character folding of glossary terms. A compiled glossary hashes
// its terms by the 8-bit folded form and compares them by the wide folded
// form, so every table here is part of the compiled format: the fixture
// writer, the compiler and the search all fold through this one class.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CSimilarCharactersMatch {
public:
  CSimilarCharactersMatch();
  CSimilarCharactersMatch(const CSimilarCharactersMatch&) = default;
  CSimilarCharactersMatch& operator=(const CSimilarCharactersMatch&) = default;
  virtual ~CSimilarCharactersMatch() = default;

  // Charset code (Windows charset) and language index of the text folded.
  void SetInputType(uint8_t charset, int32_t language);
  void SetCharactersSwitch(uint8_t charset);
  void SetTranslationMapsForWesternLanguages(int32_t language);
  void SetTranslationMapForMultibyteCharsets(uint8_t charset);

  // 8-bit folding. output must hold at least length bytes; returns the
  // output length (never above length). unchanged becomes false when a
  // replacement applied.
  int TranslateSimilarCharacters(const unsigned char* source, int length, unsigned char* output,
                                 bool& unchanged) const;
  // Wide folding.
  void TranslateSimilarCharacters(const TVO::BaseString<wchar_t>& text, TVO::BaseString<wchar_t>& output) const;
  // The same for text[0, length) into output, whose storage is reused; output
  // must not hold the text.
  void TranslateSimilarCharacters(const wchar_t* text, size_t length, TVO::BaseString<wchar_t>& output) const;

  // Whether the wide folding of text[0, length) equals folded, found by
  // folding one character at a time and stopping at the first difference:
  // kFoldedUndecided when a character starts a language key, whose folding
  // depends on those after it (then fold the whole text).
  enum EFoldedCompare { kFoldedEqual, kFoldedDiffer, kFoldedUndecided };
  EFoldedCompare CompareFolded(const wchar_t* text, size_t length, const TVO::BaseString<wchar_t>& folded) const;

  // Compares two zero-terminated byte strings through the folding table.
  int StringCompareIgnoreCaseBasic(const char* left, const char* right) const;

  // Convenience for writers: the 8-bit folding of a byte string.
  std::string FoldBytes(const std::string& bytes) const;

  // The wide folding of a character below U+0100 that is folded on its own
  // (it starts no language key): true, with the folded character; false
  // for any other character.
  bool FoldLatin1Alone(wchar_t c, wchar_t& folded) const {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u >= 256) {
      return false;
    }
    const uint8_t f = m_basic[u];
    if (u < 160 && m_tables->keyLengths[f] > 1) {
      return false;
    }
    folded = static_cast<wchar_t>(f);
    return true;
  }

  uint8_t GetKeyLength(unsigned char byte) const { return m_tables->keyLengths[byte]; }
  uint8_t GetFoldedByte(unsigned char byte) const { return m_tables->folding[byte]; }
  size_t GetByteReplacementCount() const { return m_tables->byteReplacements.size(); }

  // The replacement list of charset 253 (UTF-8): pairs of (key, replacement)
  // made from the wide folding of U+0080 to U+07FF.
  static const std::vector<std::pair<std::string, std::string>>& Utf8Replacements();
  // The code points of U+0080 to U+07FF that the wide folding changes but
  // the UTF-8 list leaves out.
  static const std::vector<wchar_t>& Utf8ListExclusions();

private:
  const uint8_t* m_basic;  // the basic switch (static)
  // The byte replacements of two bytes or more, grouped by their first byte
  // and longest first, so the 8-bit folding matches them in place.
  struct SByteKey {
    uint32_t at;  // in byteKeyText: the key, then its replacement
    uint32_t length;
    uint32_t replacementLength;
  };
  // Everything one input type folds with. A set of tables never changes
  // once it is shared: SetInputType takes the one built for its charset and
  // language (built once per process), and the single setters copy the
  // tables before they change them, so any number of threads fold through
  // one set at once, and taking a set costs no lock once a thread has
  // taken it before.
  struct STables {
    STables();
    void IndexByteReplacements();
    void SetCharactersSwitch(uint8_t charset);
    void SetTranslationMapsForWesternLanguages(int32_t language);
    void SetTranslationMapForMultibyteCharsets(uint8_t charset);

    uint8_t keyLengths[256];
    uint8_t folding[256];
    std::map<std::string, std::string> byteReplacements;
    std::string byteKeyText;
    std::vector<SByteKey> byteKeys;
    uint32_t byteKeysStart[257] = {};
    std::map<TVO::BaseString<wchar_t>, TVO::BaseString<wchar_t>> wideReplacements;
    std::map<wchar_t, wchar_t> characterReplacements;
    CWinCSMultiByteGuide guide{1};
  };
  static const STables* SharedTables(uint8_t charset, int32_t language);
  static const STables* PlainTables();
  STables& OwnTables();

  const STables* m_tables;  // shared for the process's life, or m_own's
  std::shared_ptr<const STables> m_own;  // tables the single setters changed
};

wchar_t my_towupper(wchar_t c);
