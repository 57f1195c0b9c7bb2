#pragma once

// The recognition kernels the segmentation dispatches to: one constant table
// of kernels (id, character sets, libraries in loading order, entries in
// binding order, engine start), and the one kernel kept loaded at a time.
// Libraries are opened by absolute path in this library's own folder; with
// no folder every kernel counts as absent. Binding is all or nothing: a
// failure closes what the kernel opened, clears its entries and remembers
// no kernel, so the next line of that set tries again.

#include "ocr/shared/alpharec_records.h"
#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <string>

namespace glyphcut {

enum class ELibrary : uint8_t {
  kHanzi, kKanji, kHangul, kEnglish, kNeu, kEeu, kRus, kGreek, kTurkish, kDetect, kCount
};
inline constexpr int kLibraryCount = static_cast<int>(ELibrary::kCount);
inline constexpr int kMaxEntries = 4;

struct SKernelFiles {
  const char* file;
  const char* entries[kMaxEntries];  // in binding order; null ends the list
};

// Kernel ids.
inline constexpr int16_t kKernelChinese = 16, kKernelJapanese = 32, kKernelKorean = 48, kKernelEnglish = 64,
                         kKernelNeu = 80, kKernelEeu = 96, kKernelRus = 112, kKernelGreek = 128,
                         kKernelTurkish = 144;

struct SKernelRow {
  int16_t id;
  uint16_t firstSet, lastSet;  // charSetHigh range
  ELibrary libraries[2];       // in loading order; the second is kCount when there is one
  ELibrary engine;             // whose QRKCtlIni* starts on a set change
  bool country;                // the start takes (charSetHigh / 256) - 5
};

const SKernelFiles& KernelFiles(ELibrary library);
// The kernel of a character set, or null: 0x0000 selects English only with
// the flags byte 0xC0.
const SKernelRow* KernelOf(uint16_t charSetHigh, uint16_t charSetLow);

// Entry types of the alphabetic builds.
using PFN_QrkCtlIni = int (*)();
using PFN_QrkCtlIniCountry = int (*)(short country);
using PFN_QrkCtlClose = int (*)();
using PFN_QrkGetResult = int (*)(_BITMAPPTR image, short* result, short flags);
using PFN_QrkGetResultSubset = int (*)(_BITMAPPTR image, short* result, short flags, short subset);
using PFN_QrkGetCharResultNeu = int (*)(_BITMAPPTR image, unsigned char* result, unsigned short flags,
                                        unsigned short country);
using PFN_EngDetectEntry = int32_t (*)(const void* image);

// An entry of a loaded library, null when the library is not open.
void* Entry(ELibrary library, int index);
template <typename F>
F EntryAs(ELibrary library, int index) {
  return reinterpret_cast<F>(Entry(library, index));
}
bool IsOpen(ELibrary library);

// Makes the kernel of the set current and starts its engine for the set; 1,
// or 0 with one line on standard error naming library, entry and folder.
int32_t LoadLib(uint16_t charSetHigh, uint16_t charSetLow);
// Releases one kernel; always 1.
int32_t FreeLib(int16_t id);
int16_t LastKernel();
uint16_t LastCharSet();

// This library's folder with its trailing separator; empty when unknown.
const std::string& Folder();

// One line "glyphcut: ..." on standard error when TVO_OCR_TRACE is set.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line "glyphcut: ..." on standard error, always.
void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace glyphcut
