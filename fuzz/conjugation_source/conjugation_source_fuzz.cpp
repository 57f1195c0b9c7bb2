// The rules and titles texts (tvo-conj, sample descriptions): the input is
// split at its first 0xFF byte into the rules text and the titles text. A
// text that compiles must give a blob the rules parser loads, with one
// structure per structure line, each of which runs or throws a text.
#include "engine/foundation/io/memory_streams.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"
#include "engine/linguistics/morphology/conjugation/conjugation_source.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xFF');
  const std::string rules = input.substr(0, split);
  const std::string titles = split == std::string::npos ? std::string() : input.substr(split + 1);
  std::vector<std::string> structures;
  std::string error;
  const bool parsed = ParseConjugationRulesText(rules, structures, error);
  std::string blob;
  std::string table;
  if (!CompileConjugationTexts(rules, titles, blob, table, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!parsed || table.empty() || table.back() != '|') std::abort();
  BufferReader reader(blob.data(), static_cast<int>(blob.size()));
  try {
    ConjugationRulesParser parser(reader, false);
    if (parser.GetStructureCount() != static_cast<int>(structures.size())) std::abort();
    for (size_t k = 0; k < structures.size() && k < 8; ++k) {
      ConjugationsList list{CCharset('U'), CCharset('U')};
      try {
        parser.GetConjugations(TVO::BaseString<char>("word"), TVO::BaseString<char>(std::to_string(k)), list);
      } catch (TVO::BaseString<char>* message) {
        if (message == nullptr) std::abort();
        delete message;
      }
      BufferReader titlesReader(table.data(), static_cast<int>(table.size()));
      TVO::BaseString<wchar_t> xml;
      list.GetXML(titlesReader, xml);
    }
  } catch (TVO::BaseString<char>* message) {
    // A compiled blob always loads.
    delete message;
    std::abort();
  }
  return 0;
}
