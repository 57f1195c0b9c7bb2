#include "engine/foundation/strings/code_page.h"

#include "engine/foundation/memory/predicted_array.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/thread_global_data.h"

#include <cerrno>
#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

const CIConvHandlesMap::SCodePageName CIConvHandlesMap::s_CodePageNamesArray[17] = {
    // The platform's default character set is UTF-8, never the locale's.
    {0, "UTF-8"},     {1252, "CP1252"}, {1250, "CP1250"}, {1251, "CP1251"}, {932, "CP932"},
    {950, "CP950"},   {936, "CP936"},  {1257, "CP1257"}, {1253, "CP1253"}, {949, "CP949"},
    {1254, "CP1254"}, {1255, "CP1255"}, {1256, "CP1256"}, {874, "CP874"},   {1361, "JOHAB"},
    {1258, "CP1258"}, {65001, "UTF-8"},
};

namespace {

// The wide side of every converter: one 32-bit little-endian unit per
// character, the memory form of wchar_t here.
constexpr char kWideEncoding[] = "UCS-4LE";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

struct SCharsetCodePage {
  uint8_t charset;
  uint32_t codePage;
};

constexpr SCharsetCodePage kCharsetTable[17] = {
    {0, 1252},   {238, 1250}, {204, 1251}, {128, 932},  {136, 950},  {134, 936},
    {186, 1257}, {161, 1253}, {129, 949},  {162, 1254}, {177, 1255}, {178, 1256},
    {222, 874},  {130, 1361}, {2, 42},     {163, 1258}, {253, 65001},
};

// Compatibility decompositions of U+FB1D to U+FB4F, one row per code point,
// ended by 0 when shorter than four. A row starting with 0 has none.
constexpr wchar_t kHebrewPresentationFirst = 0xFB1D;
constexpr wchar_t kHebrewPresentationLast = 0xFB4F;
constexpr wchar_t kHebrewDecompositions[51][4] = {
    {0x05D9, 0x05B4}, {0},  // FB1D yod with hiriq, FB1E varika
    {0x05F2, 0x05B7},       // FB1F yiddish yod yod patah
    {0x05E2}, {0x05D0}, {0x05D3}, {0x05D4}, {0x05DB}, {0x05DC}, {0x05DD}, {0x05E8}, {0x05EA},
    {0x002B},                                                      // FB20-FB29 wide forms
    {0x05E9, 0x05C1}, {0x05E9, 0x05C2},                            // FB2A, FB2B
    {0x05E9, 0x05BC, 0x05C1}, {0x05E9, 0x05BC, 0x05C2},            // FB2C, FB2D
    {0x05D0, 0x05B7}, {0x05D0, 0x05B8}, {0x05D0, 0x05BC},          // FB2E-FB30
    {0x05D1, 0x05BC}, {0x05D2, 0x05BC}, {0x05D3, 0x05BC}, {0x05D4, 0x05BC},  // FB31-FB34
    {0x05D5, 0x05BC}, {0x05D6, 0x05BC}, {0},                       // FB35-FB37
    {0x05D8, 0x05BC}, {0x05D9, 0x05BC}, {0x05DA, 0x05BC}, {0x05DB, 0x05BC},  // FB38-FB3B
    {0x05DC, 0x05BC}, {0}, {0x05DE, 0x05BC}, {0},                  // FB3C-FB3F
    {0x05E0, 0x05BC}, {0x05E1, 0x05BC}, {0}, {0x05E3, 0x05BC},     // FB40-FB43
    {0x05E4, 0x05BC}, {0}, {0x05E6, 0x05BC}, {0x05E7, 0x05BC},     // FB44-FB47
    {0x05E8, 0x05BC}, {0x05E9, 0x05BC}, {0x05EA, 0x05BC},          // FB48-FB4A
    {0x05D5, 0x05B9},                                              // FB4B vav with holam
    // Bet, kaf and pe with rafe (the CP1255 decoder makes them from a
    // letter and rafe), and the alef lamed ligature.
    {0x05D1, 0x05BF}, {0x05DB, 0x05BF}, {0x05E4, 0x05BF}, {0x05D0, 0x05DC},  // FB4C-FB4F
};
static_assert(std::size(kHebrewDecompositions) == kHebrewPresentationLast - kHebrewPresentationFirst + 1);

// Code page 1361 keeps 0x5C as the backslash; the iconv converter reads it
// as the won sign.
constexpr uint32_t kJohabCodePage = 1361;
constexpr wchar_t kWonSign = 0x20A9;
// Stands for a character the code page has no form for (JOHAB has no won
// sign of its own once 0x5C is the backslash).
constexpr wchar_t kNoForm = 0xFFFF;

// The single-byte code pages, decoded through a table of each byte's
// character that the converter itself fills once: text of many short
// strings (a glossary's terms) need not go through iconv each time. A byte
// whose character is a combining mark sends the text to the converter, which
// joins it with the letter before (CP1255, CP1258).
constexpr uint32_t kSingleByteCodePages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874};

struct SByteTable {
  uint32_t codePage = 0;
  bool built = false;
  wchar_t characters[256] = {};  // kNoForm: no character (invalid byte)
  bool combining[256] = {};
  // Back from a character to its byte, for the characters below U+10000
  // that exactly one byte gives and that are no combining mark (bit set in
  // hasByte); the others go through the converter.
  std::unique_ptr<uint8_t[]> bytes;
  std::unique_ptr<std::bitset<0x10000>> hasByte;
};

bool IsCombiningMark(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7);
}

bool FlushConverter(iconv_t converter, char** out, size_t* outLeft);

SByteTable BuildByteTable(uint32_t codePage, const char* name) {
  SByteTable table;
  table.codePage = codePage;
  const iconv_t converter = iconv_open(kWideEncoding, name);
  if (converter == kNoConverter) return table;
  for (int byte = 0; byte < 256; ++byte) {
    char input = static_cast<char>(byte);
    char* in = &input;
    size_t inLeft = 1;
    wchar_t output[2] = {};
    char* out = reinterpret_cast<char*>(output);
    size_t outLeft = sizeof(output);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
                    FlushConverter(converter, &out, &outLeft) && inLeft == 0 &&
                    outLeft == sizeof(output) - sizeof(wchar_t);
    table.characters[byte] = ok ? output[0] : kNoForm;
    table.combining[byte] = ok && IsCombiningMark(output[0]);
  }
  iconv_close(converter);
  table.bytes.reset(new uint8_t[0x10000]());
  table.hasByte = std::make_unique<std::bitset<0x10000>>();
  std::bitset<0x10000> seenTwice;
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<uint32_t>(table.characters[byte]);
    if (c == kNoForm || c >= 0x10000 || table.combining[byte]) continue;
    if (table.hasByte->test(c)) seenTwice.set(c);
    table.hasByte->set(c);
    table.bytes[c] = static_cast<uint8_t>(byte);
  }
  *table.hasByte &= ~seenTwice;
  table.built = true;
  return table;
}

// The table of a single-byte code page, or null (another code page, or one
// the converter lacks). Each table is built when its code page is first
// converted, once for all threads.
// Where a code page's table sits in kSingleByteCodePages, or -1.
constexpr int ByteTableIndex(uint32_t codePage) {
  if (codePage >= 1250 && codePage <= 1258) return static_cast<int>(codePage - 1250);
  return codePage == 874 ? 9 : -1;
}
static_assert(ByteTableIndex(1258) == 8 && kSingleByteCodePages[8] == 1258 && kSingleByteCodePages[9] == 874);

std::array<SByteTable, std::size(kSingleByteCodePages)> g_byteTables;
std::array<std::once_flag, std::size(kSingleByteCodePages)> g_byteTablesOnce;
// Set once a table is built: the common path then costs one load, not a
// call through call_once (most of the time of a short term's conversion).
std::array<std::atomic<bool>, std::size(kSingleByteCodePages)> g_byteTablesReady;

const SByteTable* FindByteTable(uint32_t codePage) {
  const int i = ByteTableIndex(codePage);
  if (i < 0) return nullptr;
  const auto at = static_cast<size_t>(i);
  if (!g_byteTablesReady[at].load(std::memory_order_acquire)) {
    std::call_once(g_byteTablesOnce[at], [at] {
      for (const auto& entry : CIConvHandlesMap::s_CodePageNamesArray) {
        if (entry.codePage == kSingleByteCodePages[at]) g_byteTables[at] = BuildByteTable(entry.codePage, entry.name);
      }
      g_byteTablesReady[at].store(true, std::memory_order_release);
    });
  }
  return g_byteTables[at].built ? &g_byteTables[at] : nullptr;
}

// Converts through the table as the converter would: invalid bytes dropped,
// or failing with 1113 under the strict flag. Returns false when the text
// holds a combining mark (the converter's work), else true with the result
// (the characters, or 0 and the last error set) in produced.
bool ConvertThroughTable(const SByteTable& table, uint32_t flags, const char* text, size_t count, wchar_t* out,
                         int outCharacters, int& produced) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  size_t characters = 0;
  for (size_t i = 0; i < count; ++i) {
    if (table.combining[bytes[i]]) return false;
    if (table.characters[bytes[i]] != kNoForm) {
      ++characters;
    } else if ((flags & kErrInvalidChars) != 0) {
      SetLastError(kErrorNoUnicodeTranslation);
      produced = 0;
      return true;
    }
  }
  if (outCharacters == 0) {
    produced = static_cast<int>(characters);
    return true;
  }
  if (characters > static_cast<size_t>(outCharacters)) {
    SetLastError(kErrorInsufficientBuffer);
    produced = 0;
    return true;
  }
  wchar_t* next = out;
  for (size_t i = 0; i < count; ++i) {
    const wchar_t c = table.characters[bytes[i]];
    if (c != kNoForm) *next++ = c;
  }
  produced = static_cast<int>(characters);
  return true;
}

bool IsUtf8CodePage(uint32_t codePage) {
  return codePage == kDefaultCodePage || codePage == kUtf8CodePage;
}

// The iconv UTF-8 converter still reads and writes the old five- and
// six-byte forms and the four-byte forms above U+10FFFF. Returns how many
// bytes from text on come before the first lead byte of such a form (every
// byte F5 to FF, and F4 followed by 90 to BF), or length when none does.
size_t Utf8BytesBeforeBeyondRange(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0xF5 ||
        (byte == 0xF4 && i + 1 < length && static_cast<unsigned char>(text[i + 1]) >= 0x90 &&
         static_cast<unsigned char>(text[i + 1]) <= 0xBF)) {
      return i;
    }
  }
  return length;
}

// The same for wide text: characters before the first one above U+10FFFF.
size_t WideCharactersBeforeBeyondRange(const wchar_t* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(text[i]) > 0x10FFFFu) {
      return i;
    }
  }
  return count;
}

bool isHebrewPresentationForm(wchar_t c) {
  return c >= kHebrewPresentationFirst && c <= kHebrewPresentationLast;
}

// Copies text into out (room for outCharacters, or counting only when out
// is null) with every Hebrew presentation form split into its letter and
// points. Returns the characters written, or -1 when out is too small.
int copyAndDecompose(const wchar_t* text, int length, wchar_t* out, int outCharacters) {
  TVO_CRASH_GUARD(guard, L"copyAndDecompose inStr=%.*ls len=%d", length, text, length);
  int written = 0;
  for (int i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    const wchar_t* row = nullptr;
    int rowLength = 1;
    if (isHebrewPresentationForm(c) && kHebrewDecompositions[c - kHebrewPresentationFirst][0] != 0) {
      row = kHebrewDecompositions[c - kHebrewPresentationFirst];
      rowLength = 0;
      while (rowLength < 4 && row[rowLength] != 0) {
        ++rowLength;
      }
    }
    if (out != nullptr) {
      if (written + rowLength > outCharacters) {
        return -1;
      }
      if (row == nullptr) {
        out[written] = c;
      } else {
        memcpy(out + written, row, static_cast<size_t>(rowLength) * sizeof(wchar_t));
      }
    }
    written += rowLength;
  }
  return written;
}

void ReleaseMap(CIConvHandlesMap* map) {
  DeleteIconvHandlesMap(map);
}

// Writes what a converter still holds back (the CP1255 and CP1258 decoders
// keep the last base letter in case a point follows) and returns it to its
// initial state. False when the output has no room for it.
bool FlushConverter(iconv_t converter, char** out, size_t* outLeft) {
  if (iconv(converter, nullptr, nullptr, out, outLeft) == static_cast<size_t>(-1)) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

// Runs a converter over the whole input from its initial state and flushes
// it. usableBytes(in, inLeft) tells how many input bytes from in on the
// converter may see; the unit after them is refused like invalid input.
// Output that does not fit fails with 122, input that cannot be converted
// with 1113 under the strict flag; otherwise skipInvalid steps over one unit
// (and may write a substitute) and returns 0, or an error number to stop.
// An invalid sequence that the converter already stepped over (glibc's UHC
// decoder does so for some pairs) is not skipped again: the skip only runs
// when a call made no progress. Returns 0 or the error number.
template <class UsableBytes, class SkipInvalid>
uint32_t RunConverter(iconv_t converter, uint32_t flags, char*& in, size_t& inLeft, char*& out, size_t& outLeft,
                      UsableBytes usableBytes, SkipInvalid skipInvalid) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // The next refused unit (or the end), found again only once passed, so
  // that many invalid bytes do not make the scans quadratic.
  const char* refused = nullptr;
  while (inLeft > 0) {
    if (refused == nullptr || in > refused) {
      refused = in + usableBytes(in, inLeft);
    }
    const auto usable = static_cast<size_t>(refused - in);
    size_t segmentLeft = usable;
    const char* const start = in;
    size_t result = 0;
    int error = 0;
    if (usable > 0) {
      result = iconv(converter, &in, &segmentLeft, &out, &outLeft);
      error = errno;
    }
    const auto consumed = static_cast<size_t>(in - start);
    inLeft -= consumed;
    if (result != static_cast<size_t>(-1) && segmentLeft == 0 && inLeft == 0) {
      break;
    }
    uint32_t failure = 0;
    if (result == static_cast<size_t>(-1) && error == E2BIG) {
      // Output that does not fit is a failure, not a silent loss.
      failure = kErrorInsufficientBuffer;
    } else if ((flags & kErrInvalidChars) != 0) {
      failure = kErrorNoUnicodeTranslation;
    } else if (consumed == 0) {
      failure = skipInvalid();
    }
    if (failure != 0) {
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      return failure;
    }
  }
  return FlushConverter(converter, &out, &outLeft) ? 0 : kErrorInsufficientBuffer;
}

}  // namespace

CIConvHandlesMap::CIConvHandlesMap() = default;

CIConvHandlesMap::~CIConvHandlesMap() {
  Destroy();
}

void CIConvHandlesMap::Init() {
  Destroy();
}

void CIConvHandlesMap::Destroy() {
  for (auto& [codePage, entry] : m_entries) {
    if (entry.toWide != kNoConverter) iconv_close(entry.toWide);
    if (entry.fromWide != kNoConverter) iconv_close(entry.fromWide);
  }
  m_entries.clear();
}

const CIConvHandlesMap::SEntry* CIConvHandlesMap::Find(uint32_t codePage) const {
  auto it = m_entries.find(codePage);
  if (it == m_entries.end()) {
    const SCodePageName* known = nullptr;
    for (const SCodePageName& entry : s_CodePageNamesArray) {
      if (entry.codePage == codePage) known = &entry;
    }
    if (known == nullptr) return nullptr;
    SEntry opened{iconv_open(kWideEncoding, known->name), iconv_open(known->name, kWideEncoding), {}};
    if (opened.toWide == kNoConverter || opened.fromWide == kNoConverter) {
      if (opened.toWide != kNoConverter) iconv_close(opened.toWide);
      if (opened.fromWide != kNoConverter) iconv_close(opened.fromWide);
      opened.toWide = opened.fromWide = kNoConverter;
    } else {
      static_assert(sizeof opened.name == sizeof known->name);
      std::memcpy(opened.name, known->name, sizeof opened.name);
    }
    it = m_entries.emplace(codePage, opened).first;
  }
  return it->second.toWide != kNoConverter ? &it->second : nullptr;
}

CIConvHandlesMap* CIConvHandlesMap::Get() {
  CThreadGlobalData* data = CThreadGlobalData::Get();
  if (data == nullptr) {
    // Without per-thread data the thread still gets converters of its own.
    thread_local std::unique_ptr<CIConvHandlesMap> fallback;
    if (!fallback) {
      fallback = std::make_unique<CIConvHandlesMap>();
      fallback->Init();
    }
    return fallback.get();
  }
  CIConvHandlesMap* map = data->GetIconvHandles();
  if (map == nullptr) {
    CThreadGlobalData::SetIconvHandlesReleaser(ReleaseMap);
    map = new CIConvHandlesMap();
    map->Init();
    data->SetIconvHandles(map);
  }
  return map;
}

void DeleteIconvHandlesMap(CIConvHandlesMap* map) {
  delete map;
}

uint32_t GetLastError() {
  CThreadGlobalData* data = CThreadGlobalData::Get();
  return data != nullptr ? data->GetLastError() : 0;
}

void SetLastError(uint32_t error) {
  if (CThreadGlobalData* data = CThreadGlobalData::Get()) {
    data->SetLastError(error);
  }
}

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* text, int textLength,
                        char* out, int outSize, const char* defaultChar, int* usedDefaultChar) {
  TVO_CRASH_GUARD(guard, L"WideCharToMultiByte tx=%.*ls cp=%d", textLength, text, codePage);
  if (usedDefaultChar != nullptr) {
    *usedDefaultChar = 0;
  }
  if (text == nullptr || textLength < -1 || outSize < 0 || (outSize > 0 && out == nullptr)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  const CIConvHandlesMap::SEntry* entry = CIConvHandlesMap::Get()->Find(codePage);
  if (entry == nullptr) {
    SetLastError(kErrorNoUnicodeTranslation);
    if (out != nullptr && outSize != 0) {
      out[0] = '\0';
    }
    return 0;
  }
  const char* fallback = defaultChar != nullptr ? defaultChar : "?";
  const size_t fallbackLength = strlen(fallback);
  const size_t count = textLength == -1 ? wcslen(text) + 1 : static_cast<size_t>(textLength);
  guard.SetStage(1);

  // Farsi yeh becomes Arabic yeh so that Farsi text converts into the
  // Arabic code page. In JOHAB the backslash goes to the converter as the
  // won sign it writes as 0x5C, and a won sign of the text has no form.
  const wchar_t* input = text;
  PredictedArray<wchar_t, 1024> substituted(0);
  if (codePage == 1256 && wmemchr(text, 0x06CC, count) != nullptr) {
    wchar_t* copy = substituted.Reallocate(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
      copy[i] = text[i] == 0x06CC ? wchar_t(0x064A) : text[i];
    }
    input = copy;
  } else if (codePage == kJohabCodePage &&
             (wmemchr(text, L'\\', count) != nullptr || wmemchr(text, kWonSign, count) != nullptr)) {
    wchar_t* copy = substituted.Reallocate(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
      copy[i] = text[i] == L'\\' ? kWonSign : text[i] == kWonSign ? kNoForm : text[i];
    }
    input = copy;
  }
  const bool utf8 = IsUtf8CodePage(codePage);

  PredictedArray<char, 1024> measure(0);
  char* target = out;
  size_t targetSize = static_cast<size_t>(outSize);
  if (outSize == 0) {
    targetSize = count * 6;
    target = measure.Reallocate(static_cast<int>(targetSize));
  }

  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(input));
  size_t inLeft = count * sizeof(wchar_t);
  char* next = target;
  size_t outLeft = targetSize;
  guard.SetStage(2);
  // UTF-8 has no form for values above U+10FFFF.
  auto usable = [utf8](const char* from, size_t left) {
    return utf8 ? WideCharactersBeforeBeyondRange(reinterpret_cast<const wchar_t*>(from), left / sizeof(wchar_t)) *
                      sizeof(wchar_t)
                : left;
  };
  const uint32_t error = RunConverter(entry->fromWide, flags, in, inLeft, next, outLeft, usable, [&]() -> uint32_t {
    if (inLeft < sizeof(wchar_t)) {
      inLeft = 0;
      return 0;
    }
    if (usedDefaultChar != nullptr) {
      *usedDefaultChar = 1;
      if (outLeft < fallbackLength) {
        return kErrorNoUnicodeTranslation;
      }
      memcpy(next, fallback, fallbackLength);
      next += fallbackLength;
      outLeft -= fallbackLength;
    }
    in += sizeof(wchar_t);
    inLeft -= sizeof(wchar_t);
    return 0;
  });
  if (error != 0) {
    SetLastError(error);
    return 0;
  }
  return static_cast<int>(targetSize - outLeft);
}

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int textLength,
                        wchar_t* out, int outCharacters) {
  TVO_CRASH_GUARD(guard, L"MultiByteToWideChar CP=%d", codePage);
  if (text == nullptr || outCharacters < 0 || (outCharacters > 0 && out == nullptr)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  const bool nulTerminated = textLength < 0;
  const size_t count = nulTerminated ? strlen(text) + 1 : static_cast<size_t>(textLength);
  if (const SByteTable* table = FindByteTable(codePage)) {
    int produced = 0;
    if (ConvertThroughTable(*table, flags, text, count, out, outCharacters, produced)) {
      return nulTerminated && produced > 0 ? produced - 1 : produced;
    }
  }
  const CIConvHandlesMap::SEntry* entry = CIConvHandlesMap::Get()->Find(codePage);
  if (entry == nullptr) {
    SetLastError(kErrorNoUnicodeTranslation);
    if (out != nullptr && outCharacters != 0) {
      out[0] = L'\0';
    }
    return 0;
  }
  const bool hebrew = codePage == 1255;
  guard.SetStage(1);

  // Measuring, and the Hebrew path (decomposed afterwards), convert into
  // scratch space of one wide character per input byte.
  PredictedArray<wchar_t, 256> scratch(0);
  wchar_t* target = out;
  size_t targetCharacters = static_cast<size_t>(outCharacters);
  if (outCharacters == 0 || hebrew) {
    targetCharacters = count;
    target = scratch.Reallocate(static_cast<int>(count));
  }

  char* in = const_cast<char*>(text);
  size_t inLeft = count;
  char* next = reinterpret_cast<char*>(target);
  size_t outLeft = targetCharacters * sizeof(wchar_t);
  guard.SetStage(2);
  // Invalid bytes, and an incomplete sequence at the end, are dropped byte
  // by byte; so are UTF-8 forms above U+10FFFF, which the converter would
  // take.
  const bool utf8 = IsUtf8CodePage(codePage);
  auto usable = [utf8](const char* from, size_t left) {
    return utf8 ? Utf8BytesBeforeBeyondRange(from, left) : left;
  };
  const uint32_t error = RunConverter(entry->toWide, flags, in, inLeft, next, outLeft, usable, [&]() -> uint32_t {
    if (inLeft > 0) {
      ++in;
      --inLeft;
    }
    return 0;
  });
  if (error != 0) {
    SetLastError(error);
    return 0;
  }
  int produced = static_cast<int>(targetCharacters - outLeft / sizeof(wchar_t));
  if (codePage == kJohabCodePage) {
    std::replace(target, target + produced, kWonSign, L'\\');
  }
  if (hebrew) {
    guard.SetStage(3);
    produced = copyAndDecompose(target, produced, outCharacters == 0 ? nullptr : out, outCharacters);
    if (produced < 0) {
      SetLastError(kErrorInsufficientBuffer);
      return 0;
    }
  }
  return nulTerminated && produced > 0 ? produced - 1 : produced;
}

uint32_t CStoCP(uint32_t charset) {
  const auto id = static_cast<uint8_t>(charset & 0xFF);
  for (const SCharsetCodePage& entry : kCharsetTable) {
    if (entry.charset == id) {
      return entry.codePage;
    }
  }
  return 0;
}

uint32_t CPtoCS(uint32_t codePage) {
  for (const SCharsetCodePage& entry : kCharsetTable) {
    if (entry.codePage == codePage) {
      return entry.charset;
    }
  }
  return 0;
}

BSTR SysAllocStringLen(const wchar_t* text, uint32_t length) {
  const size_t bytes = (static_cast<size_t>(length) + 2) * sizeof(uint32_t);
  auto* block = static_cast<uint32_t*>(malloc(bytes));
  if (block == nullptr) {
    return nullptr;
  }
  block[0] = length;
  auto* characters = reinterpret_cast<wchar_t*>(block + 1);
  if (text != nullptr) {
    wmemcpy(characters, text, length);
  } else {
    wmemset(characters, L'\0', length);
  }
  characters[length] = L'\0';
  return characters;
}

void SysFreeString(BSTR text) {
  if (text != nullptr) {
    free(reinterpret_cast<uint32_t*>(text) - 1);
  }
}

uint32_t SysStringLen(BSTR text) {
  return text != nullptr ? reinterpret_cast<const uint32_t*>(text)[-1] : 0;
}

char* _strrev(char* text) {
  if (text != nullptr && *text != '\0') {
    for (char *a = text, *b = text + strlen(text) - 1; a < b; ++a, --b) {
      const char c = *a;
      *a = *b;
      *b = c;
    }
  }
  return text;
}

char* _strdup(const char* text) {
  return TVO::TypeManipulate<char>::Duplicate(text);
}

wchar_t* _wcsdup(const wchar_t* text) {
  return TVO::TypeManipulate<wchar_t>::Duplicate(text);
}

namespace {

// Wide text to a single-byte code page through its table when each
// character has its one byte there; false otherwise, out then unchanged.
bool NarrowThroughTable(const wchar_t* text, size_t length, uint32_t codePage, TVO::BaseString<char>& out) {
  const SByteTable* table = FindByteTable(codePage);
  if (table == nullptr) return false;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c >= 0x10000 || !table->hasByte->test(c)) return false;
  }
  out.resize(length);
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char>(table->bytes[static_cast<uint32_t>(text[i])]);
  }
  return true;
}

}  // namespace

bool WidenSingleByte(const char* text, size_t length, uint32_t codePage, TVO::BaseString<wchar_t>& out) {
  const SByteTable* table = FindByteTable(codePage);
  if (table == nullptr) return false;
  out.resize(length);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = table->characters[bytes[i]];
    if (c == kNoForm || table->combining[bytes[i]]) return false;
    out[i] = c;
  }
  return true;
}

bool DecodeWellFormedUtf8(const char* text, size_t length, TVO::BaseString<wchar_t>& out) {
  out.resize(length);
  wchar_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + length;
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<wchar_t>(c);
      ++p;
    } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && continuation(p[1])) {
      *o++ = static_cast<wchar_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && continuation(p[1]) && continuation(p[2]) &&
               (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0)) {
      *o++ = static_cast<wchar_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4 && end - p >= 4 && continuation(p[1]) && continuation(p[2]) &&
               continuation(p[3]) && (c != 0xF0 || p[1] >= 0x90) && (c != 0xF4 || p[1] < 0x90)) {
      *o++ = static_cast<wchar_t>(((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                  (p[3] & 0x3F));
      p += 4;
    } else {
      return false;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

int ConvertTextFormat(const char* text, uint32_t length, uint32_t codePage, TVO::BaseString<wchar_t>& out) {
  // Well-formed UTF-8 has one reading, the converter's too: it is decoded
  // here, and anything else (invalid bytes to drop, the strict first pass
  // of code page 0) goes to the converter as before.
  if (IsUtf8CodePage(codePage) && text != nullptr && length <= static_cast<uint32_t>(INT_MAX) &&
      DecodeWellFormedUtf8(text, length, out)) {
    SetLastError(0);
    return 0;
  }
  TVO_CRASH_GUARD(guard, L"APWSTR len=%d, cp=%d", length, codePage);
  // Cleared so that a lenient pass that dropped every byte does not report
  // what an earlier call left.
  SetLastError(0);
  if (text == nullptr || length == 0) {
    out.clear();
    return 0;
  }
  if (length > static_cast<uint32_t>(INT_MAX)) {
    out.clear();
    SetLastError(kErrorInvalidParameter);
    return static_cast<int>(kErrorInvalidParameter);
  }
  const int bytes = static_cast<int>(length);
  PredictedArray<wchar_t, 256> scratch(bytes);
  int produced = MultiByteToWideChar(codePage, codePage == kUtf8CodePage ? 0 : kErrInvalidChars, text,
                                     bytes, scratch.Get(), bytes);
  int result = 0;
  if (produced == 0) {
    result = static_cast<int>(GetLastError());
    if (result == static_cast<int>(kErrorNoUnicodeTranslation)) {
      guard.SetStage(1);
      produced = MultiByteToWideChar(codePage, 0, text, bytes, scratch.Get(), bytes);
    }
  }
  out.assign(scratch.Get(), static_cast<size_t>(produced));
  return result;
}

namespace {

// Text of Unicode scalar values has one UTF-8 form, the converter's too:
// it is encoded here without the converter. False (out untouched) for text
// with a surrogate or a value past U+10FFFF, which the converter handles.
bool EncodeScalarValuesAsUtf8(const wchar_t* text, uint32_t length, TVO::BaseString<char>& out) {
  // Most text of the result XML is ASCII: its run at the start is copied
  // in a tight loop, the rest encoded character by character.
  uint32_t ascii = 0;
  while (ascii < length && static_cast<uint32_t>(text[ascii]) < 0x80) {
    ++ascii;
  }
  size_t bytes = ascii;
  for (uint32_t i = ascii; i < length; ++i) {
    const uint32_t u = static_cast<uint32_t>(text[i]);
    if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
      return false;
    }
    bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
  }
  out.resize(bytes);
  char* o = out.data();
  for (uint32_t i = 0; i < ascii; ++i) {
    o[i] = static_cast<char>(text[i]);
  }
  o += ascii;
  for (uint32_t i = ascii; i < length; ++i) {
    const uint32_t u = static_cast<uint32_t>(text[i]);
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *o++ = static_cast<char>(0xC0 | (u >> 6));
      *o++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (u >> 12));
      *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (u >> 18));
      *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return true;
}

}  // namespace

int ConvertTextFormat(const wchar_t* text, uint32_t length, uint32_t codePage, TVO::BaseString<char>& out) {
  TVO_CRASH_GUARD(guard, L"APString src=\"%.*ls\", len=%d, cp=%d", static_cast<int>(length), text, length,
                  codePage);
  SetLastError(0);
  if (text == nullptr || length == 0) {
    out.clear();
    return 0;
  }
  // Four bytes per character: the longest UTF-8 form.
  if (length > static_cast<uint32_t>(INT_MAX / 4)) {
    SetLastError(kErrorInvalidParameter);
    return static_cast<int>(kErrorInvalidParameter);
  }
  if (codePage == kUtf8CodePage && EncodeScalarValuesAsUtf8(text, length, out)) {
    return 0;
  }
  if (NarrowThroughTable(text, length, codePage, out)) {
    return 0;
  }
  const int room = static_cast<int>(length) * 4;
  PredictedArray<char, 1024> scratch(room);
  int usedDefault = 0;
  const int produced = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), scratch.Get(), room, "?",
                                           codePage == kUtf8CodePage ? nullptr : &usedDefault);
  if (produced == 0) {
    const auto error = static_cast<int>(GetLastError());
    if (error == 0) {
      out.clear();  // every character was dropped: an empty result
    }
    return error;
  }
  out.assign(scratch.Get(), static_cast<size_t>(produced));
  return usedDefault != 0 ? kGeneralFailure : 0;
}

bool AllocatePWString(const char* text, uint32_t length, uint32_t codePage, TVO::BaseString<wchar_t>& out) {
  return ConvertTextFormat(text, length, codePage, out) == 0;
}

TVO::BaseString<wchar_t> WideFromUtf8(std::string_view utf8) {
  TVO::BaseString<wchar_t> out;
  ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), kUtf8CodePage, out);
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  TVO::BaseString<char> out;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), kUtf8CodePage, out);
  return out;
}

TVO::BaseString<wchar_t> WideFromBytes(std::string_view bytes) {
  TVO::BaseString<wchar_t> out;
  out.resize(bytes.size());
  std::transform(bytes.begin(), bytes.end(), out.begin(),
                 [](char byte) { return static_cast<wchar_t>(static_cast<unsigned char>(byte)); });
  return out;
}

std::string BytesFromWide(std::wstring_view wide) {
  std::string out;
  out.resize(wide.size());
  std::transform(wide.begin(), wide.end(), out.begin(), [](wchar_t c) {
    return static_cast<uint32_t>(c) <= 0xFF ? static_cast<char>(static_cast<unsigned char>(c)) : '?';
  });
  return out;
}

bool AllocatePWString(const TVO::BaseString<char>& text, uint32_t codePage, TVO::BaseString<wchar_t>& out) {
  return ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, out) == 0;
}

bool AllocatePString(const wchar_t* text, uint32_t length, uint32_t codePage, TVO::BaseString<char>& out) {
  return ConvertTextFormat(text, length, codePage, out) == 0;
}

bool AllocatePString(const TVO::BaseString<wchar_t>& text, uint32_t codePage, TVO::BaseString<char>& out) {
  return ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, out) == 0;
}

BSTR AllocateBSTR(const char* text, uint32_t length, uint32_t codePage, bool& ok) {
  TVO::BaseString<wchar_t> wide;
  ok = AllocatePWString(text, length, codePage, wide);
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

BSTR AllocateBSTR(const TVO::BaseString<wchar_t>& text) {
  return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}
