/*
 * Pins down how definitions are split and how property blocks are decoded, looked up and
 * unescaped. The split tests go through SplitBytes, which copies the resulting views into strings,
 * and LongBlock builds their long layouts. The map tests decode literal bytes and mostly read them
 * back through Value. Tables of cases carry the expected results, and SCOPED_TRACE names the
 * failing case where the table has names.
 */
#include "engine/glossary/definitions/translation_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Str(const SCommonStringPointer& p) { return p.length == 0 ? std::string() : std::string(p.text, p.length); }

// Writes the lengths most significant byte first, as the decoder reads them. With "text" the text
// length lies in bytes 0 to 3, the text in 4 to 7 and the property length in 8 to 11, which is why
// the refusal test patches bytes 3 and 11.
std::string LongBlock(const std::string& text, const std::string& properties) {
  std::string out;
  const auto put = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  };
  put(static_cast<uint32_t>(text.size()));
  out += text;
  put(static_cast<uint32_t>(properties.size()));
  out += properties;
  return out;
}

struct Split {
  bool ok = false;
  std::string text;
  std::string properties;
  size_t events = 0;
};

Split SplitBytes(bool longLayout, int requirements, const std::string& bytes, uint32_t width = 4) {
  const CBinaryTranslationDecoder decoder(width);
  SCommonStringPointer text;
  SCommonStringPointer properties;
  XMLLookupEventsList events(1);  // a stale event shows whether the list was emptied or appended to
  Split out;
  out.ok = decoder.SplitTranslation(longLayout, requirements, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size()), CWinCSMultiByteGuide(1), text, properties,
                                    events);
  out.text = Str(text);
  out.properties = Str(properties);
  out.events = events.size();
  return out;
}

TEST(CBinaryTranslationDecoder, SplitsBothLayoutsAsTheRequirementsAsk) {
  // The explicit length keeps the zero byte, at which a plain literal would end.
  const std::string props("\x14\x03\x00\x07", 4);
  const struct {
    const char* name;
    bool longLayout;
    int requirements;
    std::string bytes;
    std::string text;
    std::string properties;
    size_t events;  // including the stale one when it stays
  } cases[] = {
      {"short with separator", false, kAllEvents, "abc" + props, "abc", props, 1},
      {"short: separator in a script string is text", false, kAllEvents, "<script>'\x14'</script>",
       "<script>'\x14'</script>", "", 3},
      {"short, split only, no separator: not parsed", false, kSplitOnly, "<b>x</b>", "<b>x</b>", "", 0},
      {"short, split only, separator", false, kSplitOnly, "<b>x" + props, "<b>x", props, 2},
      {"short, events if links, none", false, kEventsIfLinksOrSeparator, "<b>x</b>", "<b>x</b>", "", 0},
      {"short, events if links, a link", false, kEventsIfLinksOrSeparator,
       std::string("<img src=\x1e\x00\x00\x00\x01>", 15), std::string("<img src=\x1e\x00\x00\x00\x01>", 15), "",
       3},
      {"long, all events", true, kAllEvents, LongBlock("<b>x</b>", props), "<b>x</b>", props, 3},
      {"long, split only", true, kSplitOnly, LongBlock("<b>x</b>", props), "<b>x</b>", props, 1},
      {"long, events if links, none", true, kEventsIfLinksOrSeparator, LongBlock("<b>x</b>", ""), "<b>x</b>", "", 1},
      {"long: separator ends the scan, not the split", true, kAllEvents, LongBlock("a\x14<b>", props),
       "a\x14<b>", props, 1},
      {"long, empty", true, kAllEvents, LongBlock("", ""), "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stale event is part of the count: 0 means that the list was emptied, 1 that nothing was
    // added, and 3 that the scan added two.
    const Split s = SplitBytes(c.longLayout, c.requirements, c.bytes);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.properties, c.properties);
    EXPECT_EQ(s.events, c.events);
  }
}

TEST(CBinaryTranslationDecoder, RefusesLongBlocksWhoseLengthsOverrunTheBytes) {
  // The property literal ends at its zero byte, so the block has 14 bytes: a text length of 9
  // exceeds 14 - 8 = 6, and a property length of 5 exceeds the 2 bytes left.
  const std::string sound = LongBlock("text", "\x14\x03\x00\x07");
  std::string textTooLong = sound;
  textTooLong[3] = 9;
  std::string propertiesTooLong = sound;
  propertiesTooLong[11] = 5;
  std::string huge = sound;
  huge[0] = '\xFF';
  for (const std::string& bytes : {textTooLong, propertiesTooLong, huge, sound.substr(0, 7), std::string()}) {
    const Split s = SplitBytes(true, kAllEvents, bytes);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.properties, "");
  }
}

std::string Value(const CBinaryTermPropertiesMap& map, int32_t id) {
  CBufferPointer value;
  return map.Find(id, value) ? std::string(reinterpret_cast<const char*>(value.Get()), value.GetLength()) : "<none>";
}

TEST(CBinaryTermPropertiesMap, DecodesEveryPackedHeaderForm) {
  // Sixteen bytes are the longest value a header can state without length bytes: (0x4F & 0x0F) +
  // 1.
  const std::string sixteen = "0123456789abcdef";
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
    int32_t id;
    std::string value;
    size_t size;
  } cases[] = {
      {"0x03: key 1, two bytes", std::string("\x03\x00\x07", 3), true, 1, std::string("\x00\x07", 2), 1},
      {"0x0E: key 7, one byte", "\x0E" "A", true, 7, "A", 1},
      {"0x4F key 27: sixteen bytes", "\x4F\x1B" + sixteen, true, 27, sixteen, 1},
      {"0x1A length 5: key 10", "\x1A\x05" "hello", true, 10, "hello", 1},
      {"0x60 key 200 two length bytes", std::string("\x60\xC8\x00\x02" "ok", 6), true, 200, "ok", 1},
      {"bit 7 is not read", "\x8E" "B", true, 7, "B", 1},
      {"a later entry replaces", "\x0E" "A" "\x0E" "B", true, 7, "B", 1},
      {"empty", "", true, 1, "<none>", 0},
      {"value cut keeps the earlier", "\x0E" "A" "\x1A\x05" "hel", false, 7, "A", 1},
      {"key byte missing", "\x40", false, 0, "<none>", 0},
      {"length bytes missing", "\x30\x00", false, 0, "<none>", 0},
      {"length of 2^24 - 1", "\x31\xFF\xFF\xFF", false, 1, "<none>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh map, as decoding adds to the entries already there and size would
    // count them.
    CBinaryTermPropertiesMap map;
    EXPECT_EQ(map.FromBinaryEncoding(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                     static_cast<uint32_t>(c.bytes.size())),
              c.ok);
    // Checked after a refusal too: in the cut case 0x0E stores "A" for id 7, then 0x1A asks for
    // five bytes where three are left, and "A" stays.
    EXPECT_EQ(Value(map, c.id), c.value);
    EXPECT_EQ(map.size(), c.size);
  }
}

TEST(CBinaryTermPropertiesMap, FindEmptiesTheBufferOfAnAbsentId) {
  CBinaryTermPropertiesMap map;
  ASSERT_TRUE(map.FromBinaryEncoding(reinterpret_cast<const unsigned char*>("\x0E" "A"), 2));
  CBinaryTermPropertiesMap copy = map;
  // Filled beforehand, so that a buffer left untouched would show.
  CBufferPointer value("zz", 2);
  EXPECT_FALSE(copy.Find(3, value));
  EXPECT_EQ(value.GetLength(), 0u);
  EXPECT_TRUE(copy.Find(7, value));
}

TEST(CBinaryTermPropertiesMap, UnEscapeStringRemovesBackslashesUpToMarkup) {
  const struct {
    std::string in;
    unsigned char charset;
    std::string out;
  } cases[] = {
      {"a\\b", 1, "ab"},
      {"a\\\\b", 1, "a\\b"},
      {"\\<b\\c<i>\\d", 1, "<bc<i>\\d"},
      {"x\\", 1, "x"},
      // In a double-byte charset a trail byte '\\' belongs to its character.
      {"\x81\\x", 128, "\x81\\x"},
      {"\x81\\x", 1, "\x81x"},
  };
  // For x and a backslash, the walk skips the backslash, finds in equal to the size of 2 and cuts
  // the text to one byte. The two 0x81 cases differ only in charset: with 1 that byte stands
  // alone, so the backslash after it is an escape.
  for (const auto& c : cases) {
    TVO::BaseString<char> text(c.in.c_str());
    CBinaryTermPropertiesMap::UnEscapeString(text, c.charset);
    EXPECT_EQ(std::string(text.c_str()), c.out) << c.in;
  }
}

}  // namespace
