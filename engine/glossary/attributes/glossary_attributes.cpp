/*
 * Holds the tables for glossary properties, term properties and charsets, and derives a glossary's
 * computed attributes from its raw fields. The raw fields are filled first;
 * CalculateComplexAttributes then resolves charset letters and languages to Windows charsets, code
 * pages and text direction, and converts the narrow texts with the target code page. The table
 * lookups are linear scans or range-checked reads that answer false, -1 or null when nothing
 * matches, except GetWindowsCharsetByIndex, which answers 1.
 */
#include "engine/glossary/attributes/glossary_attributes.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/uri/uri.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

struct SPropertyRow {
  uint16_t id;
  const char* tag;
};

// Lookups scan from the top, so a repeated id or tag would be hidden by the earlier row. The ids
// have gaps: 18, for example, has no row and so no tag.
constexpr SPropertyRow kGlossaryProperties[] = {
    {1, "tvo:Title"},
    {2, "tvo:Author"},
    {3, "tvo:AuthorEmail"},
    {4, "tvo:Copyright"},
    {5, "tvo:GeneralFlags"},
    {6, "tvo:CompanySite"},
    {7, "tvo:SourceLanguage"},
    {8, "tvo:TargetLanguage"},
    {9, "tvo:Description"},
    {10, "tvo:BrowseEnabled"},
    {11, "tvo:GlossaryIcon"},
    {12, "tvo:NumberOfEntries"},
    {13, "tvo:UserRating"},
    {14, "tvo:TalveroRating"},
    {15, "tvo:VersionId"},
    {16, "tvo:TemporaryId"},
    {17, "tvo:GlossaryType"},
    {19, "tvo:VersionType"},
    {20, "tvo:CreationDate"},
    {21, "tvo:BuilderVersion"},
    {22, "tvo:TqaUrl"},
    {23, "tvo:TqaParseFrom"},
    {24, "tvo:TqaParseUntil"},
    {25, "tvo:TqaNoTransMessage"},
    {26, "tvo:SourceCharset"},
    {27, "tvo:TargetCharset"},
    {31, "tvo:GlsType"},
    {32, "tvo:CaseSensitive"},
    {34, "tvo:BuilderId"},
    {36, "tvo:Icon2"},
    {37, "tvo:MinClientVersion"},
    {39, "tvo:PosTable"},
    {41, "tvo:RegularExpression"},
    {42, "tvo:BrowserString"},
    {51, "tvo:UpdateDate"},
    {55, "tvo:URI"},
    {56, "tvo:PublicKey"},
    {59, "tvo:ConjugationTitles"},
    {60, "tvo:ConjugationInstructions"},
    {61, "tvo:FontName"},
    {63, "tvo:XSLTemplate"},
    {64, "tvo:XSLPropSheet"},
    {65, "tvo:GlossaryManual"},
    {67, "tvo:MinSubstringMatchLength"},
    {68, "tvo:MinPrefixMatchLength"},
    {69, "tvo:TemplateAddon"},
    {400, "tvo:AutoURI"},
    {401, "tvo:AutoCrossURI"},
    {501, "tvo:Build"},
};

// The type says how the value is encoded, so lookups return it together with the id or tag.
struct STermPropertyRow {
  uint16_t id;
  const char* tag;
  TermPropertyType type;
};

constexpr STermPropertyRow kTermProperties[] = {
    {1, "tvo:POS", kTermPropertyNumber},
    {2, "tvo:CharacterSet", kTermPropertyText},
    {3, "tvo:Frequency", kTermPropertyNumber},
    {8, "tvo:Source", kTermPropertyText},
    {9, "tvo:CaseSensitive", kTermPropertyNumber},
    {10, "tvo:Shoresh", kTermPropertyText},
    {16, "tvo:Miv", kTermPropertyMiv},
    {24, "tvo:Conj", kTermPropertyText},
    {25, "tvo:MultipleTerms", kTermPropertyNumber},
    {27, "tvo:PhoneticTranscription", kTermPropertyText},
    {28, "tvo:ExactSources", kTermPropertyText},
};

struct SCharsetRow {
  const char* name;
  uint8_t windowsCharset;
};

// The position is the file's letter minus 'A', so rows must not be reordered or inserted in the
// middle: 'L' is 11, Hebrew, 177. The unnamed rows must stay last, because name lookups stop at
// kNamedCharsetCount.
constexpr SCharsetRow kCharsets[kCharsetCount] = {
    {"Default", 0},
    {"Latin", 0},
    {"Eastern European", 238},
    {"Cyrillic", 204},
    {"Japanese", 128},
    {"Traditional Chinese", 136},
    {"Simplified Chinese", 134},
    {"Baltic", 186},
    {"Greek", 161},
    {"Korean", 129},
    {"Turkish", 162},
    {"Hebrew", 177},
    {"Arabic", 178},
    {"Thai", 222},
    {"Johab", 130},
    {"Mac", 77},
    {"OEM", 255},
    {"Symbol", 2},
    {"Vietnamese", 163},
    {nullptr, 254},  // Unicode written as hexadecimal text
    {nullptr, 253},  // UTF-8
};

constexpr uint8_t kHebrewCharset = 177;
constexpr uint8_t kArabicCharset = 178;
constexpr uint8_t kUtf8Charset = 253;

// The charset index of a letter, or the language's default when the letter
// is absent or 'A' ("Default").
int CharsetIndexOf(char letter, int32_t languageIndex) {
  // 'd' gives 3, and 'a' defers to the language. Other characters are not checked here: '1' gives
  // -16, which GetWindowsCharsetByIndex turns into 1.
  const int upper = toupper(static_cast<unsigned char>(letter));
  if (letter != 0 && upper != 'A') {
    return upper - 'A';
  }
  return GetDefaultCharsetIndexByLanguage(languageIndex);
}

void ToWide(const TVO::BaseString<char>& text, int32_t codePage, TVO::BaseString<wchar_t>& out) {
  out.clear();
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(codePage), out);
}

}  // namespace

// The constructor relies on this too, since the plain number and flag fields have no initialisers
// of their own.
void SCommonDictionaryAttributes::Unset() {
  FilePath.clear();
  FromVersionID = -1;
  ToVersionID = -1;
  DateVersion = 0;
  PublicKey.Clear();
  GlossaryURI.clear();
  Title.clear();
  CopyrightMessage.clear();
  GlossaryTypeFlags = 0;
  WideTitle.clear();
  WideCopyrightMessage.clear();
  MinClientVersion = 0;
  SourceLanguageIndex = -1;
  TargetLanguageIndex = -1;
  ShortRecordForms = false;
  NumberOfWordEntries = 0;
  // 0 means no letter, so CharsetIndexOf takes the language's default.
  SourceCharset = 0;
  TargetCharset = 0;
  SourceWinCharset = 0;
  TargetWinCharset = 0;
  SourceCodePage = -1;
  TargetCodePage = -1;
  NumberOfTerms = 0;
  PartOfSpeechTable.clear();
  MinSubStringMatchLength = 0;
  MinPrefixMatchLength = 0;
  RegularExpression.clear();
  FileTime.Reset();
  SourceIsRightToLeft = false;
  TargetIsRightToLeft = false;
  FileSize = 0;
}

void SCommonDictionaryAttributes::SafeCopyFrom(const SCommonDictionaryAttributes& other) {
  // Without this check, clearing PublicKey below would also empty the source of the copy.
  if (&other == this) {
    return;
  }
  *this = other;
  // The only member that shares storage when copied.
  PublicKey.Clear();
  PublicKey.Assign(other.PublicKey.Get(), other.PublicKey.GetLength());
}

// Run it after the raw fields are set. A second run recomputes the charsets and wide texts but
// keeps a URI already filled in, even if PublicKey has changed since.
void SCommonDictionaryAttributes::CalculateComplexAttributes() {
  if (GlossaryURI.empty()) {
    URI::CreateAutoURI(PublicKey.Get(), static_cast<int>(PublicKey.GetLength()), GlossaryURI);
  }
  const int sourceIndex = CharsetIndexOf(SourceCharset, SourceLanguageIndex);
  const int targetIndex = CharsetIndexOf(TargetCharset, TargetLanguageIndex);
  // With no letter and language -1 the index is -1, and the Windows charset becomes 1.
  SourceWinCharset = static_cast<uint8_t>(GetWindowsCharsetByIndex(sourceIndex));
  TargetWinCharset = static_cast<uint8_t>(GetWindowsCharsetByIndex(targetIndex));
  // Decided before a UTF-8 glossary replaces the charsets below.
  SourceIsRightToLeft = SourceWinCharset == kHebrewCharset || SourceWinCharset == kArabicCharset;
  TargetIsRightToLeft = TargetWinCharset == kHebrewCharset || TargetWinCharset == kArabicCharset;
  // The UTF-8 flag overrides the letters and languages for both sides. An Arabic glossary ends
  // with charset 253 and the UTF-8 code page, while its right-to-left flag stays true.
  if ((GlossaryTypeFlags & kGlossaryTypeUtf8) != 0) {
    SourceCodePage = TargetCodePage = static_cast<int32_t>(kUtf8CodePage);
    SourceWinCharset = TargetWinCharset = kUtf8Charset;
  } else {
    SourceCodePage = static_cast<int32_t>(CStoCP(SourceWinCharset));
    TargetCodePage = static_cast<int32_t>(CStoCP(TargetWinCharset));
  }
  // Needs the final TargetCodePage, so it comes after the UTF-8 choice. The source code page plays
  // no part in these texts.
  ToWide(Title, TargetCodePage, WideTitle);
  ToWide(CopyrightMessage, TargetCodePage, WideCopyrightMessage);
  // An expression that starts with a zero byte counts as none, whatever its stored length.
  if (!RegularExpression.empty() && RegularExpression[0] == 0) {
    RegularExpression.clear();
  }
  ToWide(PartOfSpeechTable, TargetCodePage, WidePartOfSpeechTable);
}

bool ConvertGeneralInfoTag2ID(const char* tag, uint16_t& id) {
  if (tag == nullptr) {
    return false;
  }
  // id is written only on a match, so the caller's value survives a miss.
  for (const auto& row : kGlossaryProperties) {
    if (strcasecmp(row.tag, tag) == 0) {
      id = row.id;
      return true;
    }
  }
  return false;
}

bool ConvertGeneralInfoID2XML(uint16_t id, TVO::BaseString<char>& tag) {
  for (const auto& row : kGlossaryProperties) {
    if (row.id == id) {
      tag = row.tag;
      return true;
    }
  }
  return false;
}

bool IsXMLGlossaryPropertyValue(uint16_t id) {
  // These ids are tvo:XSLTemplate, tvo:XSLPropSheet and tvo:TemplateAddon in kGlossaryProperties;
  // another XML property would need an entry in both places.
  return id == 63 || id == 64 || id == 69;
}

bool ConvertTermPropertyTag2ID(const char* tag, uint16_t& id, TermPropertyType& type) {
  if (tag == nullptr) {
    return false;
  }
  for (const auto& row : kTermProperties) {
    if (strcasecmp(row.tag, tag) == 0) {
      id = row.id;
      type = row.type;
      return true;
    }
  }
  return false;
}

bool ConvertTermPropertyID2XML(uint16_t id, TVO::BaseString<char>& tag, TermPropertyType& type) {
  for (const auto& row : kTermProperties) {
    if (row.id == id) {
      tag = row.tag;
      type = row.type;
      return true;
    }
  }
  return false;
}

bool ConvertTermPropertyID2XML(uint16_t id, TVO::BaseString<wchar_t>& tag, TermPropertyType& type) {
  TVO::BaseString<char> narrow;
  // Cleared before the lookup, so a miss leaves no old tag behind; type keeps its value then.
  tag.clear();
  if (!ConvertTermPropertyID2XML(id, narrow, type)) {
    return false;
  }
  ConvertTextFormat(narrow.data(), static_cast<uint32_t>(narrow.size()), kUtf8CodePage, tag);
  return true;
}

int GetCharsetIndexByName(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  // Stops before the last two rows, whose names are null and cannot be passed to strcasecmp.
  for (int i = 0; i < kNamedCharsetCount; ++i) {
    if (strcasecmp(kCharsets[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

const char* GetCharsetNameByIndex(int index) {
  return index >= 0 && index < kNamedCharsetCount ? kCharsets[index].name : nullptr;
}

int GetWindowsCharsetByIndex(int index) {
  // No row holds 1, so it cannot be mistaken for an entry, while 0 is the real value of Default
  // and Latin.
  return index >= 0 && index < kCharsetCount ? kCharsets[index].windowsCharset : 1;
}

int GetDefaultCharsetIndexByLanguage(int languageIndex) { return TargetLanguage::GetDefaultCharsetIndex(languageIndex); }

int GetTalveroLanguageIndex(const char* name) {
  if (name == nullptr || *name == 0) {
    return -1;
  }
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(name, static_cast<uint32_t>(strlen(name)), kDefaultCodePage, wide);
  return TargetLanguage::GetIndexByName(wide.c_str());
}
