// The rule language through the parser and the list: the input is split at
// the first three 0xFF bytes into the word, the code, the titles table and
// the rules blob (given plain: it is scrambled here, so the fuzzer reaches
// the rule text). A failure must be a thrown text, and the XML of what was
// made before it is still written.
#include "engine/foundation/io/memory_streams.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::string parts[4];
  int part = 0;
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == 0xFF && part < 3) {
      ++part;
    } else {
      parts[part] += static_cast<char>(data[k]);
    }
  }
  std::string blob = parts[3];
  // Bytes after the count and offsets are rule text: scramble them as stored.
  if (blob.size() >= 4) {
    const uint32_t count = static_cast<uint8_t>(blob[0]) | (static_cast<uint8_t>(blob[1]) << 8);
    for (size_t k = 4 * (static_cast<size_t>(count) + 2); k < blob.size(); ++k) {
      blob[k] = static_cast<char>(static_cast<uint8_t>(blob[k]) ^ kConjugationRulesKey);
    }
  }
  BufferReader rules(blob.data(), static_cast<int>(blob.size()));
  ConjugationsList list{CCharset('B'), CCharset(static_cast<char>('A' + (size % 21)))};
  try {
    ConjugationRulesParser parser(rules, (size & 1) != 0);
    parser.GetConjugations(TVO::BaseString<char>(parts[0]), TVO::BaseString<char>(parts[1]), list);
  } catch (TVO::BaseString<char>* message) {
    if (message == nullptr) std::abort();
    delete message;
  }
  for (const Conjugation& c : list.GetConjugationsVector()) {
    if (c.m_word.size() > 5 * parts[0].size()) std::abort();
  }
  BufferReader titles(parts[2].data(), static_cast<int>(parts[2].size()));
  TVO::BaseString<wchar_t> xml;
  list.GetXML(titles, xml);
  return 0;
}
