// The English word list's reader on arbitrary file contents, then the
// search on every token of the same bytes.
//
// Input: the whole of dict.dat. A list that loads must hold its words in
// order, within the limits, and the search must find exactly the words a
// scan of the list holds (ASCII case aside); once freed nothing is found.
#include "fuzz/memory_files.h"
#include "ocr/spellfix/spellfix.h"
#include "ocr/spellfix/word_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace spellfix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryFileEnvironment& files = FuzzMemoryFiles();
  const std::string path = "/dict.dat";
  {
    std::unique_ptr<IFile> file = files.Open(path, "w", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size) || file->Close() != 0) std::abort();
  }
  SEngDictionary* handle = nullptr;
  const int32_t loaded = LoadWordListFile(path, &handle);
  if (loaded != kLoaded) {
    if (loaded != kOutOfOrder || handle != nullptr || LoadedWordCount() != 0) std::abort();
    return 0;
  }
  const int32_t count = LoadedWordCount();
  if (count > kMaxWords) std::abort();
  size_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* w = LoadedWord(i);
    const size_t n = std::strlen(w);
    if (n == 0 || n > static_cast<size_t>(kMaxToken)) std::abort();
    if (i > 0 && CompareFolded(LoadedWord(i - 1), w) > 0) std::abort();
    bytes += n + 1;
    if (StringInDict(w, handle) != 1) std::abort();
  }
  if (bytes > static_cast<size_t>(kWordBufferBytes)) std::abort();
  // Every run of bytes between white space as a word to look up.
  std::string token;
  auto probe = [&]() {
    bool listed = false;
    for (int32_t i = 0; i < count && !listed; ++i) listed = CompareFolded(LoadedWord(i), token.c_str()) == 0;
    if (StringInDict(token.c_str(), handle) != (listed ? 1 : 0)) std::abort();
    int32_t prefix = -1;
    if (FindWordWithPrefix(token.c_str(), prefix) != (listed ? 1 : 0) || prefix < 0 ||
        prefix > static_cast<int32_t>(token.size()))
      std::abort();
    token.clear();
  };
  for (size_t i = 0; i < size && i < 4096; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == 0) {
      if (!token.empty()) probe();
    } else {
      token += c;
    }
  }
  if (!token.empty()) probe();
  const char* first = count > 0 ? LoadedWord(0) : nullptr;
  std::string kept = first != nullptr ? first : "";
  EngFreeDictionary(&handle);
  if (handle != nullptr || LoadedWordCount() != 0) std::abort();
  if (!kept.empty() && StringInDict(kept.c_str(), nullptr) != 0) std::abort();
  return 0;
}
