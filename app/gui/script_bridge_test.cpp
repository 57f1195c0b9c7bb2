#include "app/gui/script_bridge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace talvero {
namespace {

TEST(BridgeMessages, AreDecodedOnlyWhenWhole) {
  struct SMessageCase {
    const char* name;
    std::string text;
    bool decoded;
  };
  const SMessageCase cases[] = {
      {"two arguments", "id=7&m=SetKey&a=a&a=1", true},
      {"escaped text", "id=0&m=TvoLog&a=caf%C3%A9%20%26%3D", true},
      {"an empty argument", "id=1&m=GetKey&a=", true},
      {"an unknown method", "id=1&m=ReadFile&a=%2Fetc%2Fpasswd", false},
      {"too few arguments", "id=1&m=SetKey&a=a", false},
      {"too many arguments", "id=1&m=TvoLog&a=x&a=y", false},
      {"no id", "m=TvoLog&a=x", false},
      {"the id after the method", "m=TvoLog&id=1&a=x", false},
      {"a negative id", "id=-1&m=TvoLog&a=x", false},
      {"an id above 31 bits", "id=2147483648&m=TvoLog&a=x", false},
      {"a broken escape", "id=1&m=TvoLog&a=%zz", false},
      {"an escape cut short", "id=1&m=TvoLog&a=%4", false},
      {"not UTF-8", "id=1&m=TvoLog&a=%FF", false},
      {"a field without =", "id=1&m=TvoLog&a", false},
      {"a trailing &", "id=1&m=TvoLog&a=x&", false},
      {"an argument too long", "id=1&m=TvoLog&a=" + std::string(kBridgeArgumentMaxBytes + 1, 'x'), false},
      {"a message too long", "id=1&m=TvoLog&a=" + std::string(kBridgeMessageMaxBytes, 'x'), false},
      {"empty", "", false},
  };
  for (const SMessageCase& item : cases) {
    SCOPED_TRACE(item.name);
    std::string error;
    const std::optional<SBridgeMessage> message = DecodeBridgeMessage(item.text, error);
    EXPECT_EQ(message.has_value(), item.decoded) << error;
    if (!item.decoded) {
      EXPECT_FALSE(error.empty());
    }
  }
  const SBridgeMessage full{2147483647, "DoFullTranslate", {"l'été & co=1%", "3", "1"}};
  std::string error;
  const std::optional<SBridgeMessage> again = DecodeBridgeMessage(EncodeBridgeMessage(full), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->id, full.id);
  EXPECT_EQ(again->method, full.method);
  EXPECT_EQ(again->arguments, full.arguments);
}

TEST(BridgePages, OnlyTheBundlesOwnPagesGetTheBridge) {
  const std::string root = ::testing::TempDir() + "/bridge_pages";
  const std::string resources = root + "/resources";
  ::mkdir(root.c_str(), 0700);
  ::mkdir(resources.c_str(), 0700);
  std::ofstream(resources + "/ResultTemplate.html") << "<html></html>";
  std::ofstream(root + "/secret.html") << "<html></html>";
  ::symlink((root + "/secret.html").c_str(), (resources + "/link.html").c_str());
  struct SPageCase {
    std::string address;
    bool bundle;
  };
  const SPageCase cases[] = {
      {"file://" + resources + "/ResultTemplate.html", true},
      {"file://" + resources + "/ResultTemplate.html?x=1#y", true},
      {"file://" + resources + "/../secret.html", false},
      {"file://" + resources + "/%2E%2E/secret.html", false},
      {"file://" + resources + "/link.html", false},
      {"file://" + root + "/secret.html", false},
      {"file://" + resources, false},
      {"file://" + resources + "/missing.html", false},
      {"file://elsewhere" + resources + "/ResultTemplate.html", false},
      {"http://127.0.0.1" + resources + "/ResultTemplate.html", false},
      {"https://example.org/", false},
      {"about:blank", false},
  };
  for (const SPageCase& item : cases) {
    EXPECT_EQ(IsBundlePage(item.address, resources), item.bundle) << item.address;
  }
  // A resource folder given through a link is compared by its real path.
  ::symlink(resources.c_str(), (root + "/bundle").c_str());
  EXPECT_TRUE(IsBundlePage("file://" + resources + "/ResultTemplate.html", root + "/bundle"));
}

TEST(BridgeValues, AreKeptBoundedAndSurviveALaunch) {
  platform::CMemoryDefaults defaults;
  {
    CPageValues values(defaults);
    EXPECT_TRUE(values.Set("a", "1"));
    EXPECT_EQ(values.Get("a"), "1");
    EXPECT_EQ(values.Get("never"), std::nullopt);
    EXPECT_FALSE(values.Set(std::string(kStoredKeyMaxBytes + 1, 'k'), "v"));
    EXPECT_FALSE(values.Set("b", std::string(kStoredValueMaxBytes + 1, 'v')));
    EXPECT_EQ(values.Get("b"), std::nullopt);
    for (size_t i = 1; i < kStoredKeysMax; ++i) EXPECT_TRUE(values.Set("k" + std::to_string(i), "v"));
    EXPECT_FALSE(values.Set("one too many", "v"));
    EXPECT_TRUE(values.Set("a", "2"));  // a key already kept may change
  }
  CPageValues relaunched(defaults);
  EXPECT_EQ(relaunched.Get("a"), "2");
  EXPECT_EQ(relaunched.Get("one too many"), std::nullopt);
  EXPECT_EQ(relaunched.Flattened().size(), 2 * kStoredKeysMax);
}

TEST(BridgeLog, LinesAreBoundedAndControlCharactersEscaped) {
  EXPECT_EQ(PageLogLine("hello"), "JS: hello");
  EXPECT_EQ(PageLogLine("two\nlines\x1b[31m"), "JS: two\\x0alines\\x1b[31m");
  const std::string longLine = PageLogLine(std::string(5000, 'x'));
  EXPECT_EQ(longLine.size(), kLogLineMaxBytes);
  // Cut on a character boundary.
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\u00e9";
  const std::string cut = PageLogLine(accents);
  EXPECT_LE(cut.size(), kLogLineMaxBytes);
  EXPECT_EQ((cut.size() - 4) % 2, 0u);
}

}  // namespace
}  // namespace talvero
