// The five C entries of libkanjirec.so.

#include "ocr/kanjirec/kanjirec.h"

extern "C" {

// C linkage gives the entries plain, unmangled names. Each passes its arguments on unchanged and
// holds no state, so any argument checks belong to the kanjirec function behind it.
int16_t ChinaCodeToSeq(uint16_t code) { return kanjirec::CodeToSeq(code); }
int16_t RecogCharJAP(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow) {
  return kanjirec::RecogChar(info, result, phraseRow);
}
int16_t RecogSpecifyCharSetJAP(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes) {
  return kanjirec::RecogSpecifyCharSet(info, result, codes);
}
int16_t DetectAngleVerJAP(CharInfo* info, uint8_t* probe, int32_t k) { return kanjirec::DetectAngleVer(info, probe, k); }
// The only entry without a return value: a caller gets no status from it directly.
void RecogLineJAP(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
                  pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet) {
  kanjirec::RecogLine(header, palette, bits, blocks, line, orientation, rotated, charSet, extSet);
}

}  // extern "C"
