// The four C entries of libhanzirec.so.

#include "ocr/hanzirec/hanzirec.h"

extern "C" {

// Gives the recognizer an unmangled C interface by handing all arguments unchanged to the
// functions of the same names in hanzirec, whose qualification keeps a wrapper from calling
// itself.
int16_t RecogChar(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow) {
  return hanzirec::RecogChar(info, result, phraseRow);
}
int16_t RecogCharL(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow) {
  return hanzirec::RecogCharL(info, result, phraseRow);
}
int16_t RecogSpecifyCharSet(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes) {
  return hanzirec::RecogSpecifyCharSet(info, result, codes);
}
// No value comes back; bits, blocks and line are the caller's own objects, passed on without a
// copy.
void RecogLine(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
               pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet,
               uint8_t extSet2, uint8_t gb, uint8_t spare) {
  hanzirec::RecogLine(header, palette, bits, blocks, line, orientation, rotated, charSet, extSet, extSet2, gb, spare);
}

}  // extern "C"
