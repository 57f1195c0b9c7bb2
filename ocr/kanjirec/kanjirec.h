#pragma once

// The Japanese character recognizer, libkanjirec.so: reads one character
// image (kana, kanji of both JIS levels, Latin letters, digits, symbols)
// into up to ten candidates with the template classifier of the file "jocr"
// beside the library, and reads a horizontal or vertical line of character
// blocks along its cheapest segmentation.
//
// Codes below 256 are ASCII; a two-byte code holds the two Shift-JIS bytes
// with the lead byte in the low byte, so that it reads as the byte string in
// memory (0x4281 is 81 42, 。).
//
// Two things in the shared records mean here what the Japanese reader needs
// of them: RecogLineJAP's last argument and CharInfo's fourth word
// (wExtSet, the segmentation's alternate-form word) switch on the extended
// set, the second kanji level; RecogCharJAP's third argument (the "allowed"
// row of the shared entry type) is a phrase row whose characters are
// favoured.
//
// Every entry keeps its state in process-wide globals without locks: one
// thread calls the library.

#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <string>

namespace kanjirec {

// The class layout of the Japanese build.
inline constexpr int32_t kKanaStart = 3;
inline constexpr int32_t kLevel1Start = 147;
inline constexpr int32_t kLevel2Start = 3112;
inline constexpr int32_t kLevel2End = 6502;
inline constexpr int32_t kFullSymStart = 6502;
inline constexpr int32_t kEngStart = 6530;
inline constexpr int32_t kNumStart = 6582;
inline constexpr int32_t kHalfSymStart = 6592;
inline constexpr int32_t kClassEnd = 6627;
inline constexpr int32_t kTemplateCount = 10311;
inline constexpr int32_t kMemberSlots = 40601;
inline constexpr uint32_t kTemplateFileSize = 891468;
inline constexpr int32_t kLevel2Penalty = 250;
inline constexpr int32_t kPhraseRows = 4397;
inline constexpr int32_t kPhraseRowBytes = 72;
inline constexpr int32_t kBestCount = 15;
inline constexpr int32_t kMaxFavoured = 36;
inline constexpr uint16_t kReject = 9000;

// The result code of a Shift-JIS value written lead byte high (J(0x8142)
// is 。); the same swap turns a result code back.
constexpr uint16_t J(uint16_t sjis) { return static_cast<uint16_t>((sjis & 0xFF) << 8 | sjis >> 8); }

// The entries (exported under their C names by the library; tools and tests
// that link the recognizer in call these).
int16_t CodeToSeq(uint16_t code);
int16_t RecogChar(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow);
int16_t RecogSpecifyCharSet(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes);
int16_t DetectAngleVer(CharInfo* info, uint8_t* probe, int32_t k);
void RecogLine(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
               pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet);
// Unmaps both data files (the next recognition maps them again).
void FreeDatabase();

// The code of a class (0 for a class outside the layout) and the class of a
// code: the exported ChinaCodeToSeq for the kana and kanji, then the
// positions in the symbol, letter and digit maps; -1 for none.
uint16_t ClassCode(int32_t cls);
int32_t ClassOfCode(uint16_t code);

// The phrase row index of a code: (lead - 0x81) * 189 + (trail - 0x40) for
// lead bytes 0x81 to 0x98 and trail bytes 0x40 to 0xFC, else -1.
int32_t PhraseRowOfCode(uint16_t code);

// Code lists of the classifier (result codes, in list order).
struct SCodeList {
  const uint16_t* codes;
  int32_t count;
  bool Has(uint16_t code) const;
};
extern const SCodeList kHorChina, kHorThinChina, kVerChina, kTradFullSymbolHlist, kTradFullSymbolVlist,
    kHalfSymbolNlist, kHalfSymbolHlist, kHalfSymbolVlist, kHalfSymbolPHlist, kHalfSymbolPVlist, kHalfSymbolPlist,
    kEngVlist, kEngThinList;
extern const uint16_t kTradFullSymbolMap[28];
extern const uint16_t kHalfSymbolMap[35];

// One line on standard error when TVO_OCR_TRACE is set and not empty.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Checks the template file's codes against the class layout (for the file
// reader and the trainer's own check).
bool CheckTemplateFile(const uint8_t* data, size_t length, std::string* why);

}  // namespace kanjirec

#pragma GCC visibility push(default)
extern "C" {

int16_t ChinaCodeToSeq(uint16_t code);
int16_t RecogCharJAP(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow);
int16_t RecogSpecifyCharSetJAP(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes);
int16_t DetectAngleVerJAP(CharInfo* info, uint8_t* probe, int32_t k);
void RecogLineJAP(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
                  pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet);

}  // extern "C"
#pragma GCC visibility pop
