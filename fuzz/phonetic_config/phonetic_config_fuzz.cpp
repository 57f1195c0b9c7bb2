// Configuration text: read into the store directly, then used to set a
// language up over an ASCII character set (with a small rules text).
#include "engine/linguistics/corrections/phonetic/phon_config.h"
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "fuzz/phonetic_fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  phon::PhonConfigImpl store(phon::kLangConfigName, phon::kLangConfigKeys, phon::kLangConfigKeysEnd);
  std::istringstream in(text);
  store.read_in_stream(in);
  store.retrieve_int("run-together-limit");
  store.read_in_string(text.c_str());

  CPlainTextDataSource source;
  source.SetConfiguration(0, text);
  source.SetRules(0, "version 1\nAB X\nA^ Y\nB(CD)-< E\n");
  source.AddCharset("iso8859-1", FuzzAsciiCharset());
  try {
    phon::Language language(0, source);
    if (language.to_soundslike("abcd").size() > 4 && language.soundslike().name() != std::string("none")) {
      std::abort();
    }
  } catch (...) {
  }
  return 0;
}
