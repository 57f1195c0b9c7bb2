// Rules loader and transformation: the first line is a word, the rest a
// rules text. A rule set that loads must key the word inside its bounds.
#include "engine/linguistics/corrections/phonetic/phon_errors.h"
#include "engine/linguistics/corrections/phonetic/phonet_rules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string word = input.substr(0, std::min(newline, input.size())).c_str();
  std::istringstream rules(newline == std::string::npos ? "" : input.substr(newline + 1));
  std::unique_ptr<phon::PhonetParmsImpl> parms;
  try {
    parms.reset(phon::load_phonet_rules(rules));
  } catch (const phon::Exception&) {
    return 0;
  }
  phon::init_phonet_charinfo(*parms);
  phon::init_phonet_hash(*parms);
  std::vector<char> out(word.size() + 1);
  const int length = phon::phonet(word.c_str(), out.data(), *parms);
  if (length < 0 || static_cast<size_t>(length) > word.size() || out[static_cast<size_t>(length)] != 0) {
    std::abort();
  }
  return 0;
}
