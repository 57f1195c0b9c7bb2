#pragma once
// The engine's language index (0 to 68) with its constant table, the table
// of charset indices, the user-interface languages with the current one,
// the country tables and the map from file extension to MIME type.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <map>

// The engine's charset index 0 to 20 (the letters A to U of definition
// markup) to a Windows character-set id; 253 is the engine's id for UTF-8.
inline constexpr int kCharSetsCount = 21;
extern const unsigned char CharSetsList[kCharSetsCount];
// The charset of a markup letter: its entry for "A" to "U", else 1 (the
// default charset).
unsigned char CharsetOfLetter(int letter);

// Compares after lowering each character by the engine's rule; the
// difference of the first differing lowered characters, or, where one text
// ends, of the two characters there as they stand.
int my_wcsicmp(const wchar_t* a, const wchar_t* b);

struct SLanguageInfo {
  bool valid;               // may be chosen
  int32_t interfaceLanguage;  // id in the interface-language table, -1 none
  int32_t charsetIndex;     // into CharSetsList
  int32_t windowsLanguage;  // Windows primary language id, 0 none
  const wchar_t* shortCode;  // mostly ISO 639-1; "zht", "zhs", "ot"
  const wchar_t* name;       // English
  const char* threeLetterCode;
};

class TargetLanguage {
public:
  static constexpr int kCount = 69;
  static const SLanguageInfo Info[kCount];

  TargetLanguage() = default;

  static bool IsInRange(int index) { return index >= 0 && index < kCount; }
  static bool IsValid(int index) { return IsInRange(index) && Info[index].valid; }
  // Empty texts out of range.
  static const wchar_t* GetIsoName(int index);
  static const wchar_t* GetName(int index);
  // 0 out of range.
  static int GetCharsetIndex(int index);
  // The charset index, but 1 for English; -1 out of range.
  static int GetDefaultCharsetIndex(int index);
  // A valid language whose bit (byte index / 8, bit index % 8 from the
  // least significant) is set.
  static bool IsLangSet(int index, const char* bitmap);
  // First index over all entries whose name (short code) equals the text
  // ignoring case; -1 for null, empty or none.
  static int GetIndexByName(const wchar_t* name);
  static int GetIndexByIsoName(const wchar_t* code);
  static int GetIndexByCharset(int charsetIndex);
};

struct SInterfaceLanguageInfo {
  int32_t valid;
  int32_t charsetIndex;
  int32_t codePage;
  int32_t languageIndex;
  wchar_t shortName[4];
  const wchar_t* name;
};

class InterfaceLanguageBase {
public:
  static constexpr int kCount = 21;
  static const SInterfaceLanguageInfo Info[kCount];

  virtual ~InterfaceLanguageBase() = default;
  virtual int GetCurrent() = 0;

  static bool IsValid(int id) { return id >= 0 && id < kCount && Info[id].valid != 0; }
  // First id whose short name equals the text ignoring case; -1 for none.
  static int GetIDByShortName(const wchar_t* name);
  // The English name; null outside 0 to 20.
  static const wchar_t* GetLangName(int id);
};

// The current user-interface language.
class BInterLang : public InterfaceLanguageBase {
public:
  explicit BInterLang(int id);

  // An invalid id selects English. Always true.
  bool SetCurrent(int id);
  int GetCurrent() override { return m_current; }
  // -1 or the current id: the stored values; else the table's, English
  // standing in for an invalid id.
  unsigned char GetCharSet(int id) const;
  int GetCodePage(int id) const;
  // -1 becomes the current id, an invalid id English.
  int CheckLang(int& id) const;
  // The language index of the interface language.
  int GetTargetIndex(int id) const;

private:
  int32_t m_current = -1;
  unsigned char m_charset = 0;
  int32_t m_codePage = 0;
};

struct BCountryEntry {
  int32_t id;
  const wchar_t* code;
  int32_t conversionId;
};

// Countries 1 to 185 by their English names with their ISO 3166 codes as
// that list stood before 2000; entry 0 is a placeholder.
class BCountries {
public:
  static constexpr int kCount = 186;
  static const BCountryEntry m_countries[kCount];

  // 0 when no code matches (ignoring case).
  static int GetIdByIsoName(const wchar_t* code);
  // Empty for an id outside 1 to 185.
  static const wchar_t* GetIsoNameById(int id);
  static int GetConvId(int id);
};

struct BCountryDomain {
  int32_t id;
  const wchar_t* domain;
  int32_t languageIndex;
};

class BCountriesDomains {
public:
  static const BCountryDomain m_Domains[];
  static const int kCount;

  // The language of a country domain (ignoring case); -1 for any other text.
  static int GetLangByDomainName(const wchar_t* domain);
};

// File extension (with its dot) to MIME type, read from a mime.types file.
class CMimeTypesMap {
public:
  // The file at `path`, or "/etc/mime.types" for an empty path. False when
  // the file cannot be read.
  bool Init(const TVO::BaseString<wchar_t>& path);
  bool InitFromWebServer();
  // Adds every extension of every type line; a later line replaces an
  // earlier entry of the same extension. Extensions are kept in lower case,
  // as lookups lower theirs. False when the file cannot be read.
  bool InitFromFile(const TVO::BaseString<wchar_t>& path);

  // The type of the extension (looked up in lower case); null when absent.
  const char* GetType(const TVO::BaseString<wchar_t>& extension) const;
  // True and the type; else false and "application/" followed by the
  // extension without its first character.
  bool GetType(const TVO::BaseString<wchar_t>& extension, TVO::BaseString<char>& type) const;

  size_t size() const { return m_types.size(); }

private:
  std::map<TVO::BaseString<wchar_t>, TVO::BaseString<char>> m_types;
};

inline constexpr wchar_t kDefaultMimeTypesFile[] = L"/etc/mime.types";
