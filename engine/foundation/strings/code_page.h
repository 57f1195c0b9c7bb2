#pragma once
// Conversion between wide text (UTF-32) and bytes in a Windows code page,
// with the names, flags and error numbers of the Windows conversion
// interface, over iconv. Each thread has its own converters and its own last
// error (kept in its per-thread data).
//
// Code page 0, the platform's default character set, is UTF-8 here, whatever
// the process locale says.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <iconv.h>

using BSTR = wchar_t*;

inline constexpr uint32_t kDefaultCodePage = 0;
inline constexpr uint32_t kUtf8CodePage = 65001;
// Stands for "the string's own code page" or, for wide text, 1252.
inline constexpr uint32_t kAllOnesCodePage = 0xFFFFFFFFu;

// Flag value that makes an unconvertible character or invalid input fail.
inline constexpr uint32_t kErrInvalidChars = 8;

// Windows error numbers set as the thread's last error.
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorInvalidFlags = 1004;
inline constexpr uint32_t kErrorNoUnicodeTranslation = 1113;
// The Windows general failure code: a default character was substituted.
inline constexpr int kGeneralFailure = static_cast<int>(0x80004005u);

// One thread's converters: per supported code page a to-wide and a
// from-wide iconv handle, opened when the thread first asks for that code
// page (each opening loads a converter module: a process that converts one
// code page does not pay for seventeen). A code page is found only when its
// two converters both opened; one that failed stays unsupported in that
// thread.
class CIConvHandlesMap {
public:
  struct SEntry {
    iconv_t toWide;
    iconv_t fromWide;
    char name[20];
  };

  CIConvHandlesMap();
  ~CIConvHandlesMap();
  CIConvHandlesMap(const CIConvHandlesMap&) = delete;
  CIConvHandlesMap& operator=(const CIConvHandlesMap&) = delete;

  // The calling thread's map, built on first use.
  static CIConvHandlesMap* Get();

  // Forgets what was opened; converters open again on demand.
  void Init();
  void Destroy();
  const SEntry* Find(uint32_t codePage) const;

  struct SCodePageName {
    uint32_t codePage;
    char name[20];
  };
  static const SCodePageName s_CodePageNamesArray[17];

private:
  // Every code page asked for so far; a failed one holds no converters.
  mutable std::map<uint32_t, SEntry> m_entries;
};

void DeleteIconvHandlesMap(CIConvHandlesMap* map);

uint32_t GetLastError();
void SetLastError(uint32_t error);

// Returns the bytes written, or needed when outSize is 0. textLength -1
// converts the NUL-terminated text with its NUL (counted). Without
// usedDefaultChar an unconvertible character is dropped; with it, the
// default character ("?" when none is given) is written and the flag set.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* text, int textLength,
                        char* out, int outSize, const char* defaultChar, int* usedDefaultChar);

// Returns the wide characters written, or needed when outCharacters is 0.
// A negative textLength converts the NUL-terminated text; its NUL is written
// but not counted. Invalid bytes are dropped one by one unless flags has
// kErrInvalidChars. Hebrew (1255) text comes back as base letters followed by
// combining points, never as presentation forms U+FB1D to U+FB4F.
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int textLength,
                        wchar_t* out, int outCharacters);

// Windows charset id of a glossary <-> code page; 0 when not in the table.
uint32_t CStoCP(uint32_t charset);
uint32_t CPtoCS(uint32_t codePage);

// BSTR: a 32-bit length word, the characters and a 32-bit zero; the value
// points at the first character.
BSTR SysAllocStringLen(const wchar_t* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

class BSTRKeeper {
public:
  explicit BSTRKeeper(BSTR text = nullptr) : m_text(text) {}
  virtual ~BSTRKeeper() { SysFreeString(m_text); }
  BSTRKeeper(const BSTRKeeper&) = delete;
  BSTRKeeper& operator=(const BSTRKeeper&) = delete;
  BSTR Get() const { return m_text; }

private:
  BSTR m_text;
};

char* _strrev(char* text);
char* _strdup(const char* text);
wchar_t* _wcsdup(const wchar_t* text);

// Bytes of a code page to wide text: strict first (UTF-8 always lenient);
// when that fails with 1113 the text is converted again with invalid bytes
// dropped, and 1113 is still returned. 0 on success.
int ConvertTextFormat(const char* text, uint32_t length, uint32_t codePage, TVO::BaseString<wchar_t>& out);
// Well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF, no
// broken sequence) as wide text, without the converter; false otherwise, out
// then left with no meaningful text. ConvertTextFormat takes this road for
// UTF-8 first.
bool DecodeWellFormedUtf8(const char* text, size_t length, TVO::BaseString<wchar_t>& out);
// The same for the single-byte code pages, through the code page's table of
// each byte's character, when every byte has a character and none is a
// combining mark (which is then exactly what ConvertTextFormat gives); false
// otherwise, and for any other code page, with out unspecified. For the many
// short strings of a glossary's terms.
bool WidenSingleByte(const char* text, size_t length, uint32_t codePage, TVO::BaseString<wchar_t>& out);
// Wide text to a code page; characters without a form become "?" and the
// result is then kGeneralFailure (the text is kept). On other failures out is
// left unchanged and the Windows error number is returned.
int ConvertTextFormat(const wchar_t* text, uint32_t length, uint32_t codePage, TVO::BaseString<char>& out);

// UTF-8 bytes as wide text and back, as the conversions above do them:
// invalid bytes and characters without a UTF-8 form (surrogates, values
// beyond U+10FFFF) are left out. For text, not paths (NarrowFilePath
// refuses what would be lost).
TVO::BaseString<wchar_t> WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// Bytes as wide text one for one, each byte the character U+0000 to U+00FF
// of its value, and back: a character beyond U+00FF becomes "?". For text
// whose bytes matter more than its encoding (ASCII names, raw input).
TVO::BaseString<wchar_t> WideFromBytes(std::string_view bytes);
std::string BytesFromWide(std::wstring_view wide);

bool AllocatePWString(const char* text, uint32_t length, uint32_t codePage, TVO::BaseString<wchar_t>& out);
bool AllocatePWString(const TVO::BaseString<char>& text, uint32_t codePage, TVO::BaseString<wchar_t>& out);
bool AllocatePString(const wchar_t* text, uint32_t length, uint32_t codePage, TVO::BaseString<char>& out);
bool AllocatePString(const TVO::BaseString<wchar_t>& text, uint32_t codePage, TVO::BaseString<char>& out);

BSTR AllocateBSTR(const char* text, uint32_t length, uint32_t codePage, bool& ok);
BSTR AllocateBSTR(const TVO::BaseString<wchar_t>& text);
