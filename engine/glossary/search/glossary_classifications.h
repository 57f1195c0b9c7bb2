#pragma once
// Glossary classifications: for each glossary URI a level per language and
// per group name, read from the classifications file the configuration
// names. The server ranks and filters glossaries by them, the glossary
// pages take their target language from them, and the words-to-glossary
// index orders its glossaries with them.

#include "engine/foundation/strings/base_string.h"

#include <array>
#include <cstdint>
#include <map>

// The levels of one glossary. Levels are at least 1. The language index -1
// holds the level of the group "QU", which is kept in both maps.
struct SGlossaryClassification {
  std::map<int32_t, int32_t> languages;
  std::map<TVO::BaseString<char>, int32_t> groups;
};

class CClassificationsMap {
public:
  using NString = TVO::BaseString<char>;

  virtual ~CClassificationsMap() = default;

  // Null when the glossary has none.
  const SGlossaryClassification* GetGlossaryClassification(const NString& uri) const;
  SGlossaryClassification* GetGlossaryClassification(const NString& uri);
  // Every classification, in ascending URI order.
  const std::map<NString, SGlossaryClassification>& GetAll() const { return m_map; }
  int32_t GetNumberOfClassifiedGlossaries() const { return static_cast<int32_t>(m_map.size()); }
  virtual void EraseAll() { m_map.clear(); }

protected:
  std::map<NString, SGlossaryClassification> m_map;
};

class CGlossaryClassifications : public CClassificationsMap {
public:
  // One flag per language index of the language table.
  static constexpr int kLanguageFlags = 69;
  // The group whose level is also kept under language index -1.
  static constexpr char kQUGroup[] = "QU";

  // Stores the record (replacing one of the same URI) and marks its
  // languages used.
  void SetGlossaryClassification(const NString& uri, const SGlossaryClassification& classification);

  // Reads the file: one glossary a line, "URI,code,level,code,level"; a
  // code is an ISO 639 code of the language table (any case) or a group
  // name. Empty lines, lines without a URI or without a valid pair, and
  // lines that are not UTF-8 text (or hold a NUL) are skipped, the last ones
  // logged. False when the file cannot be read; the map then stays as it was.
  bool InitFromFile(const TVO::BaseString<wchar_t>& path);
  // The same over the file's text, for the reader and its tests.
  void InitFromText(const char* text, size_t length);

  bool IsLanguageUsed(int32_t language) const;
  void ResetLanguagesUsed() { m_languagesUsed.fill(false); }
  void EraseAll() override {
    CClassificationsMap::EraseAll();
    ResetLanguagesUsed();
  }

private:
  void AddLine(const char* line, size_t length);

  std::array<bool, kLanguageFlags> m_languagesUsed{};
};
