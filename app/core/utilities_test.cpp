/*
 * Checks the text helpers against tables of inputs and exact outputs, the CRC against zlib itself,
 * and the choice of address against a list made in memory. The address test also captures the log
 * through its own sink, because the skipped interfaces show only there.
 */
#include "app/core/utilities.h"

#include "app/core/app_log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace talvero {
namespace {

TEST(StringWithWideCharacters, KeepsEveryCharacterWhole) {
  // Each text carries its own 0, as only a pointer is passed and the function stops at the zero.
  // The expected string for the surrogate is split before "a", which would otherwise be read as
  // one more hexadecimal digit of the escape.
  const struct {
    std::vector<wchar_t> text;
    std::string utf8;
  } cases[] = {
      {{L'h', L'o', 0}, "ho"},
      {{0xE9, 0}, "\xC3\xA9"},
      {{0x20AC, 0}, "\xE2\x82\xAC"},
      // Above 0xFFFF: the whole character, not its low 16 bits (U+F600).
      {{0x1F600, 0}, "\xF0\x9F\x98\x80"},
      {{0xD800, L'a', 0}, "\xEF\xBF\xBD" "a"},
      {{0x110000, 0}, "\xEF\xBF\xBD"},
      {{0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StringWithWideCharacters(c.text.data()), c.utf8);
  EXPECT_EQ(StringWithWideCharacters(nullptr), "");
}

TEST(RangeOfNode, FindsTheTextBetweenTheFirstTags) {
  // Two elements of the same name, so that a search reaching for the last closing tag would return
  // too much.
  const std::string request = "<A><CSI_SourceText><![CDATA[x]]></CSI_SourceText><CSI_SourceText>y</CSI_SourceText></A>";
  const STextRange range = RangeOfNode(request, "CSI_SourceText");
  ASSERT_TRUE(range.Found());
  EXPECT_EQ(request.substr(range.location, range.length), "<![CDATA[x]]>");
  const struct {
    const char* text;
    bool found;
    const char* content;
  } cases[] = {
      {"<N></N>", true, ""},
      {"<N>abc", false, ""},
      {"abc</N>", false, ""},
      {"<N a='1'>x</N>", false, ""},
      {"</N><N>x</N>", true, "x"},
  };
  // An empty element counts as found with length 0, which is why Found() is compared apart from
  // the content. A tag with an attribute is not matched.
  for (const auto& c : cases) {
    const STextRange r = RangeOfNode(c.text, "N");
    EXPECT_EQ(r.Found(), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(std::string(c.text).substr(r.location, r.length), c.content) << c.text;
    }
  }
}

TEST(UnescapeCharacterEntities, ReplacesTheFiveEntities) {
  // Entities outside the table, such as "&apos;" and "&#60;", must pass through unchanged.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
      {"a&nbsp;b", "a\xC2\xA0" "b"},
      {"&quot;q&quot; &amp; r", "\"q\" & r"},
      {"&amp;lt;", "&lt;"},
      {"&apos; &#60;", "&apos; &#60;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeCharacterEntities(c.in), c.out) << c.in;
}

TEST(Base64, IsTheStandardEncoding) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE", "//4="}};
  // value_or turns a missing result into a text that no case expects, so it fails as a plain
  // mismatch. The bytes FF FE split into the six-bit values 63, 63 and 56, giving "//4=" and
  // showing that bytes above 0x7F are read unsigned.
  for (const auto& c : cases) EXPECT_EQ(Base64(c.in).value_or("(none)"), c.out) << c.in;
  EXPECT_FALSE(Base64(nullptr).has_value());
  // Long input: no line breaks.
  const std::string many(200, 'x');
  // 200 bytes give 268 characters, well past the 76 at which MIME encoders break lines.
  EXPECT_EQ(Base64(many.c_str())->find('\n'), std::string::npos);
}

TEST(CRC32, EqualsZlibOverTheTextAndItsZero) {
  for (const char* text : {"", "house", "house, garden!", "jard\xC3\xADn"}) {
    // A start other than 0 shows that the running value is continued and not begun afresh.
    for (uint32_t initial : {0u, 8u, 0xFFFFFFFFu}) {
      const uLong expected = crc32(initial, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text) + 1));
      EXPECT_EQ(CRC32(initial, text), static_cast<uint32_t>(expected)) << text << " " << initial;
    }
  }
  EXPECT_EQ(CRC32(7, nullptr), 0u);
}

// Hands out the list even when error is set, so a caller must go by the return value.
class CListedInterfaces : public INetworkInterfaces {
public:
  int error = 0;
  std::vector<SNetworkInterface> interfaces;
  int List(std::vector<SNetworkInterface>& out) override {
    out = interfaces;
    return error;
  }
};

TEST(GetEthernetAddress, TakesTheFirstInterfaceWithAnAddress) {
  std::vector<std::string> log;
  LogSink previous = SetAppLogSink([&log](const std::string& line) { log.push_back(line); });
  CListedInterfaces list;
  // One entry for each branch: no address, a read error, a usable address, and a second usable one
  // that must not be reached. The chosen address is all ones, so any stray bit above the 48th
  // would show.
  list.interfaces = {{"tun0", {}, 0}, {"eth0", {}, 13}, {"eth1", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
                     {"eth2", {1, 2, 3, 4, 5, 6}, 0}};
  const std::optional<uint64_t> address = GetEthernetAddress(list);
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(*address, 0xFFFFFFFFFFFFull);
  EXPECT_LT(*address, 1ull << 48);
  EXPECT_EQ(log, (std::vector<std::string>{"Can't get ethernet controller address",
                                           "Can't get ethernet service controller 13"}));
  log.clear();
  list.interfaces = {{"tun0", {}, 0}};
  EXPECT_FALSE(GetEthernetAddress(list).has_value());
  list.error = 2;
  EXPECT_FALSE(GetEthernetAddress(list).has_value());
  EXPECT_EQ(log.back(), "No ethernet services found 2");
  // The sink set above refers to the local log, so it must not outlive this test.
  SetAppLogSink(previous);
}

}  // namespace
}  // namespace talvero
