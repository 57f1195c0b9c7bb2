#pragma once
// The folder the words-to-glossary targets work in: four fixture glossaries
// (one excluded, one Hebrew with morphology, one automatic German glossary
// of the first) and the index built over them, in a temporary folder of
// the process's own on the disk (the folder map reads folders and file
// times from the system), removed when the process ends.
#include "engine/foundation/files/bfile.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/w2u/folder_content_map.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace W2UFuzz {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

inline std::string BE32(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

inline void WriteGlossary(const std::string& path, const std::string& uri, int source, int target, uint32_t flags,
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
  if (!WriteTVDFixtureFile(WideFromUtf8(path), BuildTVDFixture(f))) std::abort();
}

struct SIndexFolder {
  std::string folder;  // ends with '/'
  std::unique_ptr<CFolderContentMap> map;
  std::unique_ptr<CGlossaryIndependentLookup> index;
  std::set<NString> excluded = {"fuzz!excluded"};
};

inline SIndexFolder*& IndexFolderPointer() {
  static SIndexFolder* folder = nullptr;
  return folder;
}

// Made, with the index built, on the first call of the run.
inline SIndexFolder& IndexFolder() {
  static SIndexFolder* made = [] {
    char pattern[] = "/tmp/w2u_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    auto* folder = new SIndexFolder;
    folder->folder = std::string(pattern) + "/";
    IndexFolderPointer() = folder;
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    CMetaphone::Get().SetDataFilePath(WideFromUtf8(TVO_TEST_METAPHONE_DAT));
    UseMorphologyLanguageServices();
    const std::string& at = folder->folder;
    WriteGlossary(at + "a.tvd", "fuzz!eng-fra", 0, 1, 0x8000 | 0x4,
                  {{"dog", "chien"}, {"ice cream", "glace"}, {"ice", "glace"}, {"house", "maison"}});
    WriteGlossary(at + "b.tvd", "fuzz!excluded", 1, 0, 0x8000, {{"chien", "dog"}, {"dog", "chien"}});
    WriteGlossary(at + "c.tvd", "fuzz!heb", 14, 0, 0x8000 | 0x2000, {{"ספר", "book"}});
    WriteGlossary(at + "d.tvd", "TVOAutoDE!fuzz!eng-fra", 0, 6, 0x8000, {{"dog", "Hund"}});
    folder->map = std::make_unique<CFolderContentMap>(WideFromUtf8(at));
    folder->map->SetAutoGlossaryMap({{6, "DE"}});
    folder->index =
        std::make_unique<CGlossaryIndependentLookup>(folder->map.get(), std::vector<NString>{}, &folder->excluded);
    if (folder->index->BuildLookupFile(nullptr) != 0) std::abort();
    // Registered after the file layer's own objects were made, so that it
    // runs before they go.
    std::atexit([] {
      SIndexFolder*& held = IndexFolderPointer();
      const std::string path = held->folder;
      delete held;
      held = nullptr;
      BFile::RemoveDirectoryTree(WideFromUtf8(path), true);
    });
    return folder;
  }();
  return *made;
}

// The client's side of a lookup: the glossaries that hold the clicked word,
// the automatic glossaries, the filters and the client's order.
inline void FindAndOrder(SIndexFolder& folder, const WString& text, int click, bool whole, int language,
                         bool alsoSource) {
  CDictionariesAndLengthsVector list;
  int start = -1, end = -1;
  if (folder.index->FindGlossaries(nullptr, text, click, whole, list, start, end) < 0) return;
  const IntList languages = {language, 1, 6};
  folder.index->AddAutoGlossaries(list, languages);
  CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(list, {"fuzz!excluded"}, languages, alsoSource);
  CGlossaryClassifications classifications;
  classifications.SetGlossaryClassification("fuzz!eng-fra", {{{-1, 1}, {language, 2}}, {{"G", 1}}});
  const ResultClassificationLevel level =
      CGlossaryIndependentLookup::GetHighestResultClassificationLevel(&classifications, list);
  CGlossaryIndependentLookup::RemoveLowerClassResults(&classifications, level, list);
  CGlossaryIndependentLookup::SortClientGlossariesVector(&classifications, list, languages, {"fuzz!heb"}, "G");
  list.FindAndEraseByURI("fuzz!eng-fra");
}

}  // namespace W2UFuzz
