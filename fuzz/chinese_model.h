#pragma once

// The committed Chinese template files for the fuzz targets of the Chinese
// recognizer, and the means to put files beside the library in memory.

#include "fuzz/memory_files.h"
#include "ocr/hanzirec/hanzirec.h"
#include "ocr/libfolder/lib_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline const std::vector<uint8_t>& FuzzChineseModel(hanzirec::ESet set) {
  static const auto load = [](const char* path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size) std::abort();
    return bytes;
  };
  static const std::vector<uint8_t> gb = load(FUZZ_COCR_SIM_PATH, hanzirec::kGbFileSize);
  static const std::vector<uint8_t> big5 = load(FUZZ_COCR_TRAD_PATH, hanzirec::kBig5FileSize);
  return set == hanzirec::ESet::kGb ? gb : big5;
}

inline const char* FuzzChineseModelName(hanzirec::ESet set) {
  return set == hanzirec::ESet::kGb ? "cocr_sim" : "cocr_trad";
}

// Writes a file into the library's folder (in memory) and points the
// library there, forgetting what it mapped before.
inline void PutBesideChineseLibrary(const char* name, const uint8_t* data, size_t size) {
  static const char kFolder[] = "/tvo_hanzirec_fuzz";
  WriteFuzzMemoryFile(kFolder, name, data, size);
  hanzirec::FreeDatabase();
  szPath = std::string(kFolder) + "/";
}

// A fixed character image of the set: a box with a bar through it.
inline CharInfo FuzzChineseCharacter(std::vector<uint8_t>& pixels, hanzirec::ESet set) {
  pixels.assign(24 * 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) pixels[y * 24 + x] = (x < 2 || x > 21 || y < 2 || y > 21 || y == 11) ? 1 : 0;
  CharInfo info{};
  info.wFlag = 0xD0;
  info.wSubset = set == hanzirec::ESet::kGb ? 32 : 16;
  info.wExtSet = 1;
  info.wHanja = 1;
  info.width = 24;
  info.height = 24;
  info.pImage = pixels.data();
  return info;
}
