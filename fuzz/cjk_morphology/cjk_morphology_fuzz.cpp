// The Chinese, Japanese and Korean morphologies over fuzzed lines and clicks
// against a small glossary of each language (words that share initials,
// a verb and an adjective stem, a half-width form). Byte 0 picks the
// service (mod 3); bytes 1-2 the click, signed little-endian (negative: the
// whole text); the rest are 16-bit units of the line, so lone surrogates,
// sound marks and half-width forms come. Every term must lie inside the
// line, and a click outside it must give its code and no term.
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/search_context.h"
#include "engine/linguistics/morphology/cjk_morphology.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/testing/words_fixture.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

using WString = TVO::BaseString<wchar_t>;

struct SGlossary {
  CLookupFileAttributes* installed = nullptr;
  CGlossarySearch search;
  CSimpleTransContext context{nullptr};
};

SGlossary* Attach(const std::string& folder, const char* name, uint8_t language, char charset,
                  const std::vector<SFixtureWord>& words) {
  const std::string path = folder + "/" + name;
  WString wide;
  ConvertTextFormat(path.data(), static_cast<uint32_t>(path.size()), kUtf8CodePage, wide);
  if (!WriteTVDFixtureFile(wide, BuildTVDFixture(MakeWordsFixture(language, charset, words, name)))) std::abort();
  auto* glossary = new SGlossary();
  SGlossaryLoadOptions options;
  if (LoadInstalledGlossary(wide, options, glossary->installed) != 0 ||
      AttachGlossarySearch(glossary->installed, glossary->search, &glossary->context) != 0) {
    std::abort();
  }
  return glossary;
}

// The three glossaries, attached once for the whole run.
SGlossary* Glossary(int service) {
  static SGlossary* glossaries[3] = {};
  if (glossaries[0] == nullptr) {
    static char pattern[] = "/tmp/cjk_morphology_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    // The glossaries stay mapped for the whole run; their folder goes at exit.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(pattern, ignored);
    });
    glossaries[0] = Attach(pattern, "zh.tvd", 10, 'G', {{"中华"}, {"中华人民共和国"}, {"人民"}, {"人民共和国"}, {"人"}});
    glossaries[1] = Attach(pattern, "ja.tvd", 8, 'E',
                           {{"行き", '2'}, {"高", '1'}, {"本", '0'}, {"ガイド"}, {"ABC"}, {"見"}});
    glossaries[2] = Attach(pattern, "ko.tvd", 12, 'J', {{"학생"}, {"사람"}});
  }
  return glossaries[service];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const int service = data[0] % 3;
  const auto click = static_cast<int32_t>(static_cast<int16_t>(data[1] | (data[2] << 8)));
  WString line;
  for (size_t i = 3; i + 1 < size; i += 2) {
    line.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  std::unique_ptr<IMorphology> morphology;
  if (service == 0) {
    morphology = std::make_unique<CChineseMorphology>();
  } else if (service == 1) {
    morphology = std::make_unique<CJapaneseMorphology>();
  } else {
    morphology = std::make_unique<CKoreanMorphology>();
  }
  const auto last = static_cast<int32_t>(line.size()) - 1;
  WString word = line;
  int32_t ownClick = click;
  CSearchTermSet terms;
  const int result = morphology->ChangeToBaseForm(word, ownClick, 0, last, &Glossary(service)->search, &terms);
  for (const CSearchTerm& term : terms) {
    if (term.m_from < 0 || term.m_to > last || term.m_from > term.m_to + 1) std::abort();
  }
  if (service != 2 && click >= static_cast<int32_t>(line.size()) && (result != kInvalidClickPointCode || !terms.empty())) {
    std::abort();
  }
  return 0;
}
