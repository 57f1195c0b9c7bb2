// Reads fuzzed bytes as a MIME types file ("type ext ext ..." lines) and
// looks up every extension the file names and a few that it does not. The
// file is written to memory.
#include "engine/foundation/languages/language_tables.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/fuzz.types", "wb", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) return 0;
  }

  CMimeTypesMap map;
  map.Init(TVO::BaseString<wchar_t>(L"/fuzz.types"));
  TVO::BaseString<char> type;
  for (const wchar_t* extension : {L"html", L"HTML", L"", L"x", L"tar.gz"}) {
    map.GetType(TVO::BaseString<wchar_t>(extension), type);
  }
  // Every whitespace-separated word of the file is looked up as an extension.
  std::wstring word;
  for (size_t i = 0; i <= size; ++i) {
    const unsigned char c = i < size ? data[i] : ' ';
    if (c <= ' ' || c >= 0x7F) {
      if (!word.empty()) map.GetType(TVO::BaseString<wchar_t>(word.c_str()), type);
      word.clear();
    } else {
      word.push_back(static_cast<wchar_t>(c));
    }
  }
  return 0;
}
