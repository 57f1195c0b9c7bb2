// The two data files beside the library, mapped read-only on first use and
// kept: the template file "jocr" and the phrase file "bphrase.jap".

#include "ocr/cjkcore/cjk_match.h"
#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/kanjirec/classifier.h"
#include "ocr/libfolder/lib_folder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kanjirec {

namespace {

constexpr char kTemplateName[] = "jocr";
constexpr char kPhraseName[] = "bphrase.jap";
// The counts every check of the template file uses; the assertion below ties them to the expected
// file size, so changing one without the other does not compile.
constexpr cjkcore::STemplateCounts kCounts{kClassEnd, kTemplateCount, kMemberSlots, 0, 0};
static_assert(kCounts.FileSize() == kTemplateFileSize);

// Non-null means loaded: g_tables, g_values and g_widest hold usable data only while it is set.
void* DataJapPtr = nullptr;
uint32_t hMapJap = 0;
uint32_t filelength = 0;
cjkcore::STemplateFile g_tables;
std::vector<int16_t> g_values;  // the templates dequantised (1.3 MB)
uint32_t g_widest = 0;
void* BPharseJapPtr = nullptr;
uint32_t hMapBPharseJap = 0;
uint32_t filelengthBPharse = 0;
// The two flags differ in effect: this one only silences repeated messages, while the phrase flag
// also stops further attempts to map the file.
bool g_templateComplaint = false;
bool g_phraseComplaint = false;

bool NoRecords(const uint8_t*, std::string*) { return true; }
uint16_t CodeOf(int32_t cls) { return ClassCode(cls); }

// Prints the first complaint per file and then stays quiet until FreeDatabase clears the flag.
void Complain(bool* said, const std::string& path, const char* why) {
  if (*said) return;
  *said = true;
  std::fprintf(stderr, "kanjirec: %s: %s, not used\n", path.empty() ? "(library folder unknown)" : path.c_str(), why);
}

}  // namespace

// The environment is read on each call, and an unset or empty variable keeps it silent. The
// newline is added here, so formats come without one.
void Trace(const char* format, ...) {
  const char* v = std::getenv("TVO_OCR_TRACE");
  if (v == nullptr || *v == '\0') return;
  std::fputs("kanjirec: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// Applies the same check as Templates to bytes already in memory; the view is thrown away and
// nothing is kept.
bool CheckTemplateFile(const uint8_t* data, size_t length, std::string* why) {
  cjkcore::STemplateFile view;
  return cjkcore::ViewTemplateFile(data, length, kCounts, CodeOf, NoRecords, &view, why);
}

const cjkcore::STemplateFile* Templates() {
  if (DataJapPtr != nullptr) return &g_tables;
  const std::string path = DataFilePath(kTemplateName);
  if (path.empty()) {
    // A failure is not remembered beyond its message, so a later call looks for the file again.
    Complain(&g_templateComplaint, path, "missing");
    return nullptr;
  }
  uint32_t handle = 0, length = 0;
  void* base = mapvfile(path.c_str(), "OCRDATA_JAP_LX", handle, length);
  if (base == nullptr) {
    Complain(&g_templateComplaint, path, "missing or unreadable");
    return nullptr;
  }
  std::string why;
  cjkcore::STemplateFile view;
  // The mapping is checked through a local view first. A refused file is unmapped with the globals
  // untouched, so callers never see half-loaded tables.
  if (!cjkcore::ViewTemplateFile(static_cast<const uint8_t*>(base), length, kCounts, CodeOf, NoRecords, &view, &why)) {
    Complain(&g_templateComplaint, path, why.c_str());
    unmapvfile(base, handle, length);
    return nullptr;
  }
  DataJapPtr = base;
  hMapJap = handle;
  filelength = length;
  g_tables = view;
  cjkcore::HoldTemplateValues(&g_tables, kTemplateCount, &g_values);
  g_widest = 0;
  // classStarts holds one more entry than there are classes, each class ending where the next
  // begins: starts 10 and 14 mean 4 templates.
  for (int32_t c = 0; c < kClassEnd; ++c)
    g_widest = std::max<uint32_t>(g_widest, g_tables.classStarts[c + 1] - g_tables.classStarts[c]);
  return &g_tables;
}

uint32_t WidestClass() { return g_widest; }

const uint8_t* PhraseRows() {
  if (BPharseJapPtr != nullptr) return static_cast<const uint8_t*>(BPharseJapPtr);
  // After one failure the phrase file is given up until FreeDatabase, so lookups do not try the
  // disk each time.
  if (g_phraseComplaint) return nullptr;
  const std::string path = DataFilePath(kPhraseName);
  if (path.empty()) {
    Complain(&g_phraseComplaint, path, "missing");
    return nullptr;
  }
  uint32_t handle = 0, length = 0;
  void* base = mapvfile(path.c_str(), "BPHRASE_JAP", handle, length);
  if (base == nullptr) {
    Complain(&g_phraseComplaint, path, "missing or unreadable");
    return nullptr;
  }
  // The size must match exactly, since callers get a bare pointer and no length.
  if (length != static_cast<uint32_t>(kPhraseRows * kPhraseRowBytes)) {
    Complain(&g_phraseComplaint, path, "not 4397 rows of 72 bytes");
    unmapvfile(base, handle, length);
    return nullptr;
  }
  BPharseJapPtr = base;
  hMapBPharseJap = handle;
  filelengthBPharse = length;
  return static_cast<const uint8_t*>(base);
}

// Ends the life of pointers handed out by Templates and PhraseRows. Calling it with nothing loaded
// does no harm, and the next request maps the files again.
void FreeDatabase() {
  if (DataJapPtr != nullptr) unmapvfile(DataJapPtr, hMapJap, filelength);
  if (BPharseJapPtr != nullptr) unmapvfile(BPharseJapPtr, hMapBPharseJap, filelengthBPharse);
  DataJapPtr = BPharseJapPtr = nullptr;
  hMapJap = hMapBPharseJap = 0;
  filelength = filelengthBPharse = 0;
  g_tables = cjkcore::STemplateFile();
  // Swapping with an empty vector releases the memory, which clear() would keep reserved.
  std::vector<int16_t>().swap(g_values);
  g_widest = 0;
  g_templateComplaint = g_phraseComplaint = false;
}

}  // namespace kanjirec
