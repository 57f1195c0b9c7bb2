// Reads fuzzed bytes as a MIME types file ("type ext ext ..." lines) and
// looks up every extension the file names and a few that it does not.
#include "engine/foundation/languages/language_tables.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string& FilePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("tvo_mime_types_fuzz_" + std::to_string(getpid()))).string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string& path = FilePath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  CMimeTypesMap map;
  const std::wstring wide(path.begin(), path.end());
  map.Init(TVO::BaseString<wchar_t>(wide.c_str()));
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
  std::remove(path.c_str());
  return 0;
}
