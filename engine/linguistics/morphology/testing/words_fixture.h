#pragma once
// Test-only: the description of a small compiled glossary of one language
// and charset holding the given words, hashed and sequenced with the
// search's own folding, for the segmenting morphologies' tests and fuzz
// target.

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <string>
#include <vector>

// A word as UTF-8 and the part-of-speech character of its definition ('0'
// plus the bit number), or 0 for none.
struct SFixtureWord {
  const char* utf8;
  char partOfSpeech = 0;
};

// charsetLetter names the source charset ('A' to 'U'); a word the charset
// cannot hold is left out.
inline STVDFixture MakeWordsFixture(uint8_t language, char charsetLetter, const std::vector<SFixtureWord>& words,
                                    const std::string& uri) {
  const auto charset = static_cast<uint8_t>(GetWindowsCharsetByIndex(charsetLetter - 'A'));
  const uint32_t codePage = CStoCP(charset);
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Words test glossary";
  f.properties[7] = std::string(1, static_cast<char>(language));
  f.properties[8] = std::string("\x00", 1);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[26] = std::string(1, charsetLetter);
  f.properties[27] = "B";
  f.properties[55] = uri;
  f.fold = [charset, language](const std::string& bytes) {
    CSimilarCharactersMatch fold;
    fold.SetInputType(charset, language);
    return fold.FoldBytes(bytes);
  };
  CSimilarCharactersMatch folding;
  folding.SetInputType(charset, language);
  for (const SFixtureWord& word : words) {
    TVO::BaseString<wchar_t> wide;
    const std::string utf8(word.utf8);
    ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), kUtf8CodePage, wide);
    TVO::BaseString<char> bytes;
    if (!AllocatePString(wide, codePage, bytes)) {
      continue;
    }
    STVDFixtureTerm term;
    term.text = bytes;
    std::string properties;
    if (word.partOfSpeech != 0) {
      // Term property 1 (part of speech), one value byte.
      properties = std::string("\x01\x40\x01", 3) + word.partOfSpeech;
    }
    term.definitions.push_back({"gloss", properties, std::nullopt});
    f.terms.push_back(term);
    TVO::BaseString<wchar_t> folded;
    folding.TranslateSimilarCharacters(wide, folded);
    std::u16string units;
    for (wchar_t c : folded) {
      units += static_cast<char16_t>(c);
    }
    f.wordsSequence.push_back({units, u""});
  }
  return f;
}
