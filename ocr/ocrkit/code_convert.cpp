// Recognized codes to Unicode, full-width forms, traditional and simplified
// Chinese.

#include "ocr/ocrkit/code_convert.h"
#include "ocr/codetables/code_tables.h"

#include <atomic>
#include <iterator>
#include <mutex>

namespace ocrkit {

const uint16_t* DictPtrb2 = nullptr;
SReadyCodes g_readyCodes{};
TSDataBase g_Ts;

namespace {

constexpr uint16_t kWhiteSquare = 0x25A1;

// A double-byte table: lead bytes first..last, trail bytes in up to two
// ranges, row length the number of trails.
struct STableShape {
  const uint16_t* table;
  uint8_t firstLead, lastLead;
  uint8_t trail1First, trail1Last;  // the second range, when there is one, follows the first
  uint8_t trail2First, trail2Last;
};

constexpr STableShape kBig5{Tab_b5Ptr, 0x89, 0xFE, 0x40, 0x7E, 0xA1, 0xFE};
constexpr STableShape kGb{Tab_gbPtr, 0xA1, 0xF7, 0xA1, 0xFE, 0, 0};
constexpr STableShape kJapanese{Tab_japPtr, 0x81, 0xEA, 0x40, 0xFC, 0, 0};
constexpr STableShape kKorean{Tab_kscPtr, 0xB0, 0xFD, 0xA1, 0xFE, 0, 0};
constexpr STableShape kKoreanSymbols{Tab_kscSymPtr, 0xA1, 0xAF, 0xA1, 0xFE, 0, 0};

// A table's flat index: where each lead byte's row starts and which column
// each trail byte takes, -1 outside the table, so that a lookup is two
// small loads and one from the table.
struct SFlatIndex {
  const uint16_t* table;
  int32_t row[256];
  int16_t column[256];
};

constexpr SFlatIndex MakeIndex(const STableShape& s) {
  SFlatIndex x{s.table, {}, {}};
  const int range1 = s.trail1Last - s.trail1First + 1;
  const int range2 = s.trail2First ? s.trail2Last - s.trail2First + 1 : 0;
  for (int b = 0; b < 256; ++b) {
    x.row[b] = b >= s.firstLead && b <= s.lastLead ? (b - s.firstLead) * (range1 + range2) : -1;
    if (b >= s.trail1First && b <= s.trail1Last) x.column[b] = static_cast<int16_t>(b - s.trail1First);
    else if (range2 && b >= s.trail2First && b <= s.trail2Last)
      x.column[b] = static_cast<int16_t>(range1 + b - s.trail2First);
    else x.column[b] = -1;
  }
  return x;
}

constexpr SFlatIndex kBig5Index = MakeIndex(kBig5);
constexpr SFlatIndex kGbIndex = MakeIndex(kGb);
constexpr SFlatIndex kJapaneseIndex = MakeIndex(kJapanese);
constexpr SFlatIndex kKoreanIndex = MakeIndex(kKorean);
constexpr SFlatIndex kKoreanSymbolsIndex = MakeIndex(kKoreanSymbols);

// The entry for a code (lead byte low), or 0 when the code lies outside the table.
inline uint16_t Look(const SFlatIndex& x, uint16_t code) {
  const int32_t row = x.row[code & 0xFF];
  const int16_t column = x.column[code >> 8];
  return row < 0 || column < 0 ? 0 : x.table[row + column];
}

uint16_t OrSquare(uint16_t v) { return v ? v : kWhiteSquare; }

// The code page a language's codes are read in.
enum EPage : uint8_t {
  kBig5Page, kGbPage, kJapanesePage, kKoreanPage,  // double-byte, each with its row table
  kTurkishPage, kRussianPage, kCentralPage, kGreekPage, kOtherPage,
  kPageCount
};
constexpr uint8_t kDoubleBytePages = 4;

constexpr EPage PageOfLanguage(uint16_t language) {
  switch (language) {
    case 100: case 101: case 104: case 105: return kBig5Page;
    case 102: case 103: return kGbPage;
    case 106: case 107: return kJapanesePage;
    case 108: case 109: return kKoreanPage;
    case 121: return kTurkishPage;
    case 122: return kRussianPage;
    case 123: case 124: case 125: case 126: case 127: case 128: case 129: return kCentralPage;
    case 130: return kGreekPage;
    default: return kOtherPage;
  }
}

constexpr uint16_t kFirstPagedLanguage = 100, kLastPagedLanguage = 130;
struct SLanguagePages {
  EPage page[kLastPagedLanguage - kFirstPagedLanguage + 1];
};
constexpr SLanguagePages kLanguagePages = [] {
  SLanguagePages t{};
  for (uint16_t l = kFirstPagedLanguage; l <= kLastPagedLanguage; ++l) t.page[l - kFirstPagedLanguage] = PageOfLanguage(l);
  return t;
}();

// PageOfLanguage as one load, for the conversions' hot path.
inline EPage LanguagePage(uint16_t language) {
  const unsigned at = static_cast<unsigned>(language) - kFirstPagedLanguage;
  return at < std::size(kLanguagePages.page) ? kLanguagePages.page[at] : kOtherPage;
}

constexpr const SFlatIndex* kPageRows[kPageCount] = {&kBig5Index, &kGbIndex, &kJapaneseIndex, &kKoreanIndex};
// A language that reads each page, to work out its direct table with.
constexpr uint16_t kPageLanguage[kPageCount] = {100, 102, 106, 108, 121, 122, 123, 130, 0};

const SFlatIndex* IndexOf(uint16_t language) { return kPageRows[PageOfLanguage(language)]; }

// KS X 1001 symbols outside the Hangul and Hanja rows; the vertical
// parentheses are this system's own forms.
uint16_t KoreanSymbol(uint16_t code) {
  struct SPair {
    uint16_t code, unicode;
  };
  static constexpr SPair kList[] = {{0xA2A1, 0x3001}, {0xA3A1, 0x3002}, {0xAEA1, 0x2018}, {0xAFA1, 0x2019},
                                    {0xB0A1, 0x201C}, {0xB1A1, 0x201D}, {0xD2A1, 0xFE35}, {0xD3A1, 0xFE36},
                                    {0xDBA1, 0x25CB}, {0xACA3, 0xFF0C}};
  for (const auto& p : kList)
    if (p.code == code) return p.unicode;
  return OrSquare(Look(kKoreanSymbolsIndex, code));
}

// The full-width digits, capitals, small letters a-v and w-z of each type (lead byte high).
struct SFullForms {
  uint16_t digit, upper, lowerAV, lowerWZ;
};
constexpr SFullForms kForms[4] = {{0xA2AF, 0xA2CF, 0xA2E9, 0xA340},
                                  {0xA3B0, 0xA3C1, 0xA3E1, 0xA3F7},
                                  {0x824F, 0x8260, 0x8281, 0x8297},
                                  {0xA3B0, 0xA3C1, 0xA3E1, 0xA3F7}};

constexpr uint16_t symbol_code[] = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x3A,
                                    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x5B, 0x5D, 0x5E, 0x60, 0x7B, 0x7D, 0};
constexpr uint16_t B5_sym_map_full[] = {0xA149, 0xA1AA, 0xA1AD, 0xA243, 0xA248, 0xA1AE, 0xA1AB, 0xA15D, 0xA15E,
                                        0xA1AF, 0xA1CF, 0xA141, 0xA156, 0xA152, 0xA151, 0xA1D5, 0xA1D7, 0xA1D6,
                                        0xA148, 0xA249, 0xA1A3, 0xA1A4, 0xA173, 0xA1AC, 0xA1A1, 0xA1A2, 0};
constexpr uint16_t GB_sym_map_full[] = {0xA3A1, 0xA1A8, 0xA3A3, 0xA1E7, 0xA3A5, 0xA3A6, 0xA3A7, 0xA3A8, 0xA3A9,
                                        0xA3AA, 0xA3AB, 0xA3AC, 0xA3AD, 0xA3BA, 0xA3BB, 0xA3BC, 0xA3BD, 0xA3BE,
                                        0xA3BF, 0xA3C0, 0xA3DB, 0xA3DD, 0xA3DE, 0xA3E0, 0xA3FB, 0xA3FD, 0};
constexpr uint16_t JAP_sym_map_full[] = {0x8149, 0x818D, 0x8194, 0x8190, 0x8193, 0x8195, 0x814C, 0x8169, 0x816A,
                                         0x8196, 0x817B, 0x8143, 0x815D, 0x8146, 0x8147, 0x8171, 0x8181, 0x8172,
                                         0x8148, 0x8197, 0x816B, 0x816C, 0x814F, 0x814D, 0x816F, 0x8170, 0};
constexpr uint16_t KSC_sym_map_full[] = {0xA3A1, 0xA3A2, 0xA3A3, 0xA3A4, 0xA3A5, 0xA3A6, 0xA3A7, 0xA3A8, 0xA3A9,
                                         0xA3AA, 0xA3AB, 0xA3AC, 0xA3AD, 0xA3BA, 0xA3BB, 0xA3BC, 0xA3BD, 0xA3BE,
                                         0xA3BF, 0xA3C0, 0xA3DB, 0xA3DD, 0xA3DE, 0xA3E0, 0xA3FB, 0xA3FD, 0};
constexpr const uint16_t* kSymbolMaps[4] = {B5_sym_map_full, GB_sym_map_full, JAP_sym_map_full, KSC_sym_map_full};
static_assert(std::size(symbol_code) == std::size(B5_sym_map_full) &&
              std::size(symbol_code) == std::size(GB_sym_map_full) &&
              std::size(symbol_code) == std::size(JAP_sym_map_full) &&
              std::size(symbol_code) == std::size(KSC_sym_map_full));

// One code through the row tables; tableOpen: the language's double-byte
// table is the open one.
uint16_t ByRows(uint16_t code, uint16_t language, bool tableOpen) {
  if (code < 0x80) return code == 0x5C && (language == 106 || language == 107) ? 0x00A5 : code;
  if (code == 0x99) return 0x2122;
  if (code == 0xA9 || code == 0xAE) return code;
  if (const SFlatIndex* x = IndexOf(language)) {
    if (!tableOpen) return kWhiteSquare;
    const uint16_t v = Look(*x, code);
    if (v) return v;
    return x == &kKoreanIndex ? KoreanSymbol(code) : kWhiteSquare;
  }
  const uint16_t* table = nullptr;
  if (language == 121) table = TKY2UNI;
  else if (language == 122) table = RUS2UNI;
  else if (language >= 123 && language <= 129) table = EST2UNI;
  else if (language == 130) table = GR2UNI;
  if (!table || code > 0xFF) return code;
  const uint16_t v = table[code - 0x80];
  return v ? v : code;  // 0: the code page leaves the position undefined
}

// Every answer of a page for the whole range of codes it can give (all
// 16-bit codes for the double-byte pages, the single bytes otherwise; codes
// above stay), worked out once from the row tables, with the page's table
// open, so that a conversion is one load a code.
constexpr uint32_t kAllCodes = 0x10000, kSingleBytes = 0x100;
uint16_t g_directAllCodes[kDoubleBytePages][kAllCodes];
uint16_t g_directSingleBytes[kPageCount - kDoubleBytePages][kSingleBytes];
std::atomic<const uint16_t*> g_directReady[kPageCount];
std::once_flag g_directOnce[kPageCount];

[[gnu::noinline]] const uint16_t* BuildDirect(EPage page) {
  std::call_once(g_directOnce[page], [page] {
    const bool all = page < kDoubleBytePages;
    uint16_t* t = all ? g_directAllCodes[page] : g_directSingleBytes[page - kDoubleBytePages];
    for (uint32_t c = 0; c < (all ? kAllCodes : kSingleBytes); ++c)
      t[c] = ByRows(static_cast<uint16_t>(c), kPageLanguage[page], true);
    g_directReady[page].store(t, std::memory_order_release);
  });
  return g_directReady[page].load(std::memory_order_acquire);
}

inline const uint16_t* DirectOf(EPage page) {
  const uint16_t* t = g_directReady[page].load(std::memory_order_acquire);
  return t ? t : BuildDirect(page);
}

uint16_t Swap(uint16_t code) { return static_cast<uint16_t>(code << 8 | code >> 8); }

}  // namespace

void MakeCodesReady(uint16_t language) {
  const EPage page = LanguagePage(language);
  const SFlatIndex* rows = kPageRows[page];
  g_readyCodes = {DirectOf(page), rows ? rows->table : nullptr, rows ? kAllCodes : kSingleBytes, language};
}

uint16_t big2uni(uint16_t code) { return OrSquare(Look(kBig5Index, code)); }
uint16_t gb2uni(uint16_t code) { return OrSquare(Look(kGbIndex, code)); }
uint16_t jp2uni(uint16_t code) { return OrSquare(Look(kJapaneseIndex, code)); }
uint16_t ks2uni(uint16_t code) {
  const uint16_t v = Look(kKoreanIndex, code);
  return v ? v : KoreanSymbol(code);
}

// The table of a double-byte language must be the open one: another table's
// layout would read the wrong entries.
uint16_t TransCode2UniCodeByRows(uint16_t code, uint16_t language) {
  const SFlatIndex* x = IndexOf(language);
  return ByRows(code, language, x && DictPtrb2 == x->table);
}

void TransCodes2UniCodeAnyTable(uint16_t* codes, int32_t n, uint16_t language) {
  if (!codes || n <= 0) return;
  const EPage page = LanguagePage(language);
  const SFlatIndex* rows = kPageRows[page];
  if (rows && DictPtrb2 != rows->table) {
    for (int32_t i = 0; i < n; ++i) codes[i] = ByRows(codes[i], language, false);
    return;
  }
  const uint16_t* direct = DirectOf(page);
  if (rows) {
    for (int32_t i = 0; i < n; ++i) codes[i] = direct[codes[i]];
  } else {
    for (int32_t i = 0; i < n; ++i) codes[i] = codes[i] < kSingleBytes ? direct[codes[i]] : codes[i];
  }
}

uint16_t transfer_symbol(uint16_t code, int32_t type) {
  if (type < 0 || type > 3) return code;
  const int32_t at = find_symbol_code(code, symbol_code);
  return at < 0 ? code : kSymbolMaps[type][at];
}

uint16_t transfer_code(uint16_t code, int32_t type) {
  const SFullForms& f = kForms[type >= 0 && type <= 3 ? type : 1];
  if (code >= '0' && code <= '9') return static_cast<uint16_t>(f.digit + code - '0');
  if (code >= 'A' && code <= 'Z') return static_cast<uint16_t>(f.upper + code - 'A');
  if (code >= 'a' && code <= 'v') return static_cast<uint16_t>(f.lowerAV + code - 'a');
  if (code >= 'w' && code <= 'z') return static_cast<uint16_t>(f.lowerWZ + code - 'w');
  return transfer_symbol(code, type);
}

uint16_t transfer_code2Half(uint16_t code, int32_t type) {
  if (type < 0 || type > 3) return code;
  const SFullForms& f = kForms[type];
  if (code >= f.digit && code < f.digit + 10) return static_cast<uint16_t>('0' + code - f.digit);
  if (code >= f.upper && code < f.upper + 26) return static_cast<uint16_t>('A' + code - f.upper);
  if (code >= f.lowerAV && code < f.lowerAV + 22) return static_cast<uint16_t>('a' + code - f.lowerAV);
  if (code >= f.lowerWZ && code < f.lowerWZ + 4) return static_cast<uint16_t>('w' + code - f.lowerWZ);
  const int32_t at = find_symbol_code(code, kSymbolMaps[type]);
  return at < 0 ? code : symbol_code[at];
}

int32_t find_symbol_code(uint16_t code, const uint16_t* list) {
  for (int32_t i = 0; list && list[i]; ++i)
    if (list[i] == code) return i;
  return -1;
}

int32_t TransferHalf2Full(uint16_t* codes, int32_t n, int32_t type) {
  for (int32_t i = 0; codes && i < n; ++i) {
    if (codes[i] >> 8) continue;
    const uint16_t full = transfer_code(codes[i], type);
    if (full != codes[i]) codes[i] = Swap(full);
  }
  return 1;
}

int32_t TransferFull2Half(uint16_t* codes, int32_t n, int32_t type) {
  for (int32_t i = 0; codes && i < n; ++i) {
    if (!(codes[i] >> 8)) continue;
    const uint16_t full = Swap(codes[i]);
    const uint16_t half = transfer_code2Half(full, type);
    if (half != full) codes[i] = half;
  }
  return 1;
}

int32_t TSDataBase::TransferTS(uint16_t* codes, int32_t direction, int32_t n) const {
  for (int32_t i = 0; codes && i < n; ++i)
    if (codes[i] >= 0x4E00 && codes[i] <= 0x9FA5)
      codes[i] = (direction == 0 ? BIGUNI : GBUNI)[codes[i] - 0x4E00];
  return 1;
}

int32_t FullWidthType(uint16_t language) {
  switch (language) {
    case 100: case 101: case 104: case 105: return 0;
    case 102: case 103: return 1;
    case 106: case 107: return 2;
    case 108: case 109: return 3;
    default: return -1;
  }
}

}  // namespace ocrkit
