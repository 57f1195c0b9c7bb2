#pragma once
// Narrow, wide and UTF-8 strings that carry a code page: BString (bytes in
// a code page), UtfString (always UTF-8 bytes, built from wide text) and
// BWString (UTF-32 with the code page it was decoded from). UTF-8 goes
// through the engine's own codec, every other code page through the
// conversion functions.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"

#include <cstdint>

class BWString;

// Owns the heap scratch block of one conversion.
struct AutoBStrPtr {
  AutoBStrPtr() = default;
  ~AutoBStrPtr();
  AutoBStrPtr(const AutoBStrPtr&) = delete;
  AutoBStrPtr& operator=(const AutoBStrPtr&) = delete;

  // Frees the block held and allocates size bytes; throws std::bad_alloc
  // when the heap has none.
  void* Allocate(uint32_t size);

  void* block = nullptr;
};

class BString : public TVO::BaseString<char> {
public:
  BString() = default;
  // Copies the text as it is (null gives the empty string).
  BString(const char* text, uint32_t codePage = kDefaultCodePage);
  BString(const TVO::BaseString<char>& text);
  BString(const BString&) = default;
  BString(BString&&) = default;
  // The wide text encoded in the code page.
  BString(const wchar_t* text, uint32_t codePage);
  // The wide text encoded in code page 1252.
  BString(const TVO::BaseString<wchar_t>& text);
  ~BString() override = default;

  // The two text assignments keep the code page.
  BString& operator=(const char* text);
  BString& operator=(const BString&) = default;
  BString& operator=(BString&&) = default;
  BString& operator=(const TVO::BaseString<char>& text);

  // Replaces the content with the wide text encoded in the code page
  // (kAllOnesCodePage: 1252), which becomes the string's code page.
  // Characters with no form in the code page are left out.
  BString& FromWStr(const wchar_t* text, uint32_t codePage);
  // A new BSTR of the text decoded from the code page (kAllOnesCodePage:
  // the string's own).
  BSTR Bstr(uint32_t codePage = kAllOnesCodePage) const;

  uint32_t GetCodePage() const { return m_codePage; }
  void SetCodePage(uint32_t codePage) { m_codePage = codePage; }

  operator const char*() const { return c_str(); }

protected:
  uint32_t m_codePage = kDefaultCodePage;
};

// UTF-8 bytes. The code page field keeps the code page of the wide text it
// was built from, with 65001 recorded as 0.
class UtfString : public BString {
public:
  UtfString() = default;
  UtfString(const wchar_t* text, uint32_t codePage = kAllOnesCodePage);
  UtfString(const TVO::BaseString<wchar_t>& text);
  UtfString(const BWString& text);
  UtfString(const UtfString&) = default;
  UtfString(UtfString&&) = default;
  ~UtfString() override = default;

  UtfString& operator=(const UtfString&) = default;
  UtfString& operator=(UtfString&&) = default;
  UtfString& operator=(const BWString& text);
  // The text is taken in the platform's default character set (UTF-8).
  UtfString& operator=(const char* text);

  // A null text leaves the string unchanged.
  UtfString& FromWStr(const wchar_t* text, uint32_t codePage);
  UtfString& FromWStr(const TVO::BaseString<wchar_t>& text);
  UtfString& FromWStr(const BWString& text);
  // Decodes the text from its code page, then stores it as UTF-8.
  UtfString& FromStr(const char* text, uint32_t codePage);
};

class BWString : public TVO::BaseString<wchar_t> {
public:
  BWString() = default;
  // The bytes decoded from the code page.
  BWString(const char* text, uint32_t codePage);
  BWString(const TVO::BaseString<char>& text);
  // Wide text given without a code page is taken as 1252.
  BWString(const wchar_t* text);
  BWString(const TVO::BaseString<wchar_t>& text);
  BWString(const BWString&) = default;
  BWString(BWString&&) = default;
  ~BWString() override = default;

  using TVO::BaseString<wchar_t>::operator=;
  BWString& operator=(const BWString&) = default;
  BWString& operator=(BWString&&) = default;
  BWString& operator=(const wchar_t* text);

  // UTF-8 (65001) stops at the first invalid sequence, keeping what came
  // before, and records 1252; other code pages drop undecodable bytes and
  // record the code page. A null text empties the string.
  BWString& FromAscii(const char* text, uint32_t codePage);
  BWString& FromUTF8(const char* text) { return FromAscii(text, kUtf8CodePage); }
  BSTR Bstr() const;

  uint32_t GetCodePage() const { return m_codePage; }
  void SetCodePage(uint32_t codePage) { m_codePage = codePage; }

private:
  uint32_t m_codePage = kDefaultCodePage;
};

// Whole NUL-terminated texts through the conversion functions, flags 0:
// unconvertible characters and undecodable bytes are skipped. The result is
// always NUL-terminated (empty when the conversion failed). Return dest.
char* TVO_W2AHELPER(char* dest, const wchar_t* text, int destBytes, uint32_t codePage);
wchar_t* TVO_A2WHELPER(wchar_t* dest, const char* text, int destCharacters, uint32_t codePage);

// Whole NUL-terminated texts into blocks from the C allocator (released
// with free). Null for a null text. ok is false when bytes had to be dropped
// (wide) or a default character was used (multibyte).
wchar_t* AllocateWideString(const char* text, uint32_t codePage, bool& ok);
// Throws a heap BString for a too small buffer, invalid flags or an invalid
// parameter.
char* AllocateMultibyteString(const wchar_t* text, uint32_t codePage, bool& ok);
