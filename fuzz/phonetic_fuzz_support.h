#pragma once
// A plain-text data source with an ASCII character set, for the fuzz
// targets that set a language up from one fuzzed text.
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"

#include <cctype>
#include <string>

inline std::string FuzzAsciiCharset() {
  std::string text = "ascii\nfields\n";
  for (int b = 0; b < 256; ++b) {
    const bool letter = b < 128 && std::isalpha(b);
    const int lower = b < 128 ? std::tolower(b) : b;
    const int upper = b < 128 ? std::toupper(b) : b;
    text += std::to_string(b) + (letter ? " letter " : " other ") + std::to_string(lower) + " " +
            std::to_string(upper) + " " + std::to_string(lower) + " " + std::to_string(letter ? upper : 0) + " " +
            std::to_string(lower) + " " + std::to_string(b) + "\n";
  }
  return text;
}
