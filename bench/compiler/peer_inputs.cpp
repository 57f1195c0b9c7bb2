// Writes the entries of a FreeDict dictionary (dictd form) as the inputs of
// the glossary compiler's peers, the same entries the converter turns into
// a glossary source file:
//   PREFIX.tsv  tabfile input: "headword TAB definition", the definition's
//               line breaks as \n and backslashes as \\ (tabs become spaces)
//   PREFIX.c5   dictfmt -c5 input: each entry under a line of underscores
//
//   tvo_compiler_peer_inputs DICTIONARY PREFIX
#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/dictd.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tvo_compiler_peer_inputs DICTIONARY PREFIX\n", stderr);
    return 2;
  }
  const std::string base = argv[1];
  const std::string prefix = argv[2];
  std::ifstream indexFile(base + ".index", std::ios::binary);
  const std::string index((std::istreambuf_iterator<char>(indexFile)), std::istreambuf_iterator<char>());
  std::vector<Dictd::SIndexEntry> entries;
  std::string dict, error;
  if (!Dictd::ParseIndex(index, entries, error) || !Dictd::ReadDictionary(base + ".dict.dz", dict, error)) {
    std::fprintf(stderr, "tvo_compiler_peer_inputs: %s\n", error.c_str());
    return 1;
  }
  std::string tsv, c5;
  size_t written = 0;
  for (const Dictd::SIndexEntry& entry : entries) {
    if (FreeDict::IsDatabaseEntry(entry) || entry.offset + entry.length > dict.size()) continue;
    const FreeDict::SEntry split = FreeDict::ParseEntry(std::string_view(dict).substr(entry.offset, entry.length));
    c5 += "_____\n\n" + split.headword + "\n" + split.body + "\n";
    std::string line = split.headword;
    for (char& c : line) {
      if (c == '\t' || c == '\n') c = ' ';
    }
    line += '\t';
    for (char c : split.body) {
      if (c == '\n') {
        line += "\\n";
      } else if (c == '\\') {
        line += "\\\\";
      } else {
        line += c == '\t' ? ' ' : c;
      }
    }
    tsv += line + "\n";
    ++written;
  }
  std::ofstream(prefix + ".tsv", std::ios::binary) << tsv;
  std::ofstream(prefix + ".c5", std::ios::binary) << c5;
  std::printf("%zu entries\n", written);
  return 0;
}
