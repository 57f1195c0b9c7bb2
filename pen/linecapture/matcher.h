#pragma once

// Frame matcher: follows up to three hypotheses of the pen's motion (branches
// of key frames at least about 12 pixels apart), predicts where each next
// frame lies, confirms it by correlation and hands the key frames of the
// surviving branch, with absolute positions, to the direction filter.

#include "pen/linecapture/capture_types.h"

#include <cstdint>

_ScanError MatcherStartScan(ScanSettings* settings);
// Takes the frame (natural nibble order).
_ScanError MatcherNewImage(CFramePixels frame, uint32_t stamp);
_ScanError MatcherEmptyImage();
_ScanError MatcherEndScan(OcrImage* image);

// Reverses the 8 nibbles of every 32-bit word (may run in place).
void Matcher_MirrorImage(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t rows);
// Half resolution: the first row of each pair of rows, every second pixel,
// (width / 16) x 8 pixels a row.
void Matcher_Downsample(const uint32_t* frame, uint32_t width, uint32_t rows, uint32_t* destination);

// Sees every frame handed to the direction filter with its stamp and
// absolute position (tools and tests); null to stop.
using MatcherHandOverObserver = void (*)(void* context, uint32_t stamp, int32_t x, int32_t y);
void Matcher_SetHandOverObserver(MatcherHandOverObserver observer, void* context);
