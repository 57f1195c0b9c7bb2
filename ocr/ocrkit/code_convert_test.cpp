// Recognized codes to Unicode by language, full-width forms, traditional
// and simplified Chinese, and their use in the result list.
#include "ocr/ocrkit/code_convert.h"
#include "ocr/ocrkit/entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace ocrkit {
namespace {

uint16_t Convert(uint16_t code, uint16_t language) {
  OpenUnicodeMap(language);
  const uint16_t u = TransCode2UniCode(code, language);
  CloseUnicodeMap();
  return u;
}

TEST(CodeConvert, CodesToUnicodeByLanguage) {
  struct SCase {
    uint16_t code, language, unicode;
  };
  const SCase cases[] = {
      {0x40A4, 100, 0x4E00}, {0x7FA4, 100, 0x25A1},  // Big5 trail byte outside both ranges
      {0x40A1, 104, 0x3000}, {0x4089, 101, 0xF3A0},  // outside the plane: user-defined segment
      {0x00A4, 100, 0x25A1}, {0x40FF, 100, 0x25A1},  // no trail byte; lead beyond the table
      {0xD0D6, 102, 0x4E2D}, {0xE3A2, 103, 0x20AC}, {0xA1F8, 102, 0x25A1},
      {0x5C, 106, 0x00A5},   {0x5C, 107, 0x00A5},   {0x5C, 110, 0x5C},  {0x5C, 100, 0x5C},
      {0xA082, 106, 0x3042}, {0x50B1, 106, 0xFF71}, {0x40A0, 106, 0xF8F0}, {0x4085, 107, 0x30FB},
      {0xA1B0, 108, 0xAC00}, {0xA1C9, 109, 0xE000}, {0xFEC9, 108, 0xE05D},
      {0xA2A1, 108, 0x3001}, {0xD2A1, 108, 0xFE35}, {0xD3A1, 109, 0xFE36}, {0xACA3, 108, 0xFF0C},
      {0xB0A3, 108, 0xFF10}, {0xA0A1, 108, 0x25A1},  // symbol rows through the code page; a trail outside them
      {0xF0, 122, 0x0440},   {0xFF, 122, 0x044F},   {0xA8, 122, 0x0401}, {0xB8, 122, 0x0451}, {0xB9, 122, 0x2116},
      {0xDD, 121, 0x0130},   {0x80, 121, 0x20AC},   {0x8A, 123, 0x0160}, {0x81, 125, 0x81},  // undefined: stays
      {0xC1, 130, 0x0391},   {0xD2, 130, 0xD2},     {0xA1, 130, 0x0385}, {0xAA, 130, 0xAA},
      {0xE9, 110, 0xE9},     {0x1234, 115, 0x1234}, {0xA9, 100, 0xA9},   {0xAE, 108, 0xAE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Convert(c.code, c.language), c.unicode) << std::hex << c.code << " under " << std::dec << c.language;
  for (uint16_t language = 100; language <= 130; ++language) EXPECT_EQ(Convert(0x99, language), 0x2122) << language;
}

// A code is only read through the table of its language, and only while one is open.
TEST(CodeConvert, NoOpenTableOrAnotherLanguagesTableGivesTheSquare) {
  CloseUnicodeMap();
  EXPECT_EQ(TransCode2UniCode(0x40A4, 100), 0x25A1);
  OpenUnicodeMap(102);
  EXPECT_EQ(TransCode2UniCode(0x40A4, 100), 0x25A1);
  OpenUnicodeMap(115);  // leaves the open table
  EXPECT_EQ(TransCode2UniCode(0xD0D6, 102), 0x4E2D);
  CloseUnicodeMap();
}

// No code that is not 0 ever comes out as U+0000, in any language.
TEST(CodeConvert, NeverGivesZero) {
  for (uint16_t language = 100; language <= 130; ++language) {
    OpenUnicodeMap(language);
    for (uint32_t code = 1; code <= 0xFFFF; ++code)
      ASSERT_NE(TransCode2UniCode(static_cast<uint16_t>(code), language), 0) << std::hex << code << " " << language;
    CloseUnicodeMap();
  }
}

// The one-load answers, code by code and a buffer at a time, are the row
// tables' answers for every code and language, with another language's
// table open, the language's own, or none after its own was closed.
TEST(CodeConvert, OneLoadFormsMatchTheRowTables) {
  std::vector<uint16_t> all(0x10000);
  for (uint32_t code = 0; code <= 0xFFFF; ++code) all[code] = static_cast<uint16_t>(code);
  std::vector<uint16_t> languages = {0, 1, 99, 131, 200, 0xFFFF};
  for (uint16_t language = 100; language <= 130; ++language) languages.push_back(language);
  for (uint16_t language : languages) {
    const uint16_t another = language == 102 || language == 103 ? 108 : 102;
    for (uint16_t opened : {another, language, uint16_t{0}}) {
      if (opened) OpenUnicodeMap(opened);
      else CloseUnicodeMap();
      std::vector<uint16_t> buffer = all;
      TransCodes2UniCode(buffer.data(), static_cast<int32_t>(buffer.size()), language);
      for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const uint16_t want = TransCode2UniCodeByRows(static_cast<uint16_t>(code), language);
        ASSERT_EQ(TransCode2UniCode(static_cast<uint16_t>(code), language), want)
            << std::hex << code << std::dec << " under " << language << " with " << opened << " open";
        ASSERT_EQ(buffer[code], want) << std::hex << code << std::dec << " under " << language << " with " << opened
                                      << " open, in a buffer";
      }
    }
  }
  CloseUnicodeMap();
  uint16_t untouched[2] = {0x40A4, 0x40A4};
  OpenUnicodeMap(100);
  TransCodes2UniCode(untouched, 1, 100);
  TransCodes2UniCode(untouched + 1, 0, 100);
  TransCodes2UniCode(untouched + 1, -3, 100);
  TransCodes2UniCode(nullptr, 4, 100);
  CloseUnicodeMap();
  EXPECT_EQ(untouched[0], 0x4E00);
  EXPECT_EQ(untouched[1], 0x40A4);
}

TEST(CodeConvert, WideningAndBack) {
  struct SCase {
    uint16_t half;
    int32_t type;
    uint16_t stored;  // byte-swapped full-width form, or the code itself
  };
  const SCase cases[] = {{'a', 0, 0xE9A2}, {'.', 0, '.'},     {'z', 0, 0x43A3}, {'0', 1, 0xB0A3}, {'$', 1, 0xE7A1},
                         {'A', 2, 0x6082}, {'}', 2, 0x7081}, {'"', 3, 0xA2A3}, {' ', 3, ' '},    {'_', 1, '_'},
                         {'9', 7, 0xB9A3}, {'!', 7, '!'}};  // an unknown type: letters as GB, symbols kept
  for (const auto& c : cases) {
    uint16_t code = c.half;
    TransferHalf2Full(&code, 1, c.type);
    EXPECT_EQ(code, c.stored) << char(c.half) << " type " << c.type;
    if (c.type > 3) continue;
    TransferFull2Half(&code, 1, c.type);
    EXPECT_EQ(code, c.half) << char(c.half) << " type " << c.type;
  }
  uint16_t already = 0x40A4;  // a double-byte code is not widened
  TransferHalf2Full(&already, 1, 0);
  EXPECT_EQ(already, 0x40A4);
  // Widened under type 3 and then converted, a digit reads as the full-width digit.
  uint16_t digit = '0';
  TransferHalf2Full(&digit, 1, 3);
  EXPECT_EQ(Convert(digit, 108), 0xFF10);
}

TEST(CodeConvert, TraditionalAndSimplified) {
  uint16_t codes[] = {0x8AAA, 0x8BF4, 0x4E00, 0x41, 0x9FA6};
  g_Ts.TransferTS(codes, 1, 5);
  EXPECT_EQ(codes[0], 0x8BF4);
  EXPECT_EQ(codes[1], 0x8BF4);
  EXPECT_EQ(codes[2], 0x4E00);
  EXPECT_EQ(codes[3], 0x41);
  EXPECT_EQ(codes[4], 0x9FA6);
  g_Ts.TransferTS(codes, 0, 1);
  EXPECT_EQ(codes[0], 0x8AAA);
}

// The result list converts by recognition language, widens on request and
// converts traditional and simplified as the output language asks.
TEST(CodeConvert, ResultListCodes) {
  struct SCase {
    uint32_t language, output;
    uint8_t keepHalf;
    uint16_t code, chosen;
  };
  const SCase cases[] = {
      {101, 102, 1, 0xA1BB, 0x8BF4},  // Big5 0xBBA1 is U+8AAA; simplified for the GB output
      {101, 101, 1, 0xA1BB, 0x8AAA},  {102, 100, 1, 0xB5CB, 0x8AAA},  // GB 0xCBB5 U+8BF4; traditional
      {102, 102, 1, 0xB5CB, 0x8BF4},  {100, 100, 0, 'a', 0xFF41},     {100, 100, 1, 'a', 'a'},
      {108, 108, 0, '5', 0xFF15},     {110, 102, 0, 'a', 'a'},        {122, 122, 1, 0xA8, 0x0401},
  };
  for (const auto& c : cases) {
    NAMECARD::_BLOCK2 block{2, 9, 30, 5, 1, 2, {c.code, 0x41}, {}, {}};
    SEGMENTATION::_LXRESULT lx{16, 0, 0, 0, 1, &block};
    LMLX_INPUTINFO request{255, 1005, c.language, c.output, 1032, 1030, nullptr};
    COCRCharList list(10);
    ASSERT_TRUE(SetNewLumentaContent(lx, &list, 100, 40, c.keepHalf, 255, 0, SEGMENTATION::_SETTINGS{}, &request));
    ASSERT_EQ(list.GetCount(), 1);
    const COCRChar* ch = list.GetHead()->data;
    EXPECT_EQ(ch->wCode, c.chosen) << c.language << " " << c.output << " " << std::hex << c.code;
    EXPECT_EQ(ch->wCodes[0], c.chosen);
    EXPECT_EQ(ch->wCodes[1], c.keepHalf || c.language > 109 ? 0x41 : 0xFF21);
    EXPECT_EQ(DictPtrb2, nullptr);
    ClearObject(&list);
  }
}

}  // namespace
}  // namespace ocrkit
