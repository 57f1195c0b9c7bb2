// hanseg_cli: segments a GB or Big5 text file into words, one output line per
// input line, words separated by " / " (in the file's code page).
//
//   tvo-hanseg-cli --gb|--big5 [--dict FOLDER] FILE|-
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "segmentation/hanseg.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tvo-hanseg-cli --gb|--big5 [--dict FOLDER] FILE|-\n");
  return 2;
}

struct SSegmenter {
  int (*open)(const char*);
  void (*close)();
  int (*trans)(const char*, LEXICAL*, int, int*);
  void (*release)(LEXICAL*);
};

// Segments one line; false when the segmenter failed.
bool SegmentLine(const SSegmenter& seg, const std::string& line, std::string* out) {
  // Every entry holds at least one byte of the line, so this many entries
  // never fill up and no word is dropped.
  const int max = static_cast<int>(line.size()) + 2;
  std::vector<LEXICAL> entries(static_cast<size_t>(max), LEXICAL{'2', nullptr});
  int count = 0;
  const int ok = seg.trans(line.c_str(), entries.data(), max, &count);
  out->clear();
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      *out += " / ";
    }
    *out += entries[static_cast<size_t>(i)].word != nullptr ? entries[static_cast<size_t>(i)].word : "";
  }
  for (LEXICAL& e : entries) {
    seg.release(&e);
    e.word = nullptr;
  }
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const SSegmenter gb{OpenDict, CloseDict, TransHanseg, free_lexical};
  const SSegmenter big5{OpenDictB, CloseDictB, TransHansegB, free_lexicalB};
  const SSegmenter* seg = nullptr;
  const char* dict = nullptr;
  const char* path = nullptr;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gb") == 0) {
      seg = &gb;
    } else if (std::strcmp(argv[i], "--big5") == 0) {
      seg = &big5;
    } else if (std::strcmp(argv[i], "--dict") == 0 && i + 1 < argc) {
      dict = argv[++i];
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (seg == nullptr || path == nullptr) {
    return Usage();
  }
  if (dict != nullptr) {
    folder = dict;
    if (folder.empty() || folder.back() != '/') {
      folder += '/';
    }
  }
  std::string text;
  if (std::strcmp(path, "-") == 0) {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tvo-hanseg-cli: cannot read %s\n", path);
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seg->open(dict != nullptr ? folder.c_str() : nullptr) == 0) {
    std::fprintf(stderr, "tvo-hanseg-cli: cannot open the dictionaries%s%s\n", dict != nullptr ? " in " : "",
                 dict != nullptr ? dict : " beside the library");
    seg->close();
    return 1;
  }
  int status = 0;
  size_t start = 0;
  std::string words;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    start = end + 1;
    if (!SegmentLine(*seg, line, &words)) {
      std::fprintf(stderr, "tvo-hanseg-cli: out of memory\n");
      status = 1;
      break;
    }
    std::fwrite(words.data(), 1, words.size(), stdout);
    std::fputc('\n', stdout);
  }
  seg->close();
  return status;
}
