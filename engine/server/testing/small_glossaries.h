#pragma once

// Small compiled glossaries from English for the tests and fuzz targets that
// start the whole engine: Latin letters and digits as their source
// characters, one definition per term, and the configuration text that
// starts the engine over a folder of them. Users link tvo_tvd_fixture.

#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ServerTesting {

inline STVDFixtureTerm SmallTerm(const std::string& text, const std::string& definition) {
  STVDFixtureTerm term;
  term.text = text;
  term.definitions.push_back({definition, "", std::nullopt});
  return term;
}

// One term per text, each defined as "of " and the text.
inline std::vector<STVDFixtureTerm> SmallTerms(const std::vector<const char*>& texts) {
  std::vector<STVDFixtureTerm> terms;
  for (const char* text : texts) terms.push_back(SmallTerm(text, std::string("of ") + text));
  return terms;
}

// The description of a glossary from English to the target language
// number, for tests that add files or properties before writing it.
inline STVDFixture SmallGlossaryFixture(const char* uri, char target, std::vector<STVDFixtureTerm> terms) {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Small glossary";
  f.properties[7] = std::string(1, '\0');
  f.properties[8] = std::string(1, target);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[26] = "B";
  f.properties[27] = "B";
  f.properties[55] = uri;
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    return folding.FoldBytes(bytes);
  };
  f.terms = std::move(terms);
  std::string characters;
  auto add = [&characters](uint32_t c) {
    characters += static_cast<char>(c & 0xFF);
    characters += static_cast<char>(c >> 8);
  };
  for (uint32_t c = '0'; c <= '9'; ++c) add(c);
  for (uint32_t c = 'A'; c <= 'Z'; ++c) add(c);
  for (uint32_t c = 'a'; c <= 'z'; ++c) add(c);
  f.rawSections[kSourceCharactersTable] = characters;
  return f;
}

inline bool WriteFixtureGlossary(const std::string& path, const STVDFixture& f) {
  return WriteTVDFixtureFile(TVO::BaseString<wchar_t>(BWString(path.c_str(), kUtf8CodePage)), BuildTVDFixture(f));
}

// A glossary from English to the target language number; false when the
// file was not written.
inline bool WriteSmallGlossary(const std::string& path, const char* uri, char target,
                               std::vector<STVDFixtureTerm> terms) {
  return WriteFixtureGlossary(path, SmallGlossaryFixture(uri, target, std::move(terms)));
}

// The configuration that starts the engine over the glossaries of folder
// (ending in '/'), laid out as the current version's.
inline std::string SmallEngineConfiguration(const std::string& folder) {
  return "<ROOT><DOM_ROOT><CSI_ContentServerConfig><CSI_GlossariesFolder>\"" + folder +
         "\"</CSI_GlossariesFolder><CSI_InitialVersion>\"8.0.1\"</CSI_InitialVersion></CSI_ContentServerConfig>"
         "</DOM_ROOT></ROOT>";
}

}  // namespace ServerTesting
