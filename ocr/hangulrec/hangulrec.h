#pragma once

// The Korean character recognizer, libhangulrec.so: reads one character
// image (Hangul syllable, Hanja, Latin letter, digit or symbol of KS X 1001)
// into up to ten candidates with the template classifier of the file "kocr"
// beside the library. Codes below 256 are ASCII; a KS X 1001 code holds its
// lead byte in the low byte and its trail byte in the high byte.
//
// Every function has C linkage and keeps its state in process-wide globals
// without locks: one thread calls the library.

#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <string>
#include <vector>

using OcrRecogResult = _RECOGRESULT;

// The class layout of the Korean build.
inline constexpr uint16_t kHangulClasses = 2350;
inline constexpr uint16_t kHanjaBase = 2350;
inline constexpr uint16_t kFullSymbolBase = 7238;
inline constexpr uint16_t kLatinBase = 7242;
inline constexpr uint16_t kDigitBase = 7294;
inline constexpr uint16_t kHalfSymbolBase = 7304;
inline constexpr uint16_t kClassEnd = 7336;
inline constexpr uint16_t kTemplateCount = 29241;
inline constexpr int32_t kMemberSlots = 24568;
inline constexpr int32_t kShortListSize = 15;
inline constexpr int32_t kMaxFavoured = 36;
inline constexpr uint32_t kTemplateFileSize = 2124300;
inline constexpr int32_t kPhraseOffsets = 7333;

// The working record of one character recognition.
struct _MY_GLOBAL {
  const int16_t* pProjection = nullptr;
  const uint8_t* pTemplates = nullptr;
  const int16_t* pTemplateValues = nullptr;  // pTemplates dequantised, when held
  const uint16_t* pTemplateCodes = nullptr;
  const uint16_t* pClassStarts = nullptr;
  const int32_t* pMeans = nullptr;
  const int16_t* pDequantise = nullptr;
  uint32_t dwPreclassArg = 0;
  int16_t nShift = 7;
  const int16_t* pNodes = nullptr;
  const uint32_t* pNodeStarts = nullptr;
  const uint16_t* pMembers = nullptr;
  std::vector<uint16_t> distances;  // one per entry of the candidate list
  const uint16_t* pDictClasses = nullptr;
  uint16_t wDictClassCount = 0;
  uint16_t wTemplateCount = 0;
  const uint8_t* pComponents = nullptr;  // 2350 Hangul component records of 6 bytes
  uint8_t image[64 * 64] = {};
  uint8_t raw[640] = {};
  int16_t features[64] = {};
  CharInfo* pInfo = nullptr;
  uint16_t wSettingsCopy = 0;
  uint16_t settings[11] = {};
  uint16_t wSpecifiedSet = 0;
  uint16_t wClassCount = 0;
  uint16_t wHangulCount = 0;
  uint16_t wLatinBase = 0;
  uint16_t wHanjaBase = 0;
  uint16_t wFullSymbolBase = 0;
  uint16_t wDigitBase = 0;
  uint16_t wHalfSymbolBase = 0;
  uint16_t wClassEnd = 0;
  // Template indexes, closed by 0xFFFF. Sized by ReadDataBase for the
  // largest list the model allows: every template once, then the digits and
  // the favoured classes again.
  uint32_t candidateCount = 0;
  std::vector<uint16_t> candidates;
  std::vector<uint8_t> classAdded;  // per class: already in the candidate list
  uint16_t bestTemplates[21] = {};
  uint16_t bestDistances[21] = {};
  uint16_t histogram[1101] = {};
  uint32_t dwFavourMode = 0;
  uint16_t favoured[50] = {};
  uint16_t wFavouredCount = 0;
  int16_t nBestNode = 0;
};

#pragma GCC visibility push(default)
extern "C" {

// Code and class conversions.
int16_t ChinaCodeToSeq(uint16_t code);
uint16_t SeqToChinaCode(uint16_t seq);

// Entries.
int16_t RecogCharKSC(CharInfo* info, OcrRecogResult* result, const uint8_t* favoured);
int16_t RecogSpecifyCharSetKSC(CharInfo* info, OcrRecogResult* result, const uint16_t* codes);
int16_t DetectAngleVerKSC(CharInfo* info, uint8_t* buffer, int32_t k);
int32_t Recog(_MY_GLOBAL* global, OcrRecogResult* result);

// Data files.
int32_t ReadDataBase(_MY_GLOBAL* global, CharInfo* info);
int32_t ReadTradSimData(_MY_GLOBAL* global);
void FreeDatabase();
void ResetMem(_MY_GLOBAL* global);
void FreeMem1();
const uint8_t* GetForeBackWords(uint16_t code);

// Features.
int32_t DotDensityNN(int32_t newWidth, int32_t newHeight, int32_t width, int32_t height, const uint8_t* source,
                     uint8_t* target);
int32_t ComputeFeatures(_MY_GLOBAL* global);
void ComputeSSLFeature(_MY_GLOBAL* global, int32_t offset);
void ComputeMeshFeature(_MY_GLOBAL* global, int32_t offset);
void ComputePDirFeature(_MY_GLOBAL* global, int32_t offset);
void ComputeContourDirFeature(_MY_GLOBAL* global, int32_t offset);
void TransformFeature(_MY_GLOBAL* global);

// Classifier.
int32_t PreCluster(_MY_GLOBAL* global);
void SetNormalRecogCand(_MY_GLOBAL* global, const uint16_t* members, int32_t count);
void SetMergeTestCand(_MY_GLOBAL* global, const uint16_t* members, int32_t count);
void SetSpecailTypeCand(_MY_GLOBAL* global, const uint16_t* members, int32_t count);
void GetCandidate(_MY_GLOBAL* global);
void AddDictSeq2Cand(_MY_GLOBAL* global);
void AddNum2Cand(_MY_GLOBAL* global);
void AddFavor2Cand(_MY_GLOBAL* global);
uint32_t PutResult(_MY_GLOBAL* global, OcrRecogResult* result);
int32_t CheckSplit(_MY_GLOBAL* global, OcrRecogResult* result);
int32_t Isi(_MY_GLOBAL* global);
int32_t IsMark(_MY_GLOBAL* global);
int32_t IsDot(_MY_GLOBAL* global);
int32_t CodeInResult(const OcrRecogResult* result, uint16_t code, int32_t n);
int32_t DSMatch(_MY_GLOBAL* global, int32_t n);
uint32_t LevelCluster(_MY_GLOBAL* global, const uint8_t* templates, int32_t level, int32_t minimum);
int32_t SelectClass(const int16_t* vectors, uint32_t unused, const int16_t* x, int32_t count, int32_t dims,
                    uint32_t* second);

// Tables.
extern const uint16_t EngMap[52];
extern const uint16_t NumMap[10];
extern const uint16_t HalfSymbolMap[32];
extern const uint16_t EngNList[48];
extern const uint16_t EngVlist[26];
extern const uint16_t EngThinList[3];
extern const uint16_t NumNList[10];
extern const uint16_t NumThinList[1];
extern const uint16_t HalfSymbolNlist[15];
extern const uint16_t HalfSymbolVlist[20];
extern const uint16_t HalfSymbolHlist[5];
extern const uint16_t HalfSymbolPlist[11];
extern const uint16_t HalfSymbolPHlist[2];
extern const uint16_t HalfSymbolPVlist[2];
extern const uint16_t TradFullSymbolPlist[4];
extern const uint16_t TradFullSymbolPVlist[2];
extern const uint16_t HorChina[1];
extern const uint16_t SplitCheckExcludeCode[2][15];
extern const uint16_t FaverMergeCode;

}  // extern "C"
#pragma GCC visibility pop

// Internal steps (not exported).
namespace hangulrec {

// The character code of a class of the Korean build.
uint16_t ClassCode(int32_t cls);
// The class of a code, or -1.
int32_t ClassOfCode(uint16_t code);
// Nearest map node and its member list (the best node is kept in global).
const uint16_t* SOMPreclass(_MY_GLOBAL* global, int32_t* count);
// Favour mode and the favoured Hangul classes from (lead, trail) pairs
// ended by a zero lead byte: at most 36, other characters skipped.
void SetFavoured(_MY_GLOBAL* global, const uint8_t* favoured);
// Reorders similar Hangul candidates by the strokes of the image
// (detail/detail_match.cpp; no_detail.cpp keeps the classifier's order).
void DetailMatch(_MY_GLOBAL* global, OcrRecogResult* result);
// One line on standard error when TVO_OCR_TRACE is set and not empty.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool TraceOn();
// Checks the 2350 Hangul component records.
bool CheckComponentRecords(const uint8_t* records, std::string* why);

}  // namespace hangulrec
