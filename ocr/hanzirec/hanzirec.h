#pragma once

// The Chinese character recognizer, libhanzirec.so: reads one character
// image (hanzi of both levels, the additional classes, Latin letters,
// digits, symbols) into up to ten candidates with the template classifier of
// "cocr_sim" (simplified, GB 2312 codes) or "cocr_trad" (traditional, Big5
// codes) beside the library.
//
// Codes below 256 are ASCII; a two-byte code holds the two GB or Big5 bytes
// with the lead byte in the low byte (0xBBD2 is GB D2 BB, 一).
//
// What the shared character record means here: wSubset is the data-set
// word (16 the traditional templates, anything else the simplified ones),
// wExtSet allows the second hanzi level, wHanja the additional classes,
// wReserved is the spare word nothing reads.
//
// Every entry keeps its state in process-wide globals without locks: one
// thread calls the library.

#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <string>

namespace hanzirec {

enum class ESet : uint8_t { kGb, kBig5 };

// The class layout and counts of one template set.
struct SLayout {
  int32_t level2Start, additionalStart, fullStart, engStart, numStart, halfStart, classEnd;
  int32_t templates, memberSlots;
  int32_t additionalPenalty;  // added to the additional classes' templates
  cjkcore::STemplateCounts Counts() const { return {classEnd, templates, memberSlots, 0, 0}; }
};
inline constexpr SLayout kGbLayout{3755, 6763, 8785, 8868, 8920, 8930, 8962, 41199, 111420, 0};
inline constexpr SLayout kBig5Layout{5401, 13060, 17244, 17346, 17398, 17408, 17440, 60518, 157380, 300};
inline constexpr int32_t kLevel2Penalty = 300;
inline constexpr uint32_t kGbFileSize = 3076384;
inline constexpr uint32_t kBig5FileSize = 4460314;
inline constexpr int32_t kGbPhraseRows = 6768;
inline constexpr int32_t kBig5PhraseRows = 5401;
inline constexpr int32_t kPhraseRowBytes = 72;
inline constexpr int32_t kBestCount = 15;
inline constexpr int32_t kMaxFavoured = 36;
inline constexpr uint16_t kReject = 2000;

constexpr const SLayout& Layout(ESet set) { return set == ESet::kGb ? kGbLayout : kBig5Layout; }
// The set a data-set word selects: 16 the traditional, anything else the
// simplified.
constexpr ESet SetOfWord(uint16_t word) { return (word & 16) != 0 ? ESet::kBig5 : ESet::kGb; }

// The result code of two bytes written lead byte first (B(0xD2BB) is 一).
constexpr uint16_t B(uint16_t leadFirst) { return static_cast<uint16_t>((leadFirst & 0xFF) << 8 | leadFirst >> 8); }

// The class of a hanzi code of the set (ChinaCodeToSeq with a data-set
// word): Big5 A4 40 to F9 DC outside C6 7F to C9 3F, GB B0 A1 to F7 FE
// outside D7 FA to D8 A0; -1 for any other code.
int32_t HanziClass(ESet set, uint16_t code);
// The phrase row of a code (ChinaCodeToSeq's two-argument form): Big5 A4 40
// to F9 D5, GB B0 A1 to F7 FE counting the five empty places after D7 F9;
// -1 for any other code.
int32_t PhraseIndex(ESet set, uint16_t code);
// The inverse of HanziClass: the code of a hanzi class of either level of
// the set a data-set word selects (16 the traditional, anything else the
// simplified); 0 for any other class.
uint16_t SeqToChinaCode(int32_t seq, uint16_t dataSet);
// The two-argument ChinaCodeToSeq: set 1 Big5, any other GB.
int32_t ChinaCodeToSeq(uint16_t code, int32_t set);

// The code of a class outside the additional range (0 for one outside the
// layout or inside the additional range).
uint16_t FixedClassCode(ESet set, int32_t cls);
// The code of any class: the additional classes read theirs from the
// mapped template file (0 when it is not mapped).
uint16_t ClassCode(ESet set, int32_t cls);
// The class of a code: hanzi by HanziClass, then the symbol, letter and
// digit maps, then the additional classes of the mapped file; -1 for none.
int32_t ClassOfCode(ESet set, uint16_t code);
// Whether a code may label an additional class: for GB a hanzi code of the
// set (each labels the traditional glyph of a simplified character), for
// Big5 a supplementary code with lead byte 0x89 or above outside the
// standard hanzi area.
bool AdditionalCodeAllowed(ESet set, uint16_t code);

// Checks a template file against the set's counts and tables (for the
// reader, the trainer and the fuzz target).
bool CheckTemplateFile(ESet set, const uint8_t* data, size_t length, std::string* why);
// Checks a phrase file: the set's row count of 72 bytes, every listed code
// a first-level hanzi of the set.
bool CheckPhraseFile(ESet set, const uint8_t* data, size_t length, std::string* why);

// The entries (exported under their C names; tools and tests that link the
// recognizer in call these). RecogChar sets the first map-distance entry,
// RecogCharL leaves it.
int16_t RecogChar(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow);
int16_t RecogCharL(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow);
int16_t RecogSpecifyCharSet(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes);
void RecogLine(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
               pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet,
               uint8_t extSet2, uint8_t gb, uint8_t spare);
// Unmaps the six data files (the next recognition maps them again).
void FreeDatabase();

// The mapped template file of a set, checked; null when it is missing or
// refused (reported once on standard error).
const cjkcore::STemplateFile* Templates(ESet set);
// The most templates a class of the set's mapped file owns (0 unmapped).
uint32_t WidestClass(ESet set);
// The mapped phrase file (fore or back rows) of a set, or null.
const uint8_t* GetForeBackWords(uint16_t code, int32_t fore, int32_t set);

// The map distance of the last recognition's best node (RecogChar resets it
// to all ones first).
extern uint32_t PCost[4];

// One line on standard error when TVO_OCR_TRACE is set and not empty.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hanzirec

#pragma GCC visibility push(default)
extern "C" {

int16_t RecogChar(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow);
int16_t RecogCharL(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow);
int16_t RecogSpecifyCharSet(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes);
void RecogLine(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
               pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet,
               uint8_t extSet2, uint8_t gb, uint8_t spare);

}  // extern "C"
#pragma GCC visibility pop
