#pragma once
// What the corrections tests share: the phonetic data, English fixture
// glossaries stored as the compiler stores them, a trace that keeps every
// line, and the terms a result committed.

#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/linguistics/corrections/engine/corrections_trace.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corrections_test {

using namespace search_test;

inline void UsePhoneticData() {
  static const bool ready = [] {
    EXPECT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    return CMetaphone::Get().SetDataFilePath(WideFromUtf8(TVO_TEST_METAPHONE_DAT)) == 0;
  }();
  ASSERT_TRUE(ready);
}

// The form the compiler stores for a word of an English glossary and the
// key it stores beside it (none for a word with a space).
inline STVDFixtureSequenceEntry StoredEntry(const std::string& utf8) {
  CSimilarCharactersMatch folding;
  folding.SetInputType(0, 0);
  WString folded;
  folding.TranslateSimilarCharacters(WideFromUtf8(utf8), folded);
  STVDFixtureSequenceEntry entry;
  for (wchar_t c : folded) entry.term.push_back(static_cast<char16_t>(c));
  TVO::BaseString<char> narrow;
  TVO::BaseString<char> key;
  CMetaphoneCache cache;
  if (folded.find(L' ') == WString::npos && AllocatePString(folded, 1252, narrow) &&
      CMetaphone::Get().GetMetaphone(narrow, 0, key, cache) == 1) {
    for (char c : key) entry.key.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return entry;
}

inline STVDFixture EnglishFixture(const std::vector<std::string>& words, const std::vector<std::string>& extraSequence = {}) {
  STVDFixture f = GermanFixture();
  std::string rules;
  if (CMetaphone::Get().GetRulesVersion(0, rules)) f.phoneticRules = rules;
  f.properties[7] = std::string("\x00", 1);
  f.properties[8] = std::string("\x06", 1);
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    return folding.FoldBytes(WithoutIdentifiers(bytes));
  };
  for (const std::string& w : words) {
    f.terms.push_back(search_test::Term(w, {"def of " + w}));
    f.wordsSequence.push_back(StoredEntry(w));
  }
  for (const std::string& w : extraSequence) {
    f.wordsSequence.push_back(StoredEntry(w));
  }
  return f;
}

class CTraceLog : public ICorrectionsTrace {
public:
  void Trace(int code, const WString& text) override { lines.emplace_back(code, Utf8FromWide(text)); }
  std::vector<std::string> Of(int code) const {
    std::vector<std::string> out;
    for (const auto& [c, text] : lines) {
      if (c == code) out.push_back(text);
    }
    return out;
  }
  std::vector<std::pair<int, std::string>> lines;
};

inline std::vector<std::string> CommittedTerms(const BXMLResult& result) {
  std::vector<std::string> terms;
  for (const ::Term& t : result.GetTerms()) terms.push_back(Utf8FromWide(t.m_text) + "@" + std::to_string(t.m_price));
  return terms;
}

}  // namespace corrections_test
