#pragma once
// The committed Japanese template file for the fuzz targets of the Japanese
// recognizer, and the means to put files beside the library in memory.
#include "fuzz/memory_files.h"
#include "ocr/kanjirec/kanjirec.h"
#include "ocr/libfolder/lib_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

inline const std::vector<uint8_t>& FuzzJapaneseModel() {
  static const std::vector<uint8_t> file = [] {
    std::ifstream in(FUZZ_JOCR_PATH, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != kanjirec::kTemplateFileSize) std::abort();
    return bytes;
  }();
  return file;
}

// Writes a file into the library's folder (in memory) and points the
// library there, forgetting what it mapped before.
inline void PutBesideJapaneseLibrary(const char* name, const uint8_t* data, size_t size) {
  static const char kFolder[] = "/tvo_kanjirec_fuzz";
  WriteFuzzMemoryFile(kFolder, name, data, size);
  kanjirec::FreeDatabase();
  szPath = std::string(kFolder) + "/";
}

// A fixed character image: a box with a bar through it.
inline CharInfo FuzzJapaneseCharacter(std::vector<uint8_t>& pixels) {
  pixels.assign(24 * 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) pixels[y * 24 + x] = (x < 2 || x > 21 || y < 2 || y > 21 || y == 11) ? 1 : 0;
  CharInfo info{};
  info.wFlag = 0xF0;
  info.wExtSet = 1;
  info.width = 24;
  info.height = 24;
  info.pImage = pixels.data();
  return info;
}
