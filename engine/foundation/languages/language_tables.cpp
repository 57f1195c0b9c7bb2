/*
 * Turns language codes, country codes and domains into rows of constant tables, mostly by a linear
 * scan ignoring case whose result is the row's position. That position is also the id callers pass
 * back, so rows cannot be reordered or removed without renumbering every column that refers to
 * them. The language and interface-language tables point at each other: language 7 names interface
 * language 17, and that row names language 7. Both hold charset indices that are resolved through
 * CharSetsList. The only state that changes is the current interface language in BInterLang, which
 * keeps its charset and code page beside its id.
 */
#include "engine/foundation/languages/language_tables.h"

// Position is the contract here: the charsetIndex columns below and the markup letters both index
// this array. Values repeat (the first two are both 0), so a charset index cannot be recovered
// from a value. Too short a list would still compile, with the missing tail filled with zeros.
const unsigned char CharSetsList[kCharSetsCount] = {0,   0,   238, 204, 128, 136, 134, 186, 161, 129, 162,
                                                    177, 178, 222, 130, 77,  255, 2,   163, 254, 253};

unsigned char CharsetOfLetter(int letter) {
  // Relies on the letters A to U having consecutive codes: 'D' gives 3 and so 204. Lower-case
  // letters fall outside the range and give 1.
  return letter >= 'A' && letter <= 'U' ? CharSetsList[letter - 'A'] : 1;
}

// Neither pointer may be null, since both are dereferenced at once. A result of 0 means equal, and
// otherwise only the sign is of use for ordering.
int my_wcsicmp(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    // Tested before the comparison so that neither pointer runs past its terminator. For "AB"
    // against "a" the first characters agree once lowered, then 'B' meets the end and the result
    // is 66; two texts ending together give 0.
    if (*a == 0 || *b == 0) {
      return static_cast<int>(*a) - static_cast<int>(*b);
    }
    const wchar_t x = TVO::TypeManipulate<wchar_t>::ToLow(*a);
    const wchar_t y = TVO::TypeManipulate<wchar_t>::ToLow(*b);
    if (x != y) {
      return static_cast<int>(x) - static_cast<int>(y);
    }
  }
}

namespace {

// The position of the first entry from `first` on whose text field equals
// `text` ignoring case; -1 when none (or for a null text).
template <class Entry, size_t N>
int FindIgnoringCase(const Entry (&table)[N], const wchar_t* Entry::*field, const wchar_t* text, int first = 0) {
  // my_wcsicmp does not check for null, so a null text has to be turned away here. The table's own
  // texts must be non-null for the same reason.
  if (text == nullptr) {
    return -1;
  }
  // The lowest position wins when several rows share a text. A start at or past N skips the loop
  // and gives -1.
  for (size_t i = static_cast<size_t>(first); i < N; ++i) {
    if (my_wcsicmp(table[i].*field, text) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The null test comes first so that the text is dereferenced only when there is one.
bool IsEmpty(const wchar_t* text) { return text == nullptr || *text == 0; }

}  // namespace

// valid, interface language, charset index, Windows language id, short
// code, English name, three-letter code.
const SLanguageInfo TargetLanguage::Info[TargetLanguage::kCount] = {
    {true, 0, 0, 9, L"en", L"English", "eng"},  // 0
    {true, 6, 1, 12, L"fr", L"French", "fra"},  // 1
    {true, 11, 1, 16, L"it", L"Italian", "ita"},  // 2
    {true, 18, 1, 10, L"es", L"Spanish", "spa"},  // 3
    {true, 4, 1, 19, L"nl", L"Dutch", "dut"},  // 4
    {true, 16, 1, 22, L"pt", L"Portuguese", "por"},  // 5
    {true, 7, 1, 7, L"de", L"German", "ger"},  // 6
    {true, 17, 3, 25, L"ru", L"Russian", "rus"},  // 7
    {true, 12, 4, 17, L"ja", L"Japanese", "jpn"},  // 8
    {true, 3, 5, 4, L"zht", L"Chinese (T)", "cht"},  // 9
    {true, 2, 6, 4, L"zhs", L"Chinese (S)", "chi"},  // 10
    {true, 8, 8, 8, L"el", L"Greek", "gre"},  // 11
    {true, 13, 9, 18, L"ko", L"Korean", "kor"},  // 12
    {true, 20, 10, 31, L"tr", L"Turkish", "tur"},  // 13
    {true, 9, 11, 13, L"he", L"Hebrew", "heb"},  // 14
    {true, 1, 12, 1, L"ar", L"Arabic", "ara"},  // 15
    {true, -1, 13, 30, L"th", L"Thai", "tha"},  // 16
    {true, -1, 0, 0, L"ot", L"Other", ""},  // 17
    {false, -1, 6, 4, L"zh", L"Other Simplified Chinese dialects", ""},  // 18
    {false, -1, 5, 4, L"zh", L"Other Traditional Chinese dialects", ""},  // 19
    {false, -1, 2, 0, L"", L"Other Eastern-European languages", ""},  // 20
    {false, -1, 1, 0, L"", L"Other Western-European languages", ""},  // 21
    {false, -1, 3, 25, L"ru", L"Other Russian languages", ""},  // 22
    {false, -1, 4, 17, L"ja", L"Other Japanese languages", ""},  // 23
    {false, -1, 7, 0, L"", L"Other Baltic languages", ""},  // 24
    {false, -1, 8, 8, L"el", L"Other Greek languages", ""},  // 25
    {false, -1, 9, 18, L"ko", L"Other Korean dialects", ""},  // 26
    {false, -1, 10, 31, L"tr", L"Other Turkish dialects", ""},  // 27
    {false, -1, 13, 30, L"th", L"Other Thai dialects", "tha"},  // 28
    {true, 15, 2, 21, L"pl", L"Polish", "pol"},  // 29
    {true, 10, 2, 14, L"hu", L"Hungarian", "hun"},  // 30
    {true, -1, 2, 5, L"cs", L"Czech", "cze"},  // 31
    {true, -1, 7, 39, L"lt", L"Lithuanian", ""},  // 32
    {true, -1, 7, 38, L"lv", L"Latvian", ""},  // 33
    {true, -1, 1, 3, L"ca", L"Catalan", ""},  // 34
    {true, -1, 2, 26, L"hr", L"Croatian", ""},  // 35
    {true, -1, 2, 26, L"sr", L"Serbian", ""},  // 36
    {true, -1, 2, 27, L"sk", L"Slovak", ""},  // 37
    {true, -1, 1, 28, L"sq", L"Albanian", ""},  // 38
    {true, -1, 12, 32, L"ur", L"Urdu", "urd"},  // 39
    {true, -1, 2, 36, L"sl", L"Slovenian", ""},  // 40
    {true, -1, 1, 37, L"et", L"Estonian", ""},  // 41
    {true, -1, 2, 2, L"bg", L"Bulgarian", "bul"},  // 42
    {true, -1, 1, 6, L"da", L"Danish", "dan"},  // 43
    {true, 5, 1, 11, L"fi", L"Finnish", ""},  // 44
    {true, -1, 1, 15, L"is", L"Icelandic", ""},  // 45
    {true, 14, 1, 20, L"no", L"Norwegian", "nor"},  // 46
    {true, -1, 1, 24, L"ro", L"Romanian", "rum"},  // 47
    {true, 19, 1, 29, L"sv", L"Swedish", "swe"},  // 48
    {true, -1, 3, 34, L"uk", L"Ukrainian", ""},  // 49
    {true, -1, 3, 35, L"", L"Belarusian", ""},  // 50
    {true, -1, 12, 41, L"fa", L"Farsi", "per"},  // 51
    {true, -1, 1, 45, L"eu", L"Basque", ""},  // 52
    {true, -1, 2, 47, L"mk", L"Macedonian", ""},  // 53
    {true, -1, 1, 54, L"af", L"Afrikaans", ""},  // 54
    {true, -1, 1, 56, L"", L"Faeroese", ""},  // 55
    {true, -1, 1, 0, L"la", L"Latin", ""},  // 56
    {true, -1, 10, 0, L"eo", L"Esperanto", ""},  // 57
    {true, -1, 1, 0, L"", L"Tamazight", ""},  // 58
    {true, -1, 1, 43, L"hy", L"Armenian", ""},  // 59
    {false, -1, 1, 57, L"hi", L"Hindi", "hin"},  // 60
    {false, -1, 1, 0, L"so", L"Somali", "som"},  // 61
    {false, -1, 1, 33, L"id", L"Indonesian", ""},  // 62
    {false, -1, 1, 42, L"vi", L"Vietnamese", ""},  // 63
    {false, -1, 1, 80, L"mn", L"Mongolian", ""},  // 64
    {false, -1, 1, 0, L"ha", L"Hausa", "hau"},  // 65
    {false, -1, 1, 0, L"ps", L"Pashto", "pus"},  // 66
    {false, -1, 1, 62, L"ms", L"Malay", ""},  // 67
    {false, -1, 1, 0, L"", L"Filipino", "fil"},  // 68
};

// Checks the range but not the valid flag, so a row that may not be chosen still gives its code:
// 18 gives "zh". The pointer refers to constant data and is not the caller's to free.
const wchar_t* TargetLanguage::GetIsoName(int index) { return IsInRange(index) ? Info[index].shortCode : L""; }

const wchar_t* TargetLanguage::GetName(int index) { return IsInRange(index) ? Info[index].name : L""; }

// The 0 for a bad index is also a real charset index, the one English has, so a caller that must
// tell the two apart needs IsInRange first.
int TargetLanguage::GetCharsetIndex(int index) { return IsInRange(index) ? Info[index].charsetIndex : 0; }

int TargetLanguage::GetDefaultCharsetIndex(int index) {
  if (!IsInRange(index)) {
    return -1;
  }
  // Only row 0 is overridden. Row 17 also has charset index 0 in the table and keeps it.
  return index == 0 ? 1 : Info[index].charsetIndex;
}

bool TargetLanguage::IsLangSet(int index, const char* bitmap) {
  // IsValid runs first, so a negative or unchoosable index never reaches the bitmap. Index 29
  // reads bit 5 of byte 3. The highest valid index is 59, in byte 7, so the bitmap must hold at
  // least 8 bytes; making a later row valid can raise that.
  return IsValid(index) && bitmap != nullptr && ((static_cast<unsigned char>(bitmap[index / 8]) >> (index % 8)) & 1) != 0;
}

// Matches the whole name, not a prefix, and ignores the valid flag: "hindi" gives 60 although that
// row may not be chosen. Callers that need a choosable language must test IsValid on the result.
int TargetLanguage::GetIndexByName(const wchar_t* name) {
  return IsEmpty(name) ? -1 : FindIgnoringCase(Info, &SLanguageInfo::name, name);
}

// Codes are not unique, so row order decides: "ru" gives 7 rather than 22, while "zh" gives 18, a
// row that is not valid. The two choosable Chinese rows are reached by "zhs" and "zht".
int TargetLanguage::GetIndexByIsoName(const wchar_t* code) {
  return IsEmpty(code) ? -1 : FindIgnoringCase(Info, &SLanguageInfo::shortCode, code);
}

// Many languages share a charset, and the first row stands for them all: 1 gives French (1), and 2
// gives row 20, which is not valid. An index that no row uses, such as 14, gives -1.
int TargetLanguage::GetIndexByCharset(int charsetIndex) {
  for (int i = 0; i < kCount; ++i) {
    if (Info[i].charsetIndex == charsetIndex) {
      return i;
    }
  }
  return -1;
}

// valid, charset index, code page, language index, short name, English name.
const SInterfaceLanguageInfo InterfaceLanguageBase::Info[InterfaceLanguageBase::kCount] = {
    {1, 0, 1252, 0, L"Eng", L"English"},  // 0
    {1, 12, 1256, 15, L"Ara", L"Arabic"},  // 1
    {1, 6, 936, 10, L"Chs", L"Chinese(S)"},  // 2
    {1, 5, 950, 9, L"Cht", L"Chinese(T)"},  // 3
    {1, 1, 1252, 4, L"Dut", L"Dutch"},  // 4
    {0, 1, 1252, 44, L"Fin", L"Finnish"},  // 5
    {1, 1, 1252, 1, L"Fre", L"French"},  // 6
    {1, 1, 1252, 6, L"Ger", L"German"},  // 7
    {0, 8, 1253, 11, L"Gre", L"Greek"},  // 8
    {1, 11, 1255, 14, L"Heb", L"Hebrew"},  // 9
    {0, 2, 1250, 30, L"Hun", L"Hungarian"},  // 10
    {1, 1, 1252, 2, L"Ita", L"Italian"},  // 11
    {1, 4, 932, 8, L"Jpn", L"Japanese"},  // 12
    {1, 9, 949, 12, L"Kor", L"Korean"},  // 13
    {0, 1, 1252, 46, L"Nor", L"Norwegian"},  // 14
    {0, 2, 1250, 29, L"Pol", L"Polish"},  // 15
    {1, 1, 1252, 5, L"Ptg", L"Portuguese"},  // 16
    {1, 3, 1251, 7, L"Rus", L"Russian"},  // 17
    {1, 1, 1252, 3, L"Spa", L"Spanish"},  // 18
    {1, 1, 1252, 48, L"Swe", L"Swedish"},  // 19
    {1, 10, 1254, 13, L"Tur", L"Turkish"},  // 20
};

// Has its own loop because shortName is an array inside the row, while FindIgnoringCase takes a
// pointer member. Rows marked not valid are found too: "fin" gives 5, which SetCurrent would then
// replace with 0.
int InterfaceLanguageBase::GetIDByShortName(const wchar_t* name) {
  if (name == nullptr) {
    return -1;
  }
  for (int i = 0; i < kCount; ++i) {
    if (my_wcsicmp(Info[i].shortName, name) == 0) {
      return i;
    }
  }
  return -1;
}

// Unlike TargetLanguage::GetName, a bad id gives null rather than an empty text, so the result
// must be tested before use.
const wchar_t* InterfaceLanguageBase::GetLangName(int id) { return id >= 0 && id < kCount ? Info[id].name : nullptr; }

// m_current starts at -1, which no corrected id can equal, so this first call always fills in the
// charset and code page.
BInterLang::BInterLang(int id) { SetCurrent(id); }

bool BInterLang::SetCurrent(int id) {
  // A row whose valid flag is 0 counts as invalid as well: 5 (Finnish) selects 0.
  if (!IsValid(id)) {
    id = 0;
  }
  // m_current must be assigned last. Both getters return the stored value when asked for the
  // current id, so setting it earlier would keep the previous language's charset and code page.
  // Selecting 17 stores charset 204 and code page 1251.
  if (id != m_current) {
    m_charset = GetCharSet(id);
    m_codePage = GetCodePage(id);
    m_current = id;
  }
  return true;
}

unsigned char BInterLang::GetCharSet(int id) const {
  if (id == -1 || id == m_current) {
    return m_charset;
  }
  // Goes from interface language to charset index to charset: 12 has index 4 and gives 128. The
  // bounds check keeps a row with an index outside CharSetsList from reading beyond the array and
  // gives 1 instead, as CharsetOfLetter does.
  const int charsetIndex = Info[IsValid(id) ? id : 0].charsetIndex;
  return charsetIndex >= 0 && charsetIndex < kCharSetsCount ? CharSetsList[charsetIndex] : 1;
}

int BInterLang::GetCodePage(int id) const {
  if (id == -1 || id == m_current) {
    return m_codePage;
  }
  // The valid flag matters here too: 10 (Hungarian) has 1250 in its row but is not valid, so the
  // answer is row 0's 1252.
  return Info[IsValid(id) ? id : 0].codePage;
}

int BInterLang::CheckLang(int& id) const {
  // This step has to come before the validity test, which would otherwise turn -1 into English
  // instead of the current language. The caller's variable is changed as well as the value
  // returned.
  if (id == -1) {
    id = m_current;
  }
  if (!IsValid(id)) {
    id = 0;
  }
  return id;
}

// The result indexes TargetLanguage::Info: 2 gives 10, Simplified Chinese. CheckLang always leaves
// a valid row number, so the lookup needs no check of its own.
int BInterLang::GetTargetIndex(int id) const {
  int checked = id;
  return Info[CheckLang(checked)].languageIndex;
}

// id, code, conversion id (the engine's own numbering).
const BCountryEntry BCountries::m_countries[BCountries::kCount] = {
    {0, L"", -1},
    {1, L"AF", -1}, {2, L"AL", -1}, {3, L"DZ", -1}, {4, L"AS", -1}, {5, L"AD", -1}, {6, L"AO", -1},
    {7, L"AQ", -1}, {8, L"AR", 2}, {9, L"AM", -1}, {10, L"AU", 5}, {11, L"AT", 6}, {12, L"AZ", -1},
    {13, L"BS", -1}, {14, L"BH", -1}, {15, L"BD", -1}, {16, L"BB", -1}, {17, L"BY", -1},
    {18, L"BE", 8}, {19, L"BZ", -1}, {20, L"BJ", -1}, {21, L"BM", -1}, {22, L"BT", -1}, {23, L"BO", 9},
    {24, L"BA", -1}, {25, L"BW", -1}, {26, L"BR", 10}, {27, L"BN", -1}, {28, L"BG", 12},
    {29, L"BF", -1}, {30, L"BI", -1}, {31, L"KH", -1}, {32, L"CM", -1}, {33, L"CA", 13},
    {34, L"CF", -1}, {35, L"TD", -1}, {36, L"CL", 14}, {37, L"CN", 15}, {38, L"CO", 16},
    {39, L"KM", -1}, {40, L"CG", -1}, {41, L"CK", -1}, {42, L"CR", 71}, {43, L"CI", -1},
    {44, L"HR", -1}, {45, L"CU", 64}, {46, L"CY", 17}, {47, L"CZ", 18}, {48, L"DK", 19},
    {49, L"DJ", -1}, {50, L"DM", -1}, {51, L"DO", 69}, {52, L"EC", 21}, {53, L"EG", 22},
    {54, L"SV", 70}, {55, L"ER", -1}, {56, L"EE", 23}, {57, L"ET", -1}, {58, L"FK", -1},
    {59, L"FJ", -1}, {60, L"FI", 24}, {61, L"FR", 25}, {62, L"GA", -1}, {63, L"GM", -1},
    {64, L"GE", -1}, {65, L"DE", 26}, {66, L"GH", -1}, {67, L"GI", -1}, {68, L"GR", 27},
    {69, L"GL", -1}, {70, L"GD", -1}, {71, L"GU", -1}, {72, L"GT", -1}, {73, L"GN", -1},
    {74, L"GY", -1}, {75, L"HT", -1}, {76, L"HN", -1}, {77, L"HK", 29}, {78, L"HU", 28},
    {79, L"IS", 63}, {80, L"IN", 36}, {81, L"ID", 30}, {82, L"IR", 31}, {83, L"IQ", -1},
    {84, L"IE", 33}, {85, L"IL", 34}, {86, L"IT", 35}, {87, L"JM", -1}, {88, L"JP", 37},
    {89, L"JO", 38}, {90, L"KZ", -1}, {91, L"KE", 40}, {92, L"KP", 39}, {93, L"KR", 39},
    {94, L"KW", 67}, {95, L"KG", -1}, {96, L"LV", -1}, {97, L"LB", 41}, {98, L"LS", -1},
    {99, L"LR", -1}, {100, L"LY", -1}, {101, L"LI", -1}, {102, L"LT", -1}, {103, L"LU", 42},
    {104, L"MO", -1}, {105, L"MK", -1}, {106, L"MG", -1}, {107, L"MW", -1}, {108, L"MY", 43},
    {109, L"MV", -1}, {110, L"ML", -1}, {111, L"MT", -1}, {112, L"MQ", -1}, {113, L"MR", -1},
    {114, L"MU", -1}, {115, L"MX", 44}, {116, L"FM", -1}, {117, L"MD", -1}, {118, L"MC", -1},
    {119, L"MN", -1}, {120, L"MA", 45}, {121, L"MZ", -1}, {122, L"NP", -1}, {123, L"NL", 46},
    {124, L"NC", -1}, {125, L"NZ", 47}, {126, L"NI", -1}, {127, L"NE", -1}, {128, L"NG", -1},
    {129, L"NO", 48}, {130, L"OM", -1}, {131, L"PK", 65}, {132, L"PA", -1}, {133, L"PG", -1},
    {134, L"PY", 49}, {135, L"PE", 51}, {136, L"PH", 50}, {137, L"PL", 53}, {138, L"PT", 52},
    {139, L"PR", -1}, {140, L"QA", -1}, {141, L"RO", 72}, {142, L"RU", 54}, {143, L"RW", -1},
    {144, L"SM", -1}, {145, L"SA", 68}, {146, L"SN", -1}, {147, L"SC", -1}, {148, L"SL", -1},
    {149, L"SG", 55}, {150, L"SK", -1}, {151, L"SI", -1}, {152, L"SO", -1}, {153, L"ZA", 60},
    {154, L"ES", 57}, {155, L"LK", -1}, {156, L"SD", -1}, {157, L"SR", -1}, {158, L"SZ", -1},
    {159, L"SE", 59}, {160, L"CH", 61}, {161, L"SY", -1}, {162, L"TW", 32}, {163, L"TJ", -1},
    {164, L"TZ", -1}, {165, L"TH", 1}, {166, L"TG", -1}, {167, L"TT", 62}, {168, L"TN", 66},
    {169, L"TR", 56}, {170, L"TM", -1}, {171, L"UG", -1}, {172, L"UA", -1}, {173, L"AE", -1},
    {174, L"GB", 58}, {175, L"US", 11}, {176, L"UY", 7}, {177, L"UZ", -1}, {178, L"VT", -1},
    {179, L"VE", 4}, {180, L"VN", -1}, {181, L"YE", -1}, {182, L"YU", -1}, {183, L"ZR", -1},
    {184, L"ZM", -1}, {185, L"ZW", -1},
};

int BCountries::GetIdByIsoName(const wchar_t* code) {
  // The search starts at 1 to leave out the placeholder row. The position found serves as the id
  // because each row's id equals its position, so "us" gives 175. A null code ends up as 0 like an
  // unknown one.
  const int id = FindIgnoringCase(m_countries, &BCountryEntry::code, code, 1);
  return id < 0 ? 0 : id;
}

// Rejects 0, so the "not found" result of GetIdByIsoName can be passed straight in.
const wchar_t* BCountries::GetIsoNameById(int id) { return id >= 1 && id < kCount ? m_countries[id].code : L""; }

// A result of -1 means either a bad id or a country without a conversion id, such as 1. Conversion
// ids are not unique (92 and 93 both have 39), so they cannot be mapped back to one country.
int BCountries::GetConvId(int id) { return id >= 1 && id < kCount ? m_countries[id].conversionId : -1; }

// id, domain, language index.
const BCountryDomain BCountriesDomains::m_Domains[] = {
    {0, L"AE", 15}, {1, L"AF", 51}, {2, L"AL", 38}, {3, L"AM", 59}, {4, L"AR", 3}, {5, L"AT", 6},
    {6, L"AU", 0}, {7, L"BA", 35}, {8, L"BE", 4}, {9, L"BF", 1}, {10, L"BG", 42}, {11, L"BH", 15},
    {12, L"BJ", 1}, {13, L"BO", 3}, {14, L"BR", 5}, {15, L"BY", 50}, {16, L"CA", 0}, {17, L"CF", 1},
    {18, L"CH", 6}, {19, L"CL", 3}, {20, L"CM", 1}, {21, L"CN", 10}, {22, L"CO", 3}, {23, L"CR", 3},
    {24, L"CS", 31}, {25, L"CU", 3}, {26, L"CV", 5}, {27, L"CY", 11}, {28, L"CZ", 31}, {29, L"DE", 6},
    {30, L"DJ", 1}, {31, L"DK", 43}, {32, L"DO", 3}, {33, L"DZ", 15}, {34, L"EC", 3}, {35, L"EE", 41},
    {36, L"EG", 15}, {37, L"ES", 3}, {38, L"ET", 61}, {39, L"FI", 44}, {40, L"FJ", 0}, {41, L"FM", 0},
    {42, L"FR", 1}, {43, L"GB", 0}, {44, L"GD", 0}, {45, L"GE", 7}, {46, L"GH", 0}, {47, L"GM", 0},
    {48, L"GN", 1}, {49, L"GR", 11}, {50, L"GT", 3}, {51, L"GY", 0}, {52, L"HK", 10}, {53, L"HN", 3},
    {54, L"HU", 30}, {55, L"ID", 62}, {56, L"IE", 0}, {57, L"IL", 14}, {58, L"IN", 60},
    {59, L"IQ", 15}, {60, L"IR", 15}, {61, L"IS", 45}, {62, L"IT", 2}, {63, L"JM", 0}, {64, L"JO", 15},
    {65, L"JP", 8}, {66, L"KE", 0}, {67, L"KH", 1}, {68, L"KP", 12}, {69, L"KR", 12}, {70, L"KW", 15},
    {71, L"KZ", 7}, {72, L"LA", 1}, {73, L"LB", 15}, {74, L"LI", 6}, {75, L"LT", 32}, {76, L"LU", 1},
    {77, L"LV", 33}, {78, L"LY", 15}, {79, L"MA", 15}, {80, L"MC", 1}, {81, L"MD", 7}, {82, L"MG", 1},
    {83, L"MN", 64}, {84, L"MR", 15}, {85, L"MU", 1}, {86, L"MW", 10}, {87, L"MX", 3}, {88, L"MZ", 5},
    {89, L"NG", 1}, {90, L"NI", 3}, {91, L"NL", 4}, {92, L"NO", 46}, {93, L"NZ", 0}, {94, L"OM", 15},
    {95, L"PA", 3}, {96, L"PE", 3}, {97, L"PK", 39}, {98, L"PL", 29}, {99, L"PT", 5}, {100, L"PY", 3},
    {101, L"QA", 15}, {102, L"RO", 47}, {103, L"RU", 7}, {104, L"SA", 15}, {105, L"SD", 15},
    {106, L"SE", 48}, {107, L"SG", 10}, {108, L"SI", 37}, {109, L"SK", 37}, {110, L"SM", 2},
    {111, L"SN", 1}, {112, L"SR", 4}, {113, L"SV", 3}, {114, L"SY", 15}, {115, L"TH", 16},
    {116, L"TM", 7}, {117, L"TN", 15}, {118, L"TR", 13}, {119, L"TW", 10}, {120, L"UA", 49},
    {121, L"UK", 0}, {122, L"US", 0}, {123, L"UY", 3}, {124, L"UZ", 7}, {125, L"VA", 2},
    {126, L"VE", 3}, {127, L"VN", 63}, {128, L"YE", 15}, {129, L"ZA", 54},
};
// The header declares the array without a bound, so its size is known only here, after the
// initialiser. A row added to the table is counted automatically.
const int BCountriesDomains::kCount = sizeof m_Domains / sizeof m_Domains[0];

int BCountriesDomains::GetLangByDomainName(const wchar_t* domain) {
  // Row 0 is a real domain here, so the search starts at the beginning. The text must come without
  // a dot: "de" finds row 29 and gives language 6, while ".de" gives -1. The language may be one
  // that is not valid, as with "IN", which gives 60.
  const int at = FindIgnoringCase(m_Domains, &BCountryDomain::domain, domain);
  return at < 0 ? -1 : m_Domains[at].languageIndex;
}
