#pragma once
// One glossary's attributes as the engine keeps them (SCommonDictionaryAttributes),
// the glossary property table (id <-> XML tag), the term property table and
// the table of the 21 one-letter charset codes of glossary files.

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <vector>

struct SCommonDictionaryAttributes {
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  SCommonDictionaryAttributes() { Unset(); }
  SCommonDictionaryAttributes(const SCommonDictionaryAttributes&) = default;
  SCommonDictionaryAttributes& operator=(const SCommonDictionaryAttributes&) = default;
  virtual ~SCommonDictionaryAttributes() = default;

  // Every field to its unset value, except WidePartOfSpeechTable, AutoURI
  // and AutoCrossURI, which are kept.
  void Unset();
  // Copies every field into storage of its own, sharing nothing with other.
  void SafeCopyFrom(const SCommonDictionaryAttributes& other);
  // Derives the URI (when empty), charsets, code pages, right-to-left flags
  // and the wide texts from the other fields.
  void CalculateComplexAttributes();

  WString FilePath;
  int32_t FromVersionID;
  int32_t ToVersionID;
  uint32_t DateVersion;
  CBufferPointer PublicKey;
  NString GlossaryURI;
  NString Title;
  NString CopyrightMessage;
  uint32_t GlossaryTypeFlags;
  WString WideTitle;
  WString WideCopyrightMessage;
  uint32_t MinClientVersion;
  int32_t SourceLanguageIndex;
  int32_t TargetLanguageIndex;
  bool ShortRecordForms;
  uint32_t NumberOfWordEntries;
  char SourceCharset;
  char TargetCharset;
  uint8_t SourceWinCharset;
  uint8_t TargetWinCharset;
  int32_t SourceCodePage;
  int32_t TargetCodePage;
  uint32_t NumberOfTerms;
  NString PartOfSpeechTable;
  WString WidePartOfSpeechTable;
  uint32_t MinSubStringMatchLength;
  uint32_t MinPrefixMatchLength;
  NString RegularExpression;
  BTimeVariables FileTime;
  bool SourceIsRightToLeft;
  bool TargetIsRightToLeft;
  uint64_t FileSize;
  NString AutoURI;
  NString AutoCrossURI;
};

// The attributes of an input file and what kind of file it is.
struct SInputFileBasicProperties : public SCommonDictionaryAttributes {
  enum : int32_t { kNotGlossary = 0, kSourceGlossary = 1, kCompiledGlossary = 2 };
  int32_t InputFileType = kNotGlossary;
};

// One decoded glossary property: its XML tag ("tvo:Title") and its text.
struct GlossaryProperty {
  TVO::BaseString<wchar_t> Name;
  TVO::BaseString<wchar_t> Value;
  bool operator==(const GlossaryProperty&) const = default;
};
// Decoders append, so the order is the order of decoding.
using GlossaryPropertiesVector = std::vector<GlossaryProperty>;

// Glossary type flags.
inline constexpr uint32_t kGlossaryTypeCaseSensitive = 0x1000;
inline constexpr uint32_t kGlossaryTypeUtf8 = 0x8000;
inline constexpr uint32_t kGlossaryTypeAutoCross = 0x200000;

// Glossary property ids the readers name.
enum GlossaryPropertyId : uint16_t {
  kPropTitle = 1,
  kPropCopyright = 4,
  kPropSourceLanguage = 7,
  kPropTargetLanguage = 8,
  kPropGlossaryIcon = 11,
  kPropNumberOfEntries = 12,
  kPropVersionId = 15,
  kPropGlossaryType = 17,
  kPropDateVersion = 18,
  kPropSourceCharset = 26,
  kPropTargetCharset = 27,
  kPropMinClientVersion = 37,
  kPropPosTable = 39,
  kPropRegularExpression = 41,
  kPropURI = 55,
  kPropMinSubstringMatchLength = 67,
  kPropMinPrefixMatchLength = 68,
};

// The kind of a term property's value.
enum TermPropertyType : int32_t {
  kTermPropertyNumber = 0,  // big-endian, 1 to 4 bytes
  kTermPropertyText = 1,    // text in the target charset
  kTermPropertyMiv = 2,
};

// Property tag <-> id; tags compare without regard to case, the first row wins.
bool ConvertGeneralInfoTag2ID(const char* tag, uint16_t& id);
bool ConvertGeneralInfoID2XML(uint16_t id, TVO::BaseString<char>& tag);
// Whether the property's value is XML (the display templates a glossary
// carries) rather than text.
bool IsXMLGlossaryPropertyValue(uint16_t id);
bool ConvertTermPropertyTag2ID(const char* tag, uint16_t& id, TermPropertyType& type);
bool ConvertTermPropertyID2XML(uint16_t id, TVO::BaseString<char>& tag, TermPropertyType& type);
// Empties tag when the id has no row.
bool ConvertTermPropertyID2XML(uint16_t id, TVO::BaseString<wchar_t>& tag, TermPropertyType& type);

// Charset table: index = letter - 'A', 21 entries, names for the first 19.
inline constexpr int kCharsetCount = 21;
inline constexpr int kNamedCharsetCount = 19;
int GetCharsetIndexByName(const char* name);
// Null outside 0 to 18.
const char* GetCharsetNameByIndex(int index);
// 1 outside 0 to 20.
int GetWindowsCharsetByIndex(int index);
int GetDefaultCharsetIndexByLanguage(int languageIndex);
// The language table's index for the name, -1 when none.
int GetTalveroLanguageIndex(const char* name);
