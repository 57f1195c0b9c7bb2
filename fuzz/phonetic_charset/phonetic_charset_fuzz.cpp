// Character-set data text: a language set up over it either fails with an
// exception or keys words inside their bounds.
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "fuzz/phonetic_fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPlainTextDataSource source;
  source.SetConfiguration(0, "name fuzz\nsoundslike none\nspecial ' -*-\n");
  source.AddCharset("iso8859-1", std::string(reinterpret_cast<const char*>(data), size));
  try {
    phon::Language language(0, source);
    for (const char* word : {"", "a", "word's", "\xff\x80\x01"}) {
      if (language.to_soundslike(word).size() > std::string(word).size()) {
        std::abort();
      }
      try {
        phon::check_if_valid(language, word);
      } catch (const phon::Exception&) {
      }
    }
  } catch (...) {
  }
  return 0;
}
