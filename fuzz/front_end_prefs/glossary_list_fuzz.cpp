// A fuzzed glossary list synchronisation reply read by the languages pane
// and the outline rebuilt over it: every record has a URI, the rebuilt
// setting lists each installed glossary at most once, only under a language
// of its own number, and a second rebuild changes nothing.
#include "app/core/app_log.h"
#include "app/prefs/language_prefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

platform::CPlistValue FuzzLanguage(const char* code, int64_t value) {
  platform::CPlistValue entry = platform::CPlistValue::Dict();
  entry.Set(talvero::kLanguageCode, platform::CPlistValue::String(code));
  entry.Set(talvero::kLanguageName, platform::CPlistValue::String(code));
  entry.Set(talvero::kLanguageValue, platform::CPlistValue::Integer(value));
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    talvero::SetAppLogSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  using namespace talvero::prefs;
  const GlossaryRecords records = ParseGlossaryListXML(std::string(reinterpret_cast<const char*>(data), size));
  std::set<std::string> uris;
  for (const auto& [uri, record] : records) {
    if (uri.empty() || !uris.insert(uri).second) std::abort();
  }
  platform::CMemoryDefaults defaults;
  platform::CPlistValue languages = platform::CPlistValue::Array();
  for (int64_t value = 0; value < 4; ++value) languages.Items().push_back(FuzzLanguage(value % 2 ? "fr" : "en", value));
  defaults.Set(talvero::kLanguagesKey, languages);
  CLanguagesModel model(SLanguagesSetup{&defaults, nullptr, nullptr, ""});
  model.SetInstalledGlossaries(records);
  std::set<std::string> listed;
  for (int l = 0; l < model.LanguageCount(); ++l) {
    for (int g = 0; g < model.GlossaryCount(l); ++g) {
      const std::string uri = model.Uri(SItem{l, g});
      const SGlossaryRecord* record = model.Record(uri);
      if (record == nullptr || record->language != l || !listed.insert(uri).second) std::abort();
    }
  }
  const platform::CPlistValue once = model.Languages();
  model.Rebuild();
  if (!(model.Languages() == once)) std::abort();
  return 0;
}
