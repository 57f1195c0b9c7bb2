/*
 * Runs a line reader over a list of BMP images and prints what it read. A reader's program fills
 * an SStagesTool and passes it to StagesMain, which parses the arguments, loads all images, calls
 * the tool's read for each image in every round, and prints the texts at the end. CodeText is a
 * helper for turning a reader's stored codes into printable UTF-8. Wrong arguments or unreadable
 * input end the run with status 2 before anything is read.
 */
#pragma once

// The command line the CJK line readers' stage benchmarks share: a list of
// 1-bit BMP line images read by a reader linked statically, with chosen
// correction stages left out, each name printed followed by the text read.

#include "testsupport/linerender/line_image.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace cjkbench {

// A stored code (lead byte low) as UTF-8 through the code page.
inline std::string CodeText(uint16_t code, const char* codePage) {
  // Codes below 128 bypass iconv. Larger ones go in as one byte up to 255, otherwise as two with
  // the low byte first: in GBK, 0xD0D6 becomes the bytes D6 D0, the character 中. An unknown code
  // page or a failed conversion gives "?".
  if (code < 128) return std::string(1, static_cast<char>(code));
  char in[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  const size_t inLength = code < 256 ? 1 : 2;
  iconv_t cd = iconv_open("UTF-8", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = inLength, ol = sizeof out;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  return ok ? std::string(out, sizeof out - ol) : "?";
}

struct SStagesTool {
  const char* program;
  const char* usage;  // the whole --help text
  // Upper limit for --off: stages with bits 1, 2 and 4 give 7.
  long maxOff;        // the sum of every stage's bit
  // A further option of the reader: true when it took the argument.
  std::function<bool(const std::string&)> option;
  // Gets the same decoded image in every round, so any change it makes to the image carries over
  // to the next.
  std::function<std::string(linerender::SLineImage&, int32_t orientation, uint32_t off)> read;
};

inline int StagesMain(int argc, char** argv, const SStagesTool& tool) {
  const auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", tool.program, message.c_str());
    return 2;
  };
  const auto number = [](const char* text, long low, long high, long* out) {
    char* end = nullptr;
    *out = std::strtol(text, &end, 0);
    // Refuses empty text, trailing characters and values out of range. Base 0 also accepts
    // hexadecimal, so 0x5 is 5 and leaves out the stages of bits 1 and 4.
    return end != text && *end == '\0' && *out >= low && *out <= high;
  };
  long orientation = 0, off = 0, repeat = 1;
  std::string listPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Points at the variable the option fills, or is null for any other argument; the range below
    // is chosen by the same pointer.
    long* target = arg == "--orient" ? &orientation : arg == "--off" ? &off : arg == "--repeat" ? &repeat : nullptr;
    if (arg == "-h" || arg == "--help") {
      std::fputs(tool.usage, stdout);
      return 0;
    }
    if (target != nullptr) {
      const long high = target == &orientation ? 3 : target == &off ? tool.maxOff : 1000;
      if (i + 1 >= argc || !number(argv[i + 1], target == &repeat ? 1 : 0, high, target))
        return fail(arg + ": needs a number from " + (target == &repeat ? "1" : "0") + " to " + std::to_string(high));
      ++i;
    } else if (tool.option && tool.option(arg)) {
      // The tool is asked before the unknown-option check, so its options may start with a dash.
      // It also sees the list path and must return false for it.
      continue;
    } else if (!arg.empty() && arg[0] == '-') {
      return fail(arg + ": unknown option (see --help)");
    } else if (listPath.empty()) {
      listPath = arg;
    } else {
      return fail(arg + ": one LIST only");
    }
  }
  if (listPath.empty()) return fail("give the LIST of images (see --help)");
  std::ifstream list(listPath);
  if (!list) return fail(listPath + ": " + std::strerror(errno));
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name);)
    if (!name.empty()) names.push_back(name);
  // All images are decoded before the first read, so the repeated rounds do no file access here.
  std::vector<linerender::SLineImage> images(names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    std::ifstream in(names[k], std::ios::binary);
    if (!in) return fail(names[k] + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!linerender::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &images[k], &error))
      return fail(names[k] + ": " + error);
  }
  std::vector<std::string> texts(names.size());
  for (long round = 0; round < repeat; ++round)
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string text = tool.read(images[k], static_cast<int32_t>(orientation), static_cast<uint32_t>(off));
      // Only the first round's text is kept; later rounds just repeat the work.
      if (round == 0) texts[k] = text;
    }
  for (size_t k = 0; k < names.size(); ++k) std::printf("%s\n%s\n", names[k].c_str(), texts[k].c_str());
  return 0;
}

}  // namespace cjkbench
