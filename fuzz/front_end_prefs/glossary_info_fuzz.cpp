// A fuzzed glossary header put through the information page's template:
// nothing of the header reaches the page unescaped, so the page holds no
// markup but the template's own.
//
// Input: the header XML.
#include "app/prefs/language_prefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvero::prefs;
  static const std::string kTemplate = "%Title;%Author;%Description;%CreationDate;%TargetLanguage;%Unknown;%;%-a;";
  const std::string header(reinterpret_cast<const char*>(data), size);
  const std::string page = FillGlossaryInfo(kTemplate, header, MediumDateText);
  // The template's own text after its placeholders: "%;%-a;" stays as it is.
  if (page.size() < 6 || page.compare(page.size() - 6, 6, "%;%-a;") != 0) std::abort();
  for (size_t i = 0; i + 6 < page.size(); ++i) {
    if (page[i] == '<' || page[i] == '>' || page[i] == '"' || page[i] == '\'') std::abort();
  }
  return 0;
}
