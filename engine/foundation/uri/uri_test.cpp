/*
 * Checks how URIs are stored, split, compared and generated, and how lists of them are combined.
 * Two helpers turn literals into a list and a list back into plain strings, so that order and
 * duplicates can be compared in one step. Several tests fill an output beforehand to tell an
 * untouched argument from one that was cleared.
 */
#include "engine/foundation/uri/uri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const URIList& list) {
  std::vector<std::string> texts;
  for (const URI& uri : list) {
    // The cast picks one of the class's two text conversions, and the string copies the
    // characters, so the result does not depend on the list.
    texts.emplace_back(static_cast<const char*>(uri));
  }
  return texts;
}

URIList List(std::initializer_list<const char*> texts) {
  URIList list;
  for (const char* text : texts) {
    list.emplace_back(text);
  }
  return list;
}

TEST(URI, MissingTextBecomesTheBadMarker) {
  const char* none = nullptr;
  for (const URI& uri : {URI(), URI(none), URI(""), URI(BString()), URI(TVO::BaseString<wchar_t>())}) {
    EXPECT_STREQ(uri, "!Bad_URI!");
    EXPECT_TRUE(uri.IsBad());
  }
  // Empty parts differ from missing text: the separators are still written, so the URI is not bad.
  const URI empty("", "", "");
  EXPECT_STREQ(empty, "!!");
  EXPECT_FALSE(empty.IsBad());
}

TEST(URI, PartsSplitAtTheFirstTwoSeparators) {
  struct Case {
    const char* text;
    bool hasNs, hasId, hasAuth;
    const char *ns, *id, *auth;
  };
  // A dash is what the outputs start with, so in this table it means that the getter left its
  // argument alone.
  const Case cases[] = {
      {"a!b!c!d", true, true, true, "a", "b", "c!d"},
      {"abc", false, false, false, "-", "-", "-"},
      {"a!b", true, false, false, "a", "-", "-"},
      {"!!", true, true, true, "", "", ""},
      {"TVO!W2U!", true, true, true, "TVO", "W2U", ""},
  };
  for (const Case& c : cases) {
    const URI uri(c.text);
    BString ns("-"), id("-"), auth("-");
    EXPECT_EQ(uri.GetNamespace(ns), c.hasNs) << c.text;
    EXPECT_EQ(uri.GetIdentifier(id), c.hasId) << c.text;
    EXPECT_EQ(uri.GetAuthentication(auth), c.hasAuth) << c.text;
    EXPECT_EQ(ns, c.ns) << c.text;
    EXPECT_EQ(id, c.id) << c.text;
    EXPECT_EQ(auth, c.auth) << c.text;
    BString n2, i2, a2;
    // The combined getter succeeds exactly when the authentication is found, because that part
    // needs both separators.
    EXPECT_EQ(uri.Get(n2, i2, a2), c.hasAuth) << c.text;
  }
  // Unlike the narrow getter, the wide one must replace the old contents even when it fails.
  TVO::BaseString<wchar_t> wide(L"stale");
  EXPECT_FALSE(URI("a!b").GetAuthentication(wide));
  EXPECT_TRUE(wide.empty());
}

TEST(URI, WideTextIsStoredAsUtf8AndComesBack) {
  // Mixes characters of one, two and three UTF-8 bytes. U+00F6, for example, splits into 3 and
  // 0x36, which gives C3 B6.
  const TVO::BaseString<wchar_t> wide(L"Gl\u00f6ss!\u05d0\u05d1!key\u20ac");
  const URI uri(wide);
  EXPECT_STREQ(uri, "Gl\xc3\xb6ss!\xd7\x90\xd7\x91!key\xe2\x82\xac");
  EXPECT_EQ(static_cast<TVO::BaseString<wchar_t>>(uri), wide);
  TVO::BaseString<wchar_t> auth;
  EXPECT_TRUE(uri.GetAuthentication(auth));
  EXPECT_EQ(auth, L"key\u20ac");
}

TEST(URI, ComparesAndRecognisesSpecialsCaseSensitively) {
  EXPECT_TRUE(URI("TVO!HELP!STATIC").IsHelpGloss());
  EXPECT_FALSE(URI("tvo!help!static").IsHelpGloss());
  EXPECT_TRUE(URI(URI::GetURIHelpCampaign(true)).IsCampaignHelpGloss());
  EXPECT_TRUE(URI(URI::GetURIHelpCampaign(false)).IsHelpGloss());
  EXPECT_FALSE(URI(URI::GetURIHelpStatic(true)).IsCampaignHelpGloss());
  EXPECT_TRUE(URI("TVOAuto!1!2").IsAutoGloss());
  // One letter short of the prefix.
  EXPECT_FALSE(URI("TVOAut").IsAutoGloss());
  EXPECT_TRUE(URI("TVO!Corrections!").IsCorrections());
  // The special URIs are matched as whole texts, so an added authentication makes this an ordinary
  // one.
  EXPECT_FALSE(URI("TVO!Corrections!x").IsCorrections());

  const URI a("a!b!c");
  EXPECT_TRUE(a == "a!b!c");
  EXPECT_TRUE(a != "A!b!c");
  EXPECT_TRUE(a == BString("a!b!c"));
  EXPECT_TRUE(a == URI("a", "b", "c"));
  EXPECT_TRUE(URI("a!b") < URI("a!c"));
  // The first byte decides, so the shorter text is the greater one.
  EXPECT_TRUE(URI("b") > URI("a!z"));
  // Pins the check value itself, so a change to the CRC or to the bytes it covers shows up here.
  EXPECT_EQ(URI("TVO!ALL!").GetShortID(), 0xbc691b7eu);
}

TEST(URI, BuildsAutomaticURIs) {
  const std::string data = "English-French glossary";
  TVO::BaseString<char> text;
  URI::CreateAutoURI(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), text);
  EXPECT_EQ(text, "!!ZTY933X5KX");
  URI::CreateAutoURI(reinterpret_cast<const unsigned char*>(""), 0, text);
  EXPECT_EQ(text, "!!AAAAAAAAAA");
  URI stored;
  stored.CreateAutoURI(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EXPECT_STREQ(stored, "!!ZTY933X5KX");

  URI::CreateAutoGlossURI(12, -3, text);
  EXPECT_EQ(text, "TVOAuto!12!-3");
  // "plain" has no separator and therefore no authentication, which leaves the result ending in
  // one.
  URI::CreateAutoGlossURI(TVO::BaseString<char>("ns!id!AAA"), TVO::BaseString<char>("plain"), text);
  EXPECT_EQ(text, "TVOAuto!AAA!");
}

TEST(URIList, SetOperationsKeepOrderAndDuplicates) {
  URIList list = List({"A", "B", "A", "C"});
  EXPECT_EQ(list.FindIndex(URI("C")), 3);
  EXPECT_EQ(list.FindIndex(URI("D")), -1);
  EXPECT_EQ(list.FindFirst(URI("D")), list.end());
  EXPECT_EQ(*list.FindFirst(URI("B")), URI("B"));

  // B goes, while both copies of A stay in their places.
  list.IntersectWith(List({"A", "C"}));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"A", "A", "C"}));

  URIList united = List({"A"});
  // B is offered twice but added once, and A is already there.
  united.UniteWith(List({"B", "B", "A", "C"}));
  EXPECT_EQ(Texts(united), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
