// tvo-textconv: converts text between the engine's code pages and shows the
// engine's case rule.

#include "tools/textconv/text_converter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: tvo-textconv [--from CP] [--to CP] [--case] [--hex] [--lenient] [-o OUTPUT] [INPUT]\n"
    "       tvo-textconv --list\n"
    "\n"
    "Converts INPUT (standard input when absent) from one code page to another\n"
    "(both UTF-8 by default). A code page is its number (1252) or its name\n"
    "(CP1252, UTF-8, CP936). --case writes every line with its upper- and\n"
    "lower-cased forms by the engine's case rule. --hex writes the resulting\n"
    "bytes as hexadecimal numbers. A conversion that would lose characters is\n"
    "an error unless --lenient is given: then undecodable bytes are dropped and\n"
    "characters the target lacks become \"?\".\n";

int Fail(const std::string& message) {
  std::cerr << "tvo-textconv: " << message << "\n";
  return 1;
}

bool ReadAll(const std::string& path, std::string& text) {
  if (path.empty()) {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    text = buffer.str();
    return !std::cin.bad();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::string from = "UTF-8";
  std::string to = "UTF-8";
  std::string inputPath;
  std::string outputPath;
  bool caseRule = false;
  bool hex = false;
  bool lenient = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) {
        return false;
      }
      target = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--list") {
      for (const textconv::SCodePageInfo& info : textconv::ListCodePages()) {
        std::cout << info.codePage << "\t" << info.name
                  << (info.codePage == 0 ? "\t(the default code page)" : "")
                  << (info.available ? "" : "\t(not available on this machine)") << "\n";
      }
      return 0;
    }
    if (arg == "--from" || arg == "-f") {
      if (!value(from)) return Fail("--from needs a code page");
    } else if (arg == "--to" || arg == "-t") {
      if (!value(to)) return Fail("--to needs a code page");
    } else if (arg == "-o" || arg == "--output") {
      if (!value(outputPath)) return Fail("-o needs a file name");
    } else if (arg == "--case") {
      caseRule = true;
    } else if (arg == "--hex") {
      hex = true;
    } else if (arg == "--lenient") {
      lenient = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::cerr << kUsage;
      return Fail("unknown option " + arg);
    } else if (inputPath.empty()) {
      inputPath = arg == "-" ? std::string() : arg;
    } else {
      return Fail("only one input file can be given");
    }
  }

  const auto fromPage = textconv::ParseCodePage(from);
  if (!fromPage) return Fail("unknown code page \"" + from + "\" (see --list)");
  const auto toPage = textconv::ParseCodePage(to);
  if (!toPage) return Fail("unknown code page \"" + to + "\" (see --list)");

  std::string input;
  if (!ReadAll(inputPath, input)) {
    return Fail("cannot read " + (inputPath.empty() ? std::string("standard input") : inputPath) + ": " +
                std::strerror(errno));
  }
  const textconv::SConversion result = caseRule ? textconv::ShowCaseRule(input, *fromPage, *toPage)
                                                : textconv::ConvertText(input, *fromPage, *toPage);
  if (!result.error.empty()) {
    return Fail(result.error);
  }
  if (result.undecodableInput) {
    std::cerr << "tvo-textconv: the input holds bytes that are not valid in code page " << *fromPage
              << (lenient ? "; they were dropped" : "") << "\n";
  }
  if (result.unmappableOutput) {
    std::cerr << "tvo-textconv: some characters have no form in code page " << *toPage
              << (lenient ? "; they became \"?\"" : "") << "\n";
  }
  if ((result.undecodableInput || result.unmappableOutput) && !lenient) {
    return Fail("nothing written; use --lenient to accept the loss");
  }

  const std::string bytes = hex ? textconv::HexDump(result.output) : result.output;
  if (outputPath.empty()) {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write standard output");
  }
  std::ofstream file(outputPath, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file ? 0 : Fail("cannot write " + outputPath);
}
