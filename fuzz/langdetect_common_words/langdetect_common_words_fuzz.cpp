// Feeds a fuzzed common-words file to the language detection and then a
// fuzzed text: the input is split at the first 0x01 byte into the file and
// the text (UTF-8, invalid sequences dropped by the widening below). The
// file goes through a scratch file of this process, since the reader reads
// files.
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/text_language_detection.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\x01');
  const std::string file = input.substr(0, cut);
  const std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  static const std::string path = "/tmp/tvo_langdetect_fuzz_" + std::to_string(getpid()) + ".txt";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  const std::wstring widePath(path.begin(), path.end());

  CTextLanguageDetection detection;
  if (!detection.InitCommonWordsForLanguageMap(widePath.c_str(), CDefaultLexicalParser::s_wszWordSeperators)) {
    abort();  // a readable file always loads
  }
  TVO::BaseString<wchar_t> wide;
  for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
  int32_t languages[69];
  const int count = detection.FindTextLanguages(wide.c_str(), languages, 69);
  if (count < 0 || count > 69) abort();
  std::remove(path.c_str());
  return 0;
}
