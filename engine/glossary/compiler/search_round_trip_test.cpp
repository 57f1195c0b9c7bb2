// A compiled glossary with many buckets is searched by the glossary search:
// every term the writer hashed is found where the search looks for it.
#include "engine/glossary/compiler/compiler_test_support.h"
#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

namespace {

using compiler_test::CompilerTest;

class SearchRoundTrip : public CompilerTest {};

TEST_F(SearchRoundTrip, EveryTermIsFoundThroughItsBucket) {
  auto builder = NewBuilder();
  SCommonDictionaryAttributes attributes;
  attributes.SourceCodePage = 1252;
  attributes.SourceWinCharset = 0;
  attributes.SourceLanguageIndex = 6;  // German
  builder->SetDictionaryAttributes(attributes);
  // Values with zero bytes are built with an explicit length, since a plain literal would end at
  // the first zero.
  const std::map<int, std::string> properties = {{1, "Round trip"},          {7, std::string("\x06", 1)},
                                                 {8, std::string("\x00", 1)}, {17, std::string("\x00\x00", 2)},
                                                 {26, "B"},                   {27, "B"},
                                                 {55, "test!de-en!compiled"}};
  for (const auto& [id, value] : properties) {
    builder->SetGlossaryProperty(id, value.data(), static_cast<uint32_t>(value.size()));
  }
  // The terms are UTF-8 here, are converted to code page 1252 when added and to wide characters
  // when searched, so the umlauts and ß test both conversions.
  std::vector<std::string> terms = {"Straße", "Müller", "guten Tag", "e-mail", "Bank$2$"};
  // These raise the total to 125 terms, to spread them over many buckets.
  for (int i = 0; i < 120; ++i) {
    terms.push_back("wort" + std::to_string(i));
  }
  for (const std::string& term : terms) {
    ASSERT_GE(Add(*builder, search_test::Cp1252(term), "def " + term), 0) << term;
  }
  // The glossary must be completed before the search attaches to out.tvd.
  builder->Complete();

  search_test::SAttached attached(P("out.tvd"));
  ASSERT_EQ(attached.result, 0);
  // Taken by value, so shortening "Bank$2$" leaves the list unchanged.
  for (std::string term : terms) {
    if (term == "Bank$2$") {
      term = "Bank";  // looked up without its identifier
    }
    EXPECT_TRUE(attached.search.DoesTermExist(WideFromUtf8(term))) << term;
  }
  // Only "Straße" was added; finding either spelling shows that ß matches a double s.
  EXPECT_TRUE(attached.search.DoesTermExist(WideFromUtf8("STRASSE")) ||
              attached.search.DoesTermExist(WideFromUtf8("strasse")));
  EXPECT_FALSE(attached.search.DoesTermExist(WideFromUtf8("absent")));
}

}  // namespace
