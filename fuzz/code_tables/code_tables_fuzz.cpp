// Two halves, on the same bytes.
//
// Codes: every four bytes are a language pick, a code (low byte first) and
// flags that open, close or keep the double-byte table before the lookup.
// The answer is the row tables' answer, whatever was opened or closed
// before. No code but 0 may give U+0000, no lookup makes a lone surrogate (a code
// the language has no table for passes as it is), ASCII stays itself
// (but for the yen sign of the Japanese languages), and every code that
// widening changes narrows back to itself and has a Unicode form in the
// language of its type. The traditional and simplified forms are never 0.
//
// Converters: the bytes after the first go through the four GB2312 and
// Big5 converters as code-page text and as UTF-16. A buffer one byte short
// is refused untouched, nothing is written past the bytes each call
// produces, and every mapped character converts back to the same code.
#include "ocr/ocrkit/code_convert.h"
#include "scanner/codeconv/code_conv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr uint16_t kLanguages[] = {0,   99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                                   115, 120, 121, 122, 123, 126, 129, 130, 131, 200, 0xFFFF};
// A language of each full-width type.
constexpr uint16_t kTypeLanguage[4] = {101, 102, 106, 108};
constexpr uint8_t kGuard = 0xA5;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Surrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

void Codes(const uint8_t* data, size_t size) {
  std::vector<uint16_t> codes;
  for (size_t i = 0; i + 3 < size; i += 4) {
    const uint16_t language = kLanguages[data[i] % std::size(kLanguages)];
    const uint16_t code = static_cast<uint16_t>(data[i + 1] | data[i + 2] << 8);
    const uint8_t flags = data[i + 3];
    if (flags & 1) ocrkit::OpenUnicodeMap(language);
    else if (flags & 2) ocrkit::CloseUnicodeMap();
    else if (flags & 4) ocrkit::OpenUnicodeMap(kLanguages[flags % std::size(kLanguages)]);
    const uint16_t u = ocrkit::TransCode2UniCode(code, language);
    Check(u == ocrkit::TransCode2UniCodeByRows(code, language));
    Check(code == 0 || (u != 0 && (u == code || !Surrogate(u))));
    if (code < 0x80 && code != 0x5C) Check(u == code);
    for (uint16_t (*look)(uint16_t) : {ocrkit::big2uni, ocrkit::gb2uni, ocrkit::jp2uni, ocrkit::ks2uni}) {
      const uint16_t v = look(code);
      Check(v != 0 && !Surrogate(v));
    }
    codes.push_back(code);
  }
  if (codes.empty()) return;

  // Types outside 0-3 widen letters and digits but cannot narrow them.
  const int32_t type = static_cast<int32_t>(data[0] % 6) - 1;
  std::vector<uint16_t> wide = codes;
  ocrkit::TransferHalf2Full(wide.data(), static_cast<int32_t>(wide.size()), type);
  for (size_t i = 0; i < codes.size(); ++i) {
    if (wide[i] == codes[i]) continue;
    Check(codes[i] < 0x100 && wide[i] >= 0x100);
    if (type < 0 || type > 3) continue;
    uint16_t back = wide[i];
    ocrkit::TransferFull2Half(&back, 1, type);
    Check(back == codes[i]);
    const uint16_t language = kTypeLanguage[type];
    ocrkit::OpenUnicodeMap(language);
    const uint16_t u = ocrkit::TransCode2UniCode(wide[i], language);
    Check(u != 0 && u != 0x25A1 && !Surrogate(u));
  }
  std::vector<uint16_t> narrow = codes;
  ocrkit::TransferFull2Half(narrow.data(), static_cast<int32_t>(narrow.size()), type);
  for (size_t i = 0; i < codes.size(); ++i) Check(narrow[i] == codes[i] || (codes[i] >= 0x100 && narrow[i] < 0x80));

  for (int32_t direction : {0, 1}) {
    std::vector<uint16_t> ts = codes;
    ocrkit::g_Ts.TransferTS(ts.data(), direction, static_cast<int32_t>(ts.size()));
    for (size_t i = 0; i < codes.size(); ++i) Check((ts[i] != 0 && !Surrogate(ts[i])) || ts[i] == codes[i]);
  }
  ocrkit::CloseUnicodeMap();
}

uint16_t Unit(const uint8_t* p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

using Converter = bool (*)(const uint8_t*, size_t, uint8_t*, size_t);

// Runs a converter into a guarded buffer of exactly the input's size, and
// into one a byte short; returns the output, or nothing when refused.
bool Convert(Converter convert, const uint8_t* in, size_t len, std::vector<uint8_t>* out) {
  if (len > 0) {
    std::vector<uint8_t> small(len + 2, kGuard);
    Check(!convert(in, len, small.data(), len - 1));
    for (uint8_t b : small) Check(b == kGuard);
  }
  out->assign(len + 2, kGuard);
  const bool ok = convert(in, len, out->data(), len);
  Check(ok == (len % 2 == 0));
  if (!ok)
    for (uint8_t b : *out) Check(b == kGuard);
  return ok;
}

// UTF-16 to code-page bytes and back: the output holds the mapped units, in
// order, and nothing past them; those convert back to the same units.
void FromUnicode(Converter toPage, Converter fromPage, bool (*find)(uint16_t, uint16_t*), const uint8_t* in,
                 size_t len) {
  std::vector<uint8_t> out;
  if (!Convert(toPage, in, len, &out)) return;
  std::vector<uint16_t> mapped;
  size_t at = 0;
  for (size_t i = 0; i + 1 < len; i += 2) {
    const uint16_t u = Unit(in + i);
    uint16_t code;
    if (!find(u, &code)) continue;
    Check(out[at] == (code >> 8) && out[at + 1] == (code & 0xFF));
    at += 2;
    mapped.push_back(u);
  }
  for (size_t i = at; i < out.size(); ++i) Check(out[i] == kGuard);
  std::vector<uint8_t> back;
  Check(Convert(fromPage, out.data(), at, &back));
  for (size_t i = 0; i < mapped.size(); ++i) Check(Unit(back.data() + 2 * i) == mapped[i]);
}

void Converters(const uint8_t* in, size_t len) {
  FromUnicode(codeconv::TranStrUni2GB, codeconv::TranStrGB2Uni, codeconv::GetGBcode, in, len);
  FromUnicode(codeconv::TranStrUni2Big5, codeconv::TranStrBig52Uni, codeconv::GetBig5Code, in, len);

  // Code-page bytes to UTF-16: every unit an ideograph of the page maps back
  // to the code it came from (GB in either the EUC or the row-and-column form).
  std::vector<uint8_t> out;
  if (Convert(codeconv::TranStrGB2Uni, in, len, &out)) {
    for (size_t i = 0; i < len; i += 2) {
      const uint16_t code = static_cast<uint16_t>(in[i] << 8 | in[i + 1]);
      uint16_t gb;
      if (codeconv::GetGBcode(Unit(out.data() + i), &gb)) Check((gb & 0x7F7F) == (code & 0x7F7F));
    }
    Check(out[len] == kGuard && out[len + 1] == kGuard);
  }
  if (Convert(codeconv::TranStrBig52Uni, in, len, &out)) {
    for (size_t i = 0; i < len; i += 2) {
      const uint16_t code = static_cast<uint16_t>(in[i] << 8 | in[i + 1]);
      const uint16_t u = Unit(out.data() + i);
      uint16_t big5;
      if (u) Check(codeconv::GetBig5Code(u, &big5) && big5 == code);
      else Check(!codeconv::GetBig5Unicode(code, &big5));
    }
    Check(out[len] == kGuard && out[len + 1] == kGuard);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  Codes(data, size);
  Converters(data + 1, size - 1);
  return 0;
}
