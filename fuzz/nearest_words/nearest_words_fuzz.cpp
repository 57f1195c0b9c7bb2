// The nearest-words generator and the standard corrections engine over a
// glossary whose words sequence (every stored word with its phonetic key)
// is the input. The first byte gives the seed's length in 16-bit units (its
// low 6 bits) and after how many questions the request stops (its top 2
// bits: never, or after 1, 2 or 3); the seed's units follow, little-endian,
// so that lone surrogates and characters outside the code page come; the
// rest is the section's plain bytes. The glossary is the fixture sample
// with that section, written to a folder of the process's own.
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/linguistics/corrections/engine/corrections_engine.h"
#include "engine/linguistics/corrections/engine/nearest_words_generator.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using WString = TVO::BaseString<wchar_t>;

// Stops once it was asked more than its limit (0: never).
class CStopAfter : public CSimpleTransContext {
public:
  explicit CStopAfter(int limit) : m_limit(limit) {}
  bool IsTimeToStop() const override { return m_limit != 0 && ++m_asked > m_limit; }

private:
  int m_limit;
  mutable int m_asked = 0;
};

const std::string& GlossaryPath() {
  static const std::string path = [] {
    static char pattern[] = "/tmp/nearest_words_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(pattern, ignored);
    });
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    CMetaphone::Get().SetDataFilePath(WideFromBytes(TVO_TEST_METAPHONE_DAT));
    UseMorphologyLanguageServices();
    return std::string(pattern) + "/glossary.tvd";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const size_t seedUnits = std::min<size_t>(data[0] & 0x3F, (size - 1) / 2);
  WString seed;
  for (size_t k = 0; k < seedUnits; ++k) {
    seed.push_back(static_cast<wchar_t>(data[1 + 2 * k] | (data[2 + 2 * k] << 8)));
  }
  const size_t from = 1 + 2 * seedUnits;
  const std::string plain(reinterpret_cast<const char*>(data) + from, size - from);
  std::string scrambled(plain.size(), '\0');
  TVDFormat::Scramble(plain.data(), scrambled.data(), plain.size(), 0);
  STVDFixture fixture = MakeSampleFixture();
  fixture.rawSections[11] = scrambled;
  // Keys of the loaded rules, so the fuzzed sequence is read, not refused.
  CMetaphone::Get().GetRulesVersion(0, fixture.phoneticRules);
  const std::string& path = GlossaryPath();
  if (!WriteTVDFixtureFile(WideFromBytes(path), BuildTVDFixture(fixture))) std::abort();

  CLookupFileAttributes* installed = nullptr;
  if (LoadInstalledGlossary(WideFromBytes(path), SGlossaryLoadOptions(), installed) != 0) {
    return 0;
  }
  const int stopAfter = data[0] >> 6;
  CStopAfter context(stopAfter);
  CGlossarySearch search;
  if (AttachGlossarySearch(installed, search, &context) == 0) {
    CNearestDictionaryWordsGenerator generator(&search, 4, 2, 4);
    CGeneratedWordsList out;
    generator.GenerateWords(seed, 0, &context, out);
    CStopAfter again(stopAfter);
    CStandardDictCorrectionsEngine engine(&search, 50);
    CGeneratedWordsList seeds;
    seeds.push_back(new CGeneratedWordProperties(seed, 0));
    BXMLResult result(&again, kResultCorrections);
    engine.GetCorrectionsResults(seeds, result, &again);
  }
  search.Detach();
  installed->DereferenceObject(nullptr);
  return 0;
}
