#pragma once

// Records shared by the stages of the line-capture pipeline, the stream
// parser and the pen framework's interface.

#include <cstdint>
#include <memory>
#include <vector>

// Result code of the parser and of every capture stage.
using _ScanError = int32_t;
inline constexpr _ScanError kScanOk = 0;
inline constexpr _ScanError kScanOutOfMemory = 1;
inline constexpr _ScanError kScanTooLong = 2;
// The line left the sensor's window before the pass ended: the image holds
// the line up to there and is delivered (the client takes it as a success).
inline constexpr _ScanError kScanLineCut = 3;
inline constexpr _ScanError kScanNothingCaptured = 4;
inline constexpr _ScanError kScanInternal = 5;
inline constexpr _ScanError kScanInvalidData = 6;
inline constexpr _ScanError kScanWrongState = 7;
inline constexpr _ScanError kScanBadVersion = 10;
// Codes no stage produces that the pen framework still gives a meaning: 8
// marks the message that only releases the wait for the end of a pass, and
// the client sees 9 as 7.
inline constexpr _ScanError kScanStopSignal = 8;
inline constexpr _ScanError kScanUnproduced9 = 9;

// Capture settings. A flag field holds 0 or 1; stages test flags for exactly 1
// where the pipeline says so.
struct ScanSettings {
  uint32_t firstWord = 1;  // carried with the record, read by no step
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  uint32_t scaleLength = 400;
  uint32_t deskewForAsianCharacters = 0;
  uint32_t sensorOrientation = 1;
  uint32_t reverseRowOrder = 1;
  uint32_t oneBitOutput = 1;
  uint8_t thickness = 8;
  uint32_t frameRasterFilter = 1;
  uint32_t outputRasterFilter = 0;
  uint32_t lineExtraction = 1;
  uint32_t onlyHorizontal = 1;
  uint8_t outputPixelsPerByte = 8;
};

// The result record of a pass, filled by the last stage.
struct OcrImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t byteWidth = 0;
  uint32_t size = 0;
  uint8_t ubPixelsPerByte = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom
  uint32_t emptyBefore = 0;
  uint32_t emptyAfter = 0;
  uint32_t scanDirection = 0;
};

// The finished line image handed to the client.
struct ScanImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t resolution = 0;
  uint32_t byteWidth = 0;
  uint32_t size = 0;
  std::vector<uint8_t> bits;  // 1 bit a pixel, most significant bit first, 1 white
  uint32_t scanDirection = 0;
};

// A decoded sensor frame: one nibble a pixel (1 black, 0 white), 8 pixels a
// 32-bit word with the first pixel in the lowest nibble, width / 8 words a row.
using CFramePixels = std::unique_ptr<uint32_t[]>;

// A frame buffer of the given number of words, zeroed; null when memory runs out.
CFramePixels AllocateFramePixels(size_t words);

// Frame sizes the matcher can hold: width a multiple of 16 up to 159 pixels,
// at least one row, width x height at most 15360.
bool IsSupportedFrameSize(uint32_t width, uint32_t height);
