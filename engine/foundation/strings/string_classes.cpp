/*
 * Converts text between bytes in a code page, UTF-8 and UTF-32 wide strings, and hands the results
 * out as string objects, BSTRs or malloc blocks. The classes mostly size a scratch buffer from the
 * source, convert into it through TVO_W2AHELPER or TVO_A2WHELPER and assign what stands before the
 * first NUL, while UTF-8 goes through Wide2UTF8 and UTF8toWide. Narrow text reaches a UtfString by
 * way of a BWString. A string object records a code page beside its text, and the recorded value
 * can differ from the one requested.
 */
#include "engine/foundation/strings/string_classes.h"

#include "engine/foundation/strings/utf8_codec.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

constexpr uint32_t kWideTextCodePage = 1252;
constexpr size_t kStackScratchBytes = 65536;

// Scratch space of one conversion: on the stack up to 64 KB, else on the
// heap.
template <class T>
class ScratchSpace {
public:
  // The memory is uninitialised and lives no longer than this object; a second Get may hand out or
  // free the same memory. With four-byte wchar_t, 16384 characters still fit on the stack and
  // 16385 go to the heap.
  T* Get(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes <= sizeof m_stack) {
      return reinterpret_cast<T*>(m_stack);
    }
    return static_cast<T*>(m_heap.Allocate(static_cast<uint32_t>(bytes)));
  }

private:
  alignas(T) unsigned char m_stack[kStackScratchBytes];
  AutoBStrPtr m_heap;
};

}  // namespace

AutoBStrPtr::~AutoBStrPtr() {
  free(block);
}

void* AutoBStrPtr::Allocate(uint32_t size) {
  free(block);
  // block takes malloc's result even when it is null, so the destructor cannot free the old block
  // a second time after the throw.
  block = malloc(size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

char* TVO_W2AHELPER(char* dest, const wchar_t* text, int destBytes, uint32_t codePage) {
  // On failure dest is ended at its start, so a text too long for destBytes comes back empty, not
  // cut short. The destBytes test keeps a zero-sized buffer from being written.
  if (WideCharToMultiByte(codePage, 0, text, -1, dest, destBytes, nullptr, nullptr) == 0 && destBytes > 0) {
    dest[0] = '\0';
  }
  return dest;
}

wchar_t* TVO_A2WHELPER(wchar_t* dest, const char* text, int destCharacters, uint32_t codePage) {
  // An empty text gives 0 as well; writing its NUL once more changes nothing.
  if (MultiByteToWideChar(codePage, 0, text, -1, dest, destCharacters) == 0 && destCharacters > 0) {
    dest[0] = L'\0';
  }
  return dest;
}

// BString

BString::BString(const char* text, uint32_t codePage) : TVO::BaseString<char>(text), m_codePage(codePage) {}

BString::BString(const TVO::BaseString<char>& text) : TVO::BaseString<char>(text) {}

BString::BString(const wchar_t* text, uint32_t codePage) {
  FromWStr(text, codePage);
}

BString::BString(const TVO::BaseString<wchar_t>& text) {
  FromWStr(text.c_str(), kAllOnesCodePage);
}

BString& BString::operator=(const char* text) {
  if (text == nullptr) {
    clear();
  } else {
    TVO::BaseString<char>::Base::assign(text);
  }
  return *this;
}

BString& BString::operator=(const TVO::BaseString<char>& text) {
  TVO::BaseString<char>::Base::assign(text.data(), text.size());
  return *this;
}

BString& BString::FromWStr(const wchar_t* text, uint32_t codePage) {
  if (text == nullptr) {
    // Only the content goes; the code page recorded earlier stays.
    clear();
    return *this;
  }
  m_codePage = codePage == kAllOnesCodePage ? kWideTextCodePage : codePage;
  if (m_codePage == kUtf8CodePage) {
    const int length = Wide2UTF8Len(text);
    // length leaves out the NUL, so the string grows by one for Wide2UTF8 to write it and is then
    // cut back: U+4E2D gives length 3, a resize to 4 and a final size of 3.
    resize(static_cast<size_t>(length) + 1);
    Wide2UTF8(text, data(), length + 1);
    resize(static_cast<size_t>(length));
    return *this;
  }
  const size_t room = wcslen(text) * 4 + 4;
  ScratchSpace<char> scratch;
  char* bytes = scratch.Get(room);
  TVO_W2AHELPER(bytes, text, static_cast<int>(room), m_codePage);
  TVO::BaseString<char>::Base::assign(bytes);
  return *this;
}

BSTR BString::Bstr(uint32_t codePage) const {
  const uint32_t effective = codePage == kAllOnesCodePage ? m_codePage : codePage;
  const size_t room = size() + 1;
  ScratchSpace<wchar_t> scratch;
  wchar_t* wide = scratch.Get(room);
  TVO_A2WHELPER(wide, c_str(), static_cast<int>(room), effective);
  // Measured on the decoded text because size() counts bytes, and several bytes can make one
  // character. An embedded NUL therefore ends the BSTR here, whereas BWString::Bstr passes size().
  // The caller owns the result.
  return SysAllocStringLen(wide, static_cast<uint32_t>(wcslen(wide)));
}

// UtfString

UtfString::UtfString(const wchar_t* text, uint32_t codePage) {
  FromWStr(text, codePage);
}

UtfString::UtfString(const TVO::BaseString<wchar_t>& text) {
  FromWStr(text);
}

UtfString::UtfString(const BWString& text) {
  FromWStr(text);
}

UtfString& UtfString::operator=(const BWString& text) {
  return FromWStr(text);
}

UtfString& UtfString::operator=(const char* text) {
  return FromStr(text, kDefaultCodePage);
}

UtfString& UtfString::FromWStr(const wchar_t* text, uint32_t codePage) {
  if (text == nullptr) {
    return *this;
  }
  const int length = Wide2UTF8Len(text);
  resize(static_cast<size_t>(length) + 1);
  Wide2UTF8(text, data(), length + 1);
  resize(static_cast<size_t>(length));
  // The bytes are UTF-8 whatever codePage says; it only decides what is recorded. U+05E9 with 1255
  // is stored as D7 A9 and keeps 1255.
  if (codePage == kUtf8CodePage) {
    m_codePage = 0;
  } else if (codePage == kAllOnesCodePage) {
    m_codePage = kWideTextCodePage;
  } else {
    m_codePage = codePage;
  }
  return *this;
}

UtfString& UtfString::FromWStr(const TVO::BaseString<wchar_t>& text) {
  return FromWStr(text.c_str(), kWideTextCodePage);
}

UtfString& UtfString::FromWStr(const BWString& text) {
  return FromWStr(text.c_str(), text.GetCodePage());
}

UtfString& UtfString::FromStr(const char* text, uint32_t codePage) {
  // The code page passed in is handed on, not wide.GetCodePage(): BWString records 1252 for UTF-8
  // input, while 65001 handed on is recorded as 0. A null text turns into an empty wide string on
  // the way, so it empties this string instead of leaving it unchanged.
  const BWString wide(text, codePage);
  return FromWStr(wide.c_str(), codePage);
}

// BWString

BWString::BWString(const char* text, uint32_t codePage) {
  FromAscii(text, codePage);
}

BWString::BWString(const TVO::BaseString<char>& text) {
  FromAscii(text.c_str(), kDefaultCodePage);
}

BWString::BWString(const wchar_t* text) : TVO::BaseString<wchar_t>(text), m_codePage(kWideTextCodePage) {}

BWString::BWString(const TVO::BaseString<wchar_t>& text)
    : TVO::BaseString<wchar_t>(text), m_codePage(kWideTextCodePage) {}

BWString& BWString::operator=(const wchar_t* text) {
  if (text == nullptr) {
    clear();
  } else {
    TVO::BaseString<wchar_t>::Base::assign(text);
  }
  // Runs for null too, so any earlier code page is forgotten, unlike in the BString text
  // assignments.
  m_codePage = kWideTextCodePage;
  return *this;
}

BWString& BWString::FromAscii(const char* text, uint32_t codePage) {
  if (text == nullptr) {
    clear();
    return *this;
  }
  // A UTF-8 character takes at least one byte and one wchar_t holds any code point, so a wide
  // character per byte plus the NUL is enough.
  const size_t room = strlen(text) + 1;
  ScratchSpace<wchar_t> scratch;
  wchar_t* wide = scratch.Get(room);
  if (codePage == kUtf8CodePage) {
    UTF8toWide(text, wide, static_cast<int>(room));
    m_codePage = kWideTextCodePage;
  } else {
    TVO_A2WHELPER(wide, text, static_cast<int>(room), codePage);
    m_codePage = codePage;
  }
  TVO::BaseString<wchar_t>::Base::assign(wide);
  return *this;
}

BSTR BWString::Bstr() const {
  return SysAllocStringLen(data(), static_cast<uint32_t>(size()));
}

// Heap conversions

wchar_t* AllocateWideString(const char* text, uint32_t codePage, bool& ok) {
  ok = true;
  if (text == nullptr) {
    return nullptr;
  }
  const size_t characters = strlen(text) + 1;
  auto* block = static_cast<wchar_t*>(malloc(characters * sizeof(wchar_t)));
  if (block == nullptr) {
    ok = false;
    return nullptr;
  }
  // A stale error code would make the 0 returned for an empty text look like a failure.
  SetLastError(0);
  const int room = static_cast<int>(characters);
  int produced = MultiByteToWideChar(codePage, kErrInvalidChars, text, -1, block, room);
  // The NUL is written but not counted, so an empty text gives 0 too.
  if (produced == 0 && GetLastError() != 0) {
    ok = false;
    // Only undecodable bytes are worth a second, lenient pass. Byte 81 after "a" in code page 932
    // fails the strict call, then the retry yields "a" with ok left false.
    if (GetLastError() != kErrorNoUnicodeTranslation) {
      free(block);
      return nullptr;
    }
    produced = MultiByteToWideChar(codePage, 0, text, -1, block, room);
  }
  // One is added for the uncounted NUL. If realloc fails, the larger block is still valid and is
  // returned instead.
  void* shrunk = realloc(block, (static_cast<size_t>(produced) + 1) * sizeof(wchar_t));
  return static_cast<wchar_t*>(shrunk != nullptr ? shrunk : block);
}

char* AllocateMultibyteString(const wchar_t* text, uint32_t codePage, bool& ok) {
  ok = true;
  if (text == nullptr) {
    return nullptr;
  }
  // Four bytes per character: the longest UTF-8 form.
  const size_t room = (wcslen(text) + 1) * 4;
  auto* block = static_cast<char*>(malloc(room));
  if (block == nullptr) {
    ok = false;
    return nullptr;
  }
  // Stays 0 for UTF-8, where no pointer to it is passed, so ok is then true for every successful
  // conversion.
  int usedDefault = 0;
  const int produced = WideCharToMultiByte(codePage, 0, text, -1, block, static_cast<int>(room), "?",
                                           codePage == kUtf8CodePage ? nullptr : &usedDefault);
  if (produced > 0) {
    ok = usedDefault == 0;
    // No extra byte is added, so produced has to include the NUL here, unlike in
    // AllocateWideString.
    void* shrunk = realloc(block, static_cast<size_t>(produced));
    return static_cast<char*>(shrunk != nullptr ? shrunk : block);
  }
  free(block);
  // The block is already freed, so neither the throws nor the null return leak it. Whoever catches
  // the BString pointer has to delete it.
  switch (GetLastError()) {
    case kErrorInsufficientBuffer:
      throw new BString("Insufficient buffer for multibyte conversion", 0);
    case kErrorInvalidFlags:
      throw new BString("Invalid flags for multibyte conversion", 0);
    case kErrorInvalidParameter:
      throw new BString("Invalid parameter for multibyte conversion", 0);
    default:
      ok = false;
      return nullptr;
  }
}
