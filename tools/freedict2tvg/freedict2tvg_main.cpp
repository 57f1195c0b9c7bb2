// tvo-freedict2tvg: converts a FreeDict dictionary (dictd .index and
// .dict.dz) into a signed glossary source file.
//
//   tvo-freedict2tvg [--short] [--version N] [--tvd OUT.tvd] [--pass-file FILE] DICTIONARY OUT.tvg
//
// DICTIONARY is the path without its extension, such as
// /usr/share/dictd/freedict-eng-deu. The signing pass phrase comes from
// --pass-file or the environment variable TVO_TVG_PASS_PHRASE, never from
// the command line.
#include "engine/services/signature/secure_wipe.h"
#include "tools/freedict2tvg/converter.h"
#include "tools/tvg/tvg_writer.h"

#include <cstdio>
#include <string>

namespace {

int Usage() {
  std::fputs(
      "usage: tvo-freedict2tvg [--short] [--version 0|1|2] [--tvd OUT.tvd] [--pass-file FILE] [--uri URI]\n"
      "                        DICTIONARY OUT.tvg\n"
      "DICTIONARY: the dictd files' path without .index/.dict.dz, e.g. /usr/share/dictd/freedict-eng-deu\n"
      "The pass phrase comes from --pass-file or the environment variable TVO_TVG_PASS_PHRASE.\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  FreeDict::SOptions options;
  std::string passFile;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--short") {
      options.shortRecords = true;
    } else if (arg == "--version" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value != "0" && value != "1" && value != "2") return Usage();
      options.version = value[0] - '0';
    } else if (arg == "--tvd" && i + 1 < argc) {
      options.tvd = argv[++i];
    } else if (arg == "--uri" && i + 1 < argc) {
      options.uri = argv[++i];
    } else if (arg == "--pass-file" && i + 1 < argc) {
      passFile = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    return Usage();
  }
  options.base = positional[0];
  options.output = positional[1];
  std::string passPhrase;
  std::string error;
  if (!TVGWriter::ReadPassPhrase(passFile, passPhrase, error)) {
    std::fprintf(stderr, "tvo-freedict2tvg: %s\n", error.c_str());
    return 1;
  }
  options.privateKey = TVGWriter::PrivateKeyRecordOf(passPhrase);
  TVO::SecureWipe(passPhrase.data(), passPhrase.size());
  FreeDict::SResult result;
  const bool ok = FreeDict::Convert(options, result, error);
  TVO::SecureWipe(options.privateKey.data(), options.privateKey.size());
  if (!ok) {
    std::fprintf(stderr, "tvo-freedict2tvg: %s\n", error.c_str());
    return 1;
  }
  std::printf("%llu words, %llu database entries\n", static_cast<unsigned long long>(result.words),
              static_cast<unsigned long long>(result.databaseEntries));
  return 0;
}
