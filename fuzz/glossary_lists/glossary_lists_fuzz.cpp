// Reads fuzzed bytes as a glossary classifications file and as a better
// glossary names file, then asks both maps about every URI they hold and a
// few they do not. The files are written to memory.
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/server/content/glossary_text_maps.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/fuzz.txt", "wb", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) return 0;
  }
  CGlossaryClassifications classifications;
  classifications.InitFromFile(TVO::BaseString<wchar_t>(L"/fuzz.txt"));
  for (const auto& [uri, record] : classifications.GetAll()) {
    if (classifications.GetGlossaryClassification(uri) != &record) __builtin_trap();
    for (const auto& [language, level] : record.languages) {
      if (level <= 0) __builtin_trap();
      if (language >= 0 && !classifications.IsLanguageUsed(language)) __builtin_trap();
    }
  }
  for (int language = -1; language <= CGlossaryClassifications::kLanguageFlags; ++language) {
    classifications.IsLanguageUsed(language);
  }
  CBetterDictionaryNames names;
  names.Init(TVO::BaseString<wchar_t>(L"/fuzz.txt"));
  TVO::BaseString<wchar_t> name;
  for (const auto& [uri, record] : classifications.GetAll()) names.GetBetterDictionaryName(uri, name);
  for (const char* uri : {"", "TVO!eng-fra", "\t"}) names.GetBetterDictionaryName(uri, name);
  return 0;
}
