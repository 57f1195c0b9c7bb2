#pragma once
// Test helpers: fixture glossaries hashed with the real folding, written to
// per-process temporary files, installed and attached.

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace search_test {

using WString = TVO::BaseString<wchar_t>;

// UTF-8 source text as Windows-1252 bytes.
inline std::string Cp1252(const std::string& utf8) {
  TVO::BaseString<char> out;
  const WString wide = WideFromUtf8(utf8);
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 1252, out);
  return out;
}

inline std::string TempPath(const std::string& name) {
  return testing::TempDir() + "search_" + std::to_string(getpid()) + "_" + name;
}

// A term is hashed without its identifier marks ($...$), as it is looked up.
// A words-sequence entry's units for a term: the sequence holds the folded
// terms (upper case, accents off), as the search folds the typed text
// before it compares.
inline std::u16string FoldedUnits(const std::string& utf8) {
  CSimilarCharactersMatch folding;
  folding.SetInputType(0, 6);
  TVO::BaseString<wchar_t> folded;
  folding.TranslateSimilarCharacters(WideFromUtf8(utf8), folded);
  std::u16string out;
  for (wchar_t c : folded) out.push_back(static_cast<char16_t>(c));
  return out;
}

inline std::string WithoutIdentifiers(const std::string& bytes) {
  std::string out;
  size_t open = std::string::npos;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '$') {
      open = open == std::string::npos ? i : std::string::npos;
    } else if (open == std::string::npos) {
      out += bytes[i];
    }
  }
  if (open != std::string::npos) {
    out += bytes.substr(open);
  }
  return out;
}

// A Western-charset German glossary (language 6) description: properties
// set, folding as the search folds.
inline STVDFixture GermanFixture() {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Test glossary";
  f.properties[7] = std::string("\x06", 1);
  f.properties[8] = std::string("\x00", 1);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[26] = "B";
  f.properties[27] = "B";
  f.properties[55] = "test!de-en!auth";
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 6);
    return folding.FoldBytes(WithoutIdentifiers(bytes));
  };
  return f;
}

// A Hebrew glossary (language 14 to English, code page 1255) description
// with the given attribute flags, folding as the search folds.
inline STVDFixture HebrewGlossaryFixture(const std::string& uri, uint32_t typeFlags = 0) {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Hebrew test glossary";
  f.properties[7] = std::string("\x0e", 1);
  f.properties[8] = std::string("\x00", 1);
  f.properties[17] = std::string{static_cast<char>(typeFlags >> 24), static_cast<char>(typeFlags >> 16),
                                 static_cast<char>(typeFlags >> 8), static_cast<char>(typeFlags)};
  f.properties[26] = "L";
  f.properties[27] = "B";
  f.properties[55] = uri;
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(177, 14);
    return folding.FoldBytes(WithoutIdentifiers(bytes));
  };
  return f;
}

inline STVDFixtureTerm Term(const std::string& utf8, std::initializer_list<std::string> definitions,
                            uint8_t caseFlag = TVDFormat::kWordCaseInsensitive) {
  STVDFixtureTerm t;
  t.text = Cp1252(utf8);
  t.caseFlag = caseFlag;
  for (const std::string& d : definitions) {
    t.definitions.push_back({d, "", std::nullopt});
  }
  return t;
}

inline std::string WriteFixture(const STVDFixture& fixture, const std::string& name, STVDFixtureImage* image = nullptr) {
  const std::string path = TempPath(name);
  const STVDFixtureImage built = BuildTVDFixture(fixture);
  EXPECT_TRUE(WriteTVDFixtureFile(WideFromUtf8(path), built));
  if (image != nullptr) {
    *image = built;
  }
  return path;
}

// An installed glossary and an attached search over it.
struct SAttached {
  CLookupFileAttributes* installed = nullptr;
  CGlossarySearch search;
  CSimpleTransContext context;
  int result = 0;

  explicit SAttached(const std::string& path, uint64_t budget = UINT64_MAX, IBSInternalFileCallback* callback = nullptr,
                     ESectionReading reading = ESectionReading::atOpen)
      : context(callback) {
    SGlossaryLoadOptions options;
    options.cacheBudget = budget;
    options.reading = reading;
    result = LoadInstalledGlossary(WideFromUtf8(path), options, installed);
    if (result == 0) {
      result = AttachGlossarySearch(installed, search, &context);
    }
  }
  ~SAttached() {
    search.Detach();
    if (installed != nullptr) {
      installed->DereferenceObject(nullptr);
    }
  }
};

}  // namespace search_test
