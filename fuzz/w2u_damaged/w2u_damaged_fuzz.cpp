// A damaged words-to-glossary index among sound glossaries: the folder is
// loaded as a server finds it, the index's freshness is judged and clicked
// words are looked up through it, their glossaries listed, filtered and
// ordered (the folder and the sound index: w2u_fixture_folder.h).
//  byte 0, bit 0  set: the rest is the whole index file;
//                 clear: the rest is damage done to the sound index, in
//                 3-byte steps (a 16-bit big-endian offset, taken modulo
//                 the file's size, and a byte to exclusive-or there)
//          bit 1  the whole text is looked up (not only the clicked word)
#include "fuzz/w2u_damaged/w2u_fixture_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  W2UFuzz::SIndexFolder& folder = W2UFuzz::IndexFolder();
  const std::string path = folder.folder + "w2u.tvd";
  static const std::string sound = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  if (sound.empty()) std::abort();
  std::string index;
  if ((data[0] & 1) != 0) {
    index.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    index = sound;
    for (size_t at = 1; at + 3 <= size; at += 3) {
      index[((data[at] << 8) | data[at + 1]) % index.size()] ^= static_cast<char>(data[at + 2]);
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(index.data(), 1, index.size(), file) != index.size() || std::fclose(file) != 0) {
    std::abort();
  }
  folder.map->Reload();
  folder.index->CalculateUpdatedState();
  const bool whole = (data[0] & 2) != 0;
  W2UFuzz::FindAndOrder(folder, L"dog", 1, whole, 1, true);
  W2UFuzz::FindAndOrder(folder, L"I like ice cream", 8, whole, 6, false);
  W2UFuzz::FindAndOrder(folder, L"ספר", 0, whole, 0, true);
  return 0;
}
