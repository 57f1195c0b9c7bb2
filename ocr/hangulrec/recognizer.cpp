// The entries of the Korean recognizer, its mapped data files and the
// per-call working record.

#include "ocr/cjkcore/cjk_features.h"
#include "ocr/cjkcore/cjk_match.h"
#include "ocr/cjkcore/cjk_phrase_file.h"
#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/libfolder/lib_folder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The mapped files, one set per process.
void* DataTradPtr = nullptr;
uint32_t DataTradHandle = 0;
uint32_t filelength = 0;
// A view into the mapped bytes: the table pointers that ReadTradSimData copies into each record
// come from here, so they stay good only until FreeDatabase.
cjkcore::STemplateFile g_tables;
std::vector<int16_t> g_values;  // the templates dequantised (3.7 MB)
void* PharsePtr = nullptr;
uint32_t PharseHandle = 0;
uint32_t filelengthPharse = 0;
// Each complaint is printed once per process; the file itself is tried again on the next call,
// because a failure leaves its mapped pointer null.
bool g_templateComplaint = false;
bool g_phraseComplaint = false;

constexpr cjkcore::STemplateCounts kCounts{kClassEnd, kTemplateCount, kMemberSlots, kHangulClasses, 6};
static_assert(kCounts.FileSize() == kTemplateFileSize);

bool CheckRecords(const uint8_t* records, std::string* why) { return hangulrec::CheckComponentRecords(records, why); }

uint16_t CodeOfClass(int32_t cls) { return hangulrec::ClassCode(cls); }

// The longest candidate list the mapped model allows: each template once,
// then the digit classes and the favoured classes once more.
size_t CandidateCapacity(const cjkcore::STemplateFile& t) {
  // Which classes a caller will favour is not known here, so each of the kMaxFavoured places is
  // charged at the size of the widest class. With 20 digit templates and a widest class of 4, the
  // result is kTemplateCount + 20 + 4 * kMaxFavoured + 1, the last slot being for the kListEnd
  // mark.
  uint32_t widest = 0, digits = 0;
  for (int32_t c = 0; c < kClassEnd; ++c) {
    const uint32_t n = t.classStarts[c + 1] - t.classStarts[c];
    if (n > widest) widest = n;
    if (c >= kDigitBase && c < kHalfSymbolBase) digits += n;
  }
  return kTemplateCount + digits + kMaxFavoured * widest + 1;
}

// v as n copies of a value whose two bytes are both byte, written at memset
// speed (the lists are refilled for every character).
void FillList(std::vector<uint16_t>* v, size_t n, uint8_t byte) {
  v->resize(n);
  std::memset(v->data(), byte, n * sizeof(uint16_t));
}

// Turns an allocation failure into a null pointer, so that the C entries can answer -1 instead of
// letting an exception out.
std::unique_ptr<_MY_GLOBAL> NewRecord() {
  try {
    return std::make_unique<_MY_GLOBAL>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace hangulrec {

// A variable that is set but empty counts as off. The environment is read again on each call.
bool TraceOn() {
  const char* v = std::getenv("TVO_OCR_TRACE");
  return v != nullptr && *v != '\0';
}

void Trace(const char* format, ...) {
  if (!TraceOn()) return;
  std::fputs("hangulrec: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// The list is pairs of bytes ended by a zero. The mode follows from the first byte alone, so it
// can be on with a count of 0 when no pair names a Hangul class.
void SetFavoured(_MY_GLOBAL* global, const uint8_t* favoured) {
  global->wFavouredCount = 0;
  global->dwFavourMode = favoured != nullptr && favoured[0] != 0;
  if (global->dwFavourMode == 0) return;
  for (const uint8_t* p = favoured; p[0] != 0 && global->wFavouredCount < kMaxFavoured; p += 2) {
    if (p[1] == 0) break;  // a list cut in the middle of a pair
    // The first byte of a pair becomes the low half of the code: bytes B0 A1 give 0xA1B0.
    const int16_t seq = ChinaCodeToSeq(static_cast<uint16_t>(p[1] << 8 | p[0]));
    // Codes outside the Hangul classes are dropped and take no place. A code given twice is stored
    // twice.
    if (seq >= 0 && seq < kHangulClasses) global->favoured[global->wFavouredCount++] = static_cast<uint16_t>(seq);
  }
}

}  // namespace hangulrec

extern "C" {

// Maps and checks the template file on the first successful call; later calls only copy the table
// pointers into the record. Returns 1, or 0 with the record's pointers untouched.
int32_t ReadTradSimData(_MY_GLOBAL* global) {
  if (DataTradPtr == nullptr) {
    const std::string path = DataFilePath("kocr");
    if (path.empty()) return 0;
    uint32_t handle = 0, length = 0;
    void* base = mapvfile(path.c_str(), "DATA_KSC", handle, length);
    if (base == nullptr) return 0;
    std::string why;
    cjkcore::STemplateFile view;
    // The check runs before any global is set. A rejected file is unmapped again and leaves
    // nothing half loaded.
    if (!cjkcore::ViewTemplateFile(static_cast<const uint8_t*>(base), length, kCounts, CodeOfClass, CheckRecords,
                                   &view, &why)) {
      if (!g_templateComplaint) std::fprintf(stderr, "hangulrec: %s: %s, not used\n", path.c_str(), why.c_str());
      g_templateComplaint = true;
      unmapvfile(base, handle, length);
      return 0;
    }
    DataTradPtr = base;
    DataTradHandle = handle;
    filelength = length;
    g_tables = view;
    cjkcore::HoldTemplateValues(&g_tables, kTemplateCount, &g_values);
  }
  global->pMeans = g_tables.means;
  global->pDequantise = g_tables.dequantise;
  global->pNodes = g_tables.nodes;
  global->pNodeStarts = g_tables.nodeStarts;
  global->pMembers = g_tables.members;
  global->pProjection = g_tables.matrix;
  global->pTemplateCodes = g_tables.codes;
  global->pTemplates = g_tables.templates;
  global->pTemplateValues = g_tables.values;
  global->pClassStarts = g_tables.classStarts;
  global->pComponents = g_tables.extra;
  // The same bytes as pComponents, read as 16-bit values.
  global->pDictClasses = reinterpret_cast<const uint16_t*>(g_tables.extra);
  global->nShift = 7;
  return 1;
}

// Drops only the record's borrowed pointers; the mapping stays for other records. ReadDataBase
// calls it first, so a failed load leaves null tables and not stale ones.
void ResetMem(_MY_GLOBAL* global) {
  global->pProjection = nullptr;
  global->pTemplates = nullptr;
  global->pTemplateValues = nullptr;
  global->pTemplateCodes = nullptr;
  global->pClassStarts = nullptr;
  global->pMeans = nullptr;
  global->pDequantise = nullptr;
  global->pNodes = nullptr;
  global->pNodeStarts = nullptr;
  global->pMembers = nullptr;
  global->pDictClasses = nullptr;
  global->pComponents = nullptr;
}

void FreeMem1() {}

// Prepares a record for one character: 0 when ready, -2 without the template file, -1 when the
// lists cannot be allocated. The record keeps the info pointer, so info must outlive it.
int32_t ReadDataBase(_MY_GLOBAL* global, CharInfo* info) {
  global->pInfo = info;
  std::memset(global->settings, 0, sizeof global->settings);
  global->settings[1] = (info->wFlag & 0x30) != 0;
  global->settings[3] = (info->wFlag & 0x80) != 0;
  global->settings[2] = (info->wFlag & 0x40) != 0;
  // Only bits 0x10 and 0x20 of the flag are merged into the subset. A subset of 1 with flag 0x90
  // gives 0x11 here, and sets settings 1 and 3 to 1.
  global->settings[0] = static_cast<uint16_t>(info->wSubset | (info->wFlag & 0x30));
  global->wTemplateCount = kTemplateCount;
  global->wClassCount = kClassEnd;
  global->wHangulCount = kHangulClasses;
  global->wHanjaBase = kHanjaBase;
  global->wFullSymbolBase = kFullSymbolBase;
  global->wLatinBase = kLatinBase;
  global->wDigitBase = kDigitBase;
  global->wHalfSymbolBase = kHalfSymbolBase;
  global->wClassEnd = kClassEnd;
  global->wDictClassCount = 0;
  global->dwPreclassArg = 0;
  ResetMem(global);
  if (ReadTradSimData(global) == 0) return -2;
  global->settings[6] = info->wHanja;
  global->settings[7] = info->wMergeTest;
  global->settings[8] = info->wCharType;
  // Needs 0x800 and 0x200 set and 0x100 clear: 0xA00 gives 1, 0xB00 gives 0.
  global->settings[10] = (info->wCharType & 0x800) != 0 && (info->wCharType & 0x100) == 0 &&
                         (info->wCharType & 0x200) != 0;
  global->wSpecifiedSet = 0;
  global->wSettingsCopy = global->settings[0];
  global->dwFavourMode = 0;
  global->wFavouredCount = 0;
  try {
    const size_t capacity = CandidateCapacity(g_tables);
    static_assert(cjkcore::kListEnd == 0xFFFF);
    // Bytes of 0xFF make each entry 0xFFFF, which is kListEnd, so a list is ended wherever its
    // writer stops. The assertion above guards this.
    FillList(&global->candidates, capacity, 0xFF);
    FillList(&global->distances, capacity, 0);
    global->classAdded.assign(kClassEnd, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  global->candidateCount = 0;
  // Marks the list of best templates as empty until a match fills it.
  global->bestTemplates[0] = cjkcore::kListEnd;
  return 0;
}

// Must not run while a record is in use, since records point into these mappings. The next
// recognition maps the files afresh.
void FreeDatabase() {
  if (DataTradPtr != nullptr) unmapvfile(DataTradPtr, DataTradHandle, filelength);
  if (PharsePtr != nullptr) unmapvfile(PharsePtr, PharseHandle, filelengthPharse);
  DataTradPtr = PharsePtr = nullptr;
  DataTradHandle = PharseHandle = 0;
  filelength = filelengthPharse = 0;
  g_tables = cjkcore::STemplateFile();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<int16_t>().swap(g_values);
}

// The argument is ignored. The phrase file is mapped on first use and shared from then on; null
// means it is absent or failed its check.
const uint8_t* GetForeBackWords(uint16_t) {
  if (PharsePtr != nullptr) return static_cast<const uint8_t*>(PharsePtr);
  const std::string path = DataFilePath("Bphrase1.ksc");
  if (path.empty()) return nullptr;
  uint32_t handle = 0, length = 0;
  void* base = mapvfile(path.c_str(), "PHRASE_KSC", handle, length);
  if (base == nullptr) return nullptr;
  std::string why;
  if (!cjkcore::CheckPhraseFile(static_cast<const uint8_t*>(base), length, kPhraseOffsets, &why)) {
    if (!g_phraseComplaint) std::fprintf(stderr, "hangulrec: %s: %s, not used\n", path.c_str(), why.c_str());
    g_phraseComplaint = true;
    unmapvfile(base, handle, length);
    return nullptr;
  }
  PharsePtr = base;
  PharseHandle = handle;
  filelengthPharse = length;
  return static_cast<const uint8_t*>(PharsePtr);
}

int32_t DotDensityNN(int32_t newWidth, int32_t newHeight, int32_t width, int32_t height, const uint8_t* source,
                     uint8_t* target) {
  return cjkcore::DotDensityNN(newWidth, newHeight, width, height, source, target) ? 1 : 0;
}

void ComputeSSLFeature(_MY_GLOBAL* global, int32_t offset) {
  // raw holds 640 values and this feature takes 128, so 512 is the last offset that fits. Any
  // other offset does nothing.
  if (offset >= 0 && offset <= 640 - 128) cjkcore::ComputeSSLFeature(global->image, global->raw + offset);
}

void ComputeMeshFeature(_MY_GLOBAL* global, int32_t offset) {
  if (offset >= 0 && offset <= 640 - 256) cjkcore::ComputeMeshFeature(global->image, global->raw + offset);
}

void ComputePDirFeature(_MY_GLOBAL* global, int32_t offset) {
  if (offset >= 0 && offset <= 640 - 256) cjkcore::ComputePDirFeature(global->image, global->raw + offset);
}

void ComputeContourDirFeature(_MY_GLOBAL* global, int32_t offset) {
  if (offset >= 0 && offset <= 640 - 256) cjkcore::ComputeContourDirFeature(global->image, global->raw + offset);
}

void TransformFeature(_MY_GLOBAL* global) {
  cjkcore::TransformFeature(global->pProjection, global->pMeans, global->nShift, global->raw, global->features);
}

// Scales the image to 64 by 64, then fills raw in three adjoining runs, 0 to 127, 128 to 383 and
// 384 to 639, before projecting it. The projection needs the whole of raw, so it comes last.
int32_t ComputeFeatures(_MY_GLOBAL* global) {
  const CharInfo* info = global->pInfo;
  if (info == nullptr || info->pImage == nullptr || info->width < 1 || info->height < 1) return -1;
  if (!cjkcore::DotDensityNN(64, 64, info->width, info->height, info->pImage, global->image)) return -1;
  ComputeSSLFeature(global, 0);
  ComputeMeshFeature(global, 128);
  ComputePDirFeature(global, 384);
  TransformFeature(global);
  return 1;
}

int32_t Recog(_MY_GLOBAL* global, OcrRecogResult* result) {
  if (ComputeFeatures(global) < 0) return -1;
  PreCluster(global);
  GetCandidate(global);
  PutResult(global, result);
  return 1;
}

namespace {

// The working record of a call on one character image: 0, or -1 without
// memory or an image to read (the result is then left as it was), -2
// without the template file.
int16_t OpenRecord(CharInfo* info, OcrRecogResult* result, std::unique_ptr<_MY_GLOBAL>* global) {
  if (info == nullptr || result == nullptr) return -1;
  *global = NewRecord();
  if (!*global) return -1;
  const int32_t read = ReadDataBase(global->get(), info);
  if (read < 0) return static_cast<int16_t>(read);
  // Tested after the load, so a missing template file is reported as -2 even when the image is
  // missing too.
  if (info->pImage == nullptr || info->width < 1 || info->height < 1) return -1;
  return 0;
}

}  // namespace

int16_t RecogCharKSC(CharInfo* info, OcrRecogResult* result, const uint8_t* favoured) {
  std::unique_ptr<_MY_GLOBAL> global;
  if (const int16_t opened = OpenRecord(info, result, &global); opened < 0) return opened;
  // Has to follow OpenRecord, because ReadDataBase clears the favour fields.
  hangulrec::SetFavoured(global.get(), favoured);
  result->wCount = 0;
  result->wCodes[0] = 0;
  return Recog(global.get(), result) == 1 ? 0 : -1;
}

// Matches against the zero-terminated codes only: their templates are listed here directly, in
// place of the PreCluster step of Recog.
int16_t RecogSpecifyCharSetKSC(CharInfo* info, OcrRecogResult* result, const uint16_t* codes) {
  std::unique_ptr<_MY_GLOBAL> global;
  if (const int16_t opened = OpenRecord(info, result, &global); opened < 0) return opened;
  std::memset(result, 0, sizeof *result);
  global->wSpecifiedSet = 1;
  ComputeFeatures(global.get());
  _MY_GLOBAL& g = *global;
  for (const uint16_t* c = codes; c != nullptr && *c != 0; ++c) {
    const int32_t cls = hangulrec::ClassOfCode(*c);
    // Skips codes without a class, the classes from kFullSymbolBase up to kLatinBase, and repeats.
    // Taking each class once also keeps the list within its capacity.
    if (cls < 0 || (cls >= kFullSymbolBase && cls < kLatinBase) || g.classAdded[cls] != 0) continue;
    g.classAdded[cls] = 1;
    // The range is half open: starts of 40 and 43 add templates 40, 41 and 42.
    for (uint32_t t = g.pClassStarts[cls]; t < g.pClassStarts[cls + 1]; ++t)
      g.candidates[g.candidateCount++] = static_cast<uint16_t>(t);
  }
  g.candidates[g.candidateCount] = cjkcore::kListEnd;
  g.dwFavourMode = 0;
  GetCandidate(&g);
  PutResult(&g, result);
  return 0;
}

// Reads one character at turn k, from 0 to 3. Turn 0 must come first for a given buffer: it stores
// the raw features at byte 6, and the other turns rearrange those without looking at the image.
int16_t DetectAngleVerKSC(CharInfo* info, uint8_t* buffer, int32_t k) {
  if (k < 0 || k > 3 || info == nullptr || buffer == nullptr) return -1;
  std::unique_ptr<_MY_GLOBAL> global = NewRecord();
  if (!global) return -1;
  _MY_GLOBAL& g = *global;
  const int32_t read = ReadDataBase(&g, info);
  if (read < 0) return static_cast<int16_t>(read);
  if (k == 0) {
    if (ComputeFeatures(&g) < 0) return -1;
    std::memcpy(buffer + 6, g.raw, 640);
  } else {
    int16_t map[640];
    cjkcore::BuildTurnMap(k, map);
    // map[j] names the stored feature that belongs in place j after the turn.
    for (int32_t j = 0; j < 640; ++j) g.raw[j] = buffer[6 + map[j]];
    TransformFeature(&g);
  }
  PreCluster(&g);
  g.dwFavourMode = 0;
  GetCandidate(&g);
  OcrRecogResult out{};
  int32_t n = 0;
  for (; n < 10 && g.bestTemplates[n] != cjkcore::kListEnd; ++n) {
    out.wCodes[n] = g.pTemplateCodes[g.bestTemplates[n]];
    out.wDistances[n] = g.bestDistances[n];
  }
  out.wCount = static_cast<uint16_t>(n);
  // Rejected when nothing matched or the best distance is above 9000; exactly 9000 still passes.
  out.dwReject = n == 0 || out.wDistances[0] > 9000;
  // Results lie 68 bytes apart, at 648, 716, 784 and 852. The four slots end at 920, where a row
  // of two-byte fields, one per turn, begins.
  std::memcpy(buffer + 648 + 68 * k, &out, sizeof out);
  const uint16_t zero = 0;
  std::memcpy(buffer + 920 + 2 * k, &zero, 2);
  return 0;
}

}  // extern "C"
