// The client's side of the words-to-glossary index: a text, a click and
// flags from a request, run through FindGlossaries, the automatic
// glossaries, the filters and the client's order against a small index
// built once over three fixture glossaries. Input: byte 0 flags (bit 0
// whole text, bit 1 also-source), bytes 1-2 the click (signed, big-endian),
// byte 3 a wanted language, the rest the text in UTF-8.
#include "engine/foundation/files/bfile.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_linguistics.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/w2u/folder_content_map.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

WString Wide(const std::string& s) {
  WString out;
  if (ConvertTextFormat(s.data(), static_cast<uint32_t>(s.size()), 65001, out) != 0) {
    out.clear();
    for (unsigned char c : s) {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::string BE32(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

void WriteGlossary(const std::string& path, const std::string& uri, int source, int target, uint32_t flags,
                   const std::vector<std::pair<std::string, std::string>>& terms) {
  STVDFixture f;
  f.properties[1] = "Glossary " + uri;
  f.properties[7] = std::string(1, static_cast<char>(source));
  f.properties[8] = std::string(1, static_cast<char>(target));
  f.properties[12] = BE32(static_cast<uint32_t>(terms.size()));
  f.properties[17] = BE32(flags);
  f.properties[55] = uri;
  for (const auto& [text, definition] : terms) {
    STVDFixtureTerm term;
    term.text = text;
    term.definitions.push_back({definition, "", std::nullopt});
    f.terms.push_back(term);
  }
  WriteTVDFixtureFile(Wide(path), BuildTVDFixture(f));
}

struct SIndex {
  std::string folder;
  std::unique_ptr<CFolderContentMap> map;
  std::unique_ptr<CGlossaryIndependentLookup> index;
  std::set<NString> excluded = {"fuzz!excluded"};
};

SIndex* s_index = nullptr;

// The index and its folder go when the process ends.
void RemoveIndex() {
  if (s_index != nullptr) {
    const std::string folder = s_index->folder;
    delete s_index;
    s_index = nullptr;
    BFile::RemoveDirectoryTree(Wide(folder), true);
  }
}

SIndex& Index() {
  static SIndex* index = [] {
    char pattern[] = "/tmp/w2u_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      std::abort();
    }
    const std::string folder = std::string(made) + "/";
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    CMetaphone::Get().SetDataFilePath(Wide(TVO_TEST_METAPHONE_DAT));
    UseMorphologyLanguageServices();
    WriteGlossary(folder + "a.tvd", "fuzz!eng-fra", 0, 1, 0x8000 | 0x4,
                  {{"dog", "chien"}, {"ice cream", "glace"}, {"ice", "glace"}, {"house", "maison"}});
    WriteGlossary(folder + "b.tvd", "fuzz!excluded", 1, 0, 0x8000, {{"chien", "dog"}, {"dog", "chien"}});
    WriteGlossary(folder + "c.tvd", "fuzz!heb", 14, 0, 0x8000 | 0x2000, {{"ספר", "book"}});
    WriteGlossary(folder + "d.tvd", "TVOAutoDE!fuzz!eng-fra", 0, 6, 0x8000, {{"dog", "Hund"}});
    auto* made_index = new SIndex;
    made_index->folder = folder;
    s_index = made_index;
    std::atexit(RemoveIndex);
    made_index->map = std::make_unique<CFolderContentMap>(Wide(folder));
    made_index->map->SetAutoGlossaryMap({{6, "DE"}});
    made_index->index =
        std::make_unique<CGlossaryIndependentLookup>(made_index->map.get(), std::vector<NString>{}, &made_index->excluded);
    if (made_index->index->BuildLookupFile(nullptr) != 0) {
      std::abort();
    }
    return made_index;
  }();
  return *index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) {
    return 0;
  }
  SIndex& index = Index();
  const bool whole = (data[0] & 1) != 0;
  const bool alsoSource = (data[0] & 2) != 0;
  const int click = static_cast<int16_t>((data[1] << 8) | data[2]);
  const int language = static_cast<int8_t>(data[3]);
  const WString text = Wide(std::string(reinterpret_cast<const char*>(data + 4), size - 4));

  CDictionariesAndLengthsVector list;
  int start = -1, end = -1;
  if (index.index->FindGlossaries(nullptr, text, click, whole, list, start, end) < 0) {
    return 0;
  }
  const IntList languages = {language, 1, 6};
  index.index->AddAutoGlossaries(list, languages);
  CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(list, {"fuzz!excluded"}, languages, alsoSource);
  CGlossaryClassifications classifications;
  classifications.SetGlossaryClassification("fuzz!eng-fra", {{{-1, 1}, {language, 2}}, {{"G", 1}}});
  const ResultClassificationLevel level =
      CGlossaryIndependentLookup::GetHighestResultClassificationLevel(&classifications, list);
  CGlossaryIndependentLookup::RemoveLowerClassResults(&classifications, level, list);
  CGlossaryIndependentLookup::SortClientGlossariesVector(&classifications, list, languages, {"fuzz!heb"}, "G");
  list.FindAndEraseByURI("fuzz!eng-fra");
  return 0;
}
