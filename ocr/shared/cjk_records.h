#pragma once

// Records that the segmentation (libglyphcut.so) and the CJK character
// recognizers (libhanzirec.so, libkanjirec.so, libhangulrec.so) share: the
// character box description, the recognizers' input built from it, one
// character's result, and the recognizers' entry types. Every library
// compiles against this one header; the static_asserts pin what they share.

#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>

// Ten words describing one character box for single-character recognition,
// named as the recognizers read them. The segmentation only copies its
// caller's words.
struct _CHARINFO {
  uint16_t wFlag;        // the character-set word; its low byte switches Latin (0x40), digits (0x80), CJK (0x30)
  uint16_t wSubset;      // code-page word, read when the flag word has a bit of 0x30
  uint16_t wReserved;    // 0
  uint16_t wExtSet;      // extended set: the pipeline's alternate-form word (wAltForm)
  uint16_t wHanja;       // Hanja, or second extended set (wExtra)
  uint16_t wMergeTest;   // 0; 1 horizontal, 2 vertical when merge-test candidates are wanted
  uint16_t wCharType;    // shape class, see Determine_wCharType
  uint16_t wSpare[3];    // not read

  // The shape class of a box: 0x900 very wide, 0xA00 very tall, 0x100 wide,
  // 0x200 tall, 0 else; plus 0x400 for a box under 20 pixels on a side whose
  // sides are both under half the reference (the typical character size).
  void Determine_wCharType(uint16_t width, uint16_t height, uint16_t reference) {
    const uint32_t w = width, h = height, r = reference;
    uint16_t type = 0;
    if (w >= 4 * h) type = 0x900;
    else if (h >= 4 * w) type = 0xA00;
    else if (w >= 2 * h) type = 0x100;
    else if (h >= 2 * w) type = 0x200;
    if ((w < 20 || h < 20) && 2 * w < r && 2 * h < r) type = static_cast<uint16_t>(type | 0x400);
    wCharType = type;
  }
};

// The recognizers' input: the first seven words of a _CHARINFO, the image
// size and the image, one byte a pixel, rows top first, 1 ink and 0 paper.
struct CharInfo {
  uint16_t wFlag;
  uint16_t wSubset;
  uint16_t wReserved;
  uint16_t wExtSet;
  uint16_t wHanja;
  uint16_t wMergeTest;
  uint16_t wCharType;
  int16_t width;
  int16_t height;
  uint8_t* pImage;
};

// One character's result (the Korean recognizer calls it OcrRecogResult).
struct _RECOGRESULT {
  uint16_t wCount;  // at most 10
  uint16_t wCodes[10];
  uint16_t wSecond[10];
  uint16_t wDistances[10];
  uint32_t dwReject;
};

// One candidate block of a CJK line: the box of a run of initial blocks,
// its candidates and the cost the path search weighs it by.
struct RECT_RECOG_RESULT {
  pixeltools::_MYRECT rect;
  uint16_t wReserved;
  _RECOGRESULT result;
  int32_t lCost;
};

// The orientation probe of DetectAngleVerJAP: the raw features of the
// character (written for turn 0, read for turns 1 to 3) and one result per
// turn; the first six bytes are the caller's.
struct SAngleProbe {
  uint8_t head[6];
  uint8_t raw[640];
  _RECOGRESULT result[4];
  uint16_t wMark[4];
};

// Entry types of the CJK kernels, bound by name.
using PFN_RecogChar = int16_t (*)(CharInfo* info, _RECOGRESULT* result, const uint8_t* allowed);
// RecogLine of the Chinese kernel: image, blocks, line, orientation, 0,
// character-set word, extended set, extra, GB flag, 0.
using PFN_RecogLineChina = void (*)(const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                    pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
                                    int32_t rotated, uint16_t charSet, uint8_t extSet, uint8_t extra, uint8_t gb,
                                    int32_t reserved);
// RecogLineJAP and RecogLineKSC: image, blocks, line, orientation, 0,
// character-set word, extended set.
using PFN_RecogLineCjk = void (*)(const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                  pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
                                  int32_t rotated, uint16_t charSet, uint8_t extSet);

static_assert(sizeof(_CHARINFO) == 20);
static_assert(offsetof(_CHARINFO, wExtSet) == 6);
static_assert(offsetof(_CHARINFO, wCharType) == 12);
static_assert(offsetof(CharInfo, width) == 14);
static_assert(offsetof(CharInfo, height) == 16);
static_assert(offsetof(CharInfo, pImage) == 24);
static_assert(sizeof(_RECOGRESULT) == 68);
static_assert(offsetof(_RECOGRESULT, wSecond) == 22);
static_assert(offsetof(_RECOGRESULT, wDistances) == 42);
static_assert(offsetof(_RECOGRESULT, dwReject) == 64);
static_assert(offsetof(RECT_RECOG_RESULT, result) == 12);
static_assert(offsetof(RECT_RECOG_RESULT, lCost) == 80);
static_assert(offsetof(SAngleProbe, raw) == 6);
static_assert(offsetof(SAngleProbe, result) == 648);
static_assert(offsetof(SAngleProbe, wMark) == 920);
static_assert(sizeof(SAngleProbe) == 928);
