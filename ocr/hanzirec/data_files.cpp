// The six data files beside the library, mapped read-only on first use and
// kept: the template files "cocr_sim" and "cocr_trad", the back-phrase
// files "bphrase.gbk" and "bphrase.big", the fore-phrase files
// "fphrase.gbk" and "fphrase.big".

#include "ocr/cjkcore/cjk_match.h"
#include "ocr/hanzirec/chinese_tables.h"
#include "ocr/libfolder/lib_folder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace hanzirec {

uint32_t PCost[4] = {};

namespace {

// The file under check: its class starts and codes, read by the class-code
// callbacks for the additional classes (the check runs on one thread).
cjkcore::STemplateFile g_checking;
int32_t g_checkingTemplates = 0;

uint16_t CheckedCode(ESet set, int32_t cls) {
  const SLayout& l = Layout(set);
  if (cls < l.additionalStart || cls >= l.fullStart) return FixedClassCode(set, cls);
  // The class starts are checked before the codes are: a class with
  // templates names its code in its first one.
  const uint32_t first = g_checking.classStarts[cls];
  if (first >= g_checking.classStarts[cls + 1] || first >= static_cast<uint32_t>(g_checkingTemplates)) return 0;
  const uint16_t code = g_checking.codes[first];
  return AdditionalCodeAllowed(set, code) ? code : 0;
}
uint16_t CheckedGbCode(int32_t cls) { return CheckedCode(ESet::kGb, cls); }
uint16_t CheckedBig5Code(int32_t cls) { return CheckedCode(ESet::kBig5, cls); }
bool NoRecords(const uint8_t*, std::string*) { return true; }

struct SMapped {
  const char* name;
  const char* mapName;
  void* base = nullptr;
  uint32_t handle = 0;
  uint32_t length = 0;
  bool complained = false;
};

// DataSimPtr, DataTradPtr, BPharseGbPtr, BPharseBigPtr, FPharseGbPtr,
// FPharseBigPtr and their handles and lengths.
SMapped g_files[6] = {{"cocr_sim", "DATA_SIM"},       {"cocr_trad", "DATA_TRAD"},
                      {"bphrase.gbk", "BPHRASE_GB"},  {"bphrase.big", "BPHRASE_BIG"},
                      {"fphrase.gbk", "FPHRASE_GB"},  {"fphrase.big", "FPHRASE_BIG"}};
cjkcore::STemplateFile g_tables[2];
std::vector<int16_t> g_values[2];  // the templates dequantised (7.7 MB for Big5)
uint32_t g_widest[2] = {};  // the most templates a class of the mapped file owns

int32_t SetIndex(ESet set) { return set == ESet::kGb ? 0 : 1; }

void Complain(SMapped* f, const std::string& path, const char* why) {
  if (f->complained) return;
  f->complained = true;
  std::fprintf(stderr, "hanzirec: %s: %s, not used\n", path.empty() ? f->name : path.c_str(), why);
}

// Maps one file and keeps it when check accepts it.
template <typename Check>
void* MapChecked(SMapped* f, Check check) {
  if (f->base != nullptr) return f->base;
  if (f->complained) return nullptr;
  const std::string path = DataFilePath(f->name);
  if (path.empty()) {
    Complain(f, path, "missing");
    return nullptr;
  }
  uint32_t handle = 0, length = 0;
  void* base = mapvfile(path.c_str(), f->mapName, handle, length);
  if (base == nullptr) {
    Complain(f, path, "missing or unreadable");
    return nullptr;
  }
  std::string why;
  if (!check(static_cast<const uint8_t*>(base), length, &why)) {
    Complain(f, path, why.c_str());
    unmapvfile(base, handle, length);
    return nullptr;
  }
  f->base = base;
  f->handle = handle;
  f->length = length;
  return base;
}

}  // namespace

void Trace(const char* format, ...) {
  const char* v = std::getenv("TVO_OCR_TRACE");
  if (v == nullptr || *v == '\0') return;
  std::fputs("hanzirec: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

bool CheckTemplateFile(ESet set, const uint8_t* data, size_t length, std::string* why) {
  const cjkcore::STemplateCounts counts = Layout(set).Counts();
  if (data != nullptr && length == counts.FileSize()) {
    g_checking = cjkcore::TablesAt(data, counts);
    g_checkingTemplates = counts.templates;
  }
  cjkcore::STemplateFile view;
  const bool ok = cjkcore::ViewTemplateFile(data, length, counts, set == ESet::kGb ? CheckedGbCode : CheckedBig5Code,
                                            NoRecords, &view, why);
  g_checking = cjkcore::STemplateFile();
  return ok;
}

bool CheckPhraseFile(ESet set, const uint8_t* data, size_t length, std::string* why) {
  const int32_t rows = set == ESet::kGb ? kGbPhraseRows : kBig5PhraseRows;
  const auto fail = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  if (data == nullptr || length != static_cast<size_t>(rows) * kPhraseRowBytes)
    return fail("not " + std::to_string(rows) + " rows of 72 bytes");
  const int32_t level1 = Layout(set).level2Start;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = data + static_cast<size_t>(r) * kPhraseRowBytes;
    for (int32_t i = 0; i + 1 < kPhraseRowBytes && row[i] != 0; i += 2) {
      const int32_t cls = HanziClass(set, static_cast<uint16_t>(row[i + 1] << 8 | row[i]));
      if (cls < 0 || cls >= level1)
        return fail("row " + std::to_string(r) + " lists a code that is no first-level hanzi");
    }
  }
  return true;
}

const cjkcore::STemplateFile* Templates(ESet set) {
  const int32_t s = SetIndex(set);
  SMapped* f = &g_files[s];
  if (f->base != nullptr) return &g_tables[s];
  void* base = MapChecked(f, [set](const uint8_t* data, size_t length, std::string* why) {
    return CheckTemplateFile(set, data, length, why);
  });
  if (base == nullptr) return nullptr;
  g_tables[s] = cjkcore::TablesAt(static_cast<const uint8_t*>(base), Layout(set).Counts());
  cjkcore::HoldTemplateValues(&g_tables[s], Layout(set).templates, &g_values[s]);
  // The additional classes' codes: the first template's code of each class
  // (0 for a class without templates).
  static uint16_t additional[2][Layout(ESet::kBig5).fullStart - Layout(ESet::kBig5).additionalStart];
  const SLayout& l = Layout(set);
  for (int32_t c = l.additionalStart; c < l.fullStart; ++c) {
    const uint32_t t = g_tables[s].classStarts[c];
    additional[s][c - l.additionalStart] = t < g_tables[s].classStarts[c + 1] ? g_tables[s].codes[t] : 0;
  }
  SetAdditionalCodes(set, additional[s]);
  g_widest[s] = 0;
  for (int32_t c = 0; c < l.classEnd; ++c)
    g_widest[s] = std::max<uint32_t>(g_widest[s], g_tables[s].classStarts[c + 1] - g_tables[s].classStarts[c]);
  return &g_tables[s];
}

uint32_t WidestClass(ESet set) { return g_widest[SetIndex(set)]; }

const uint8_t* GetForeBackWords(uint16_t /*code*/, int32_t fore, int32_t setNumber) {
  const ESet set = setNumber == 1 ? ESet::kBig5 : ESet::kGb;
  SMapped* f = &g_files[(fore != 0 ? 4 : 2) + SetIndex(set)];
  return static_cast<const uint8_t*>(MapChecked(f, [set](const uint8_t* data, size_t length, std::string* why) {
    return CheckPhraseFile(set, data, length, why);
  }));
}

void FreeDatabase() {
  for (SMapped& f : g_files) {
    if (f.base != nullptr) unmapvfile(f.base, f.handle, f.length);
    f.base = nullptr;
    f.handle = f.length = 0;
    f.complained = false;
  }
  g_tables[0] = g_tables[1] = cjkcore::STemplateFile();
  for (std::vector<int16_t>& v : g_values) std::vector<int16_t>().swap(v);
  g_widest[0] = g_widest[1] = 0;
  SetAdditionalCodes(ESet::kGb, nullptr);
  SetAdditionalCodes(ESet::kBig5, nullptr);
}

}  // namespace hanzirec
