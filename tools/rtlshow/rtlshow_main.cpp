// tvo-rtlshow: shows right-to-left reordering, the paragraph bidirectional
// algorithm and ParseLine on text given as UTF-8.

#include "tools/rtlshow/rtl_show.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: tvo-rtlshow reorder [--charset LETTER] [--base rtl|ltr] [--display rtl|ltr] [--markup|--term] TEXT\n"
    "       tvo-rtlshow bidi [--dir rtl|ltr|auto] TEXT\n"
    "       tvo-rtlshow parse --pos BYTE [--insert CHAR] [--delims default|SET] [--count N] TEXT [PATTERN...]\n"
    "\n"
    "reorder: converts TEXT to the charset of LETTER (L Hebrew 1255, the default;\n"
    "M Arabic 1256), reorders it for display and prints the visual text and the\n"
    "input offset of each output byte. --markup treats tags and entities as\n"
    "markup; --term reorders a glossary term.\n"
    "bidi: prints the paragraph in visual order by the bidirectional algorithm\n"
    "and the logical index of each shown character.\n"
    "parse: prints the ranges of TEXT that the patterns find around byte BYTE\n"
    "(UTF-8 mode); without patterns, the delimited segment.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

bool Direction(const std::string& value, e_dir& out) {
  if (value == "rtl") {
    out = DIR_RTL;
  } else if (value == "ltr") {
    out = DIR_LTR;
  } else {
    return false;
  }
  return true;
}

bool Integer(const std::string& value, int& out) {
  char* end = nullptr;
  long parsed = strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != 0 || parsed < -1000000 || parsed > 1000000) {
    return false;
  }
  out = static_cast<int>(parsed);
  return true;
}

int Print(const rtlshow::SShown& shown) {
  if (!shown.ok) {
    std::cerr << "tvo-rtlshow: " << shown.error << "\n";
    return 1;
  }
  std::cout << shown.text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::string command = argv[1];
  std::vector<std::string> free;
  rtlshow::SReorderRequest reorder;
  rtlshow::SParseRequest parse;
  int bidiDirection = -1;
  bool havePosition = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--markup") {
      reorder.markup = true;
    } else if (arg == "--term") {
      reorder.term = true;
    } else if (arg == "--charset" && hasValue) {
      std::string value = argv[++i];
      if (value.size() != 1) {
        return Usage();
      }
      reorder.charsetLetter = value[0];
    } else if (arg == "--base" && hasValue) {
      if (!Direction(argv[++i], reorder.base)) {
        return Usage();
      }
    } else if (arg == "--display" && hasValue) {
      if (!Direction(argv[++i], reorder.display)) {
        return Usage();
      }
    } else if (arg == "--dir" && hasValue) {
      std::string value = argv[++i];
      bidiDirection = value == "rtl" ? 1 : value == "ltr" ? 0 : value == "auto" ? -1 : -2;
      if (bidiDirection == -2) {
        return Usage();
      }
    } else if (arg == "--pos" && hasValue) {
      if (!Integer(argv[++i], parse.position)) {
        return Usage();
      }
      havePosition = true;
    } else if (arg == "--insert" && hasValue) {
      std::string value = argv[++i];
      if (value.size() != 1) {
        return Usage();
      }
      parse.insert = value[0];
    } else if (arg == "--delims" && hasValue) {
      parse.delimiters = argv[++i];
    } else if (arg == "--count" && hasValue) {
      if (!Integer(argv[++i], parse.count)) {
        return Usage();
      }
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      free.push_back(arg);
    }
  }
  if (free.empty()) {
    return Usage();
  }
  if (command == "reorder" && free.size() == 1 && !(reorder.markup && reorder.term)) {
    reorder.utf8 = free[0];
    return Print(rtlshow::Reorder(reorder));
  }
  if (command == "bidi" && free.size() == 1) {
    return Print(rtlshow::Bidi(free[0], bidiDirection));
  }
  if (command == "parse" && havePosition) {
    parse.utf8 = free[0];
    parse.patterns.assign(free.begin() + 1, free.end());
    return Print(rtlshow::Parse(parse));
  }
  return Usage();
}
