/*
 * Builds preview buffers with the glossary writer, parses them and compares the outcome. One
 * sample entry is the base for all three tests: it is parsed as it stands, given other definitions
 * to check the formatted XML, and damaged to check the error codes. A damaged buffer comes either
 * from changing the entry before it is built or from editing the finished bytes between two
 * scrambling calls.
 */
#include "engine/glossary/search/builder_preview.h"

#include "engine/glossary/source/tvg_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using WText = TVO::BaseString<wchar_t>;

struct SParsed {
  WText term, definition, firstText, fileName, utf8Text;
};

// The parse result, or the int it threw.
int Parse(const std::string& buffer, SParsed& out) {
  // Only ints are caught, so an exception of another type reaches the test framework. Success is
  // 0, which cannot be confused with the codes, as they are negative.
  try {
    ParsePreviewContent(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<uint32_t>(buffer.size()),
                        out.term, out.definition, out.firstText, out.fileName, out.utf8Text);
  } catch (int code) {
    return code;
  }
  return 0;
}

// The lead and the line break before the term must not show up in any parsed field. The entry
// carries two properties with a record of another type between them, so the parser has to step
// over that record to reach the second one.
TVGWriter::SPreviewEntry SampleEntry() {
  TVGWriter::SPreviewEntry entry;
  entry.lead = "bytes before the first text";
  entry.firstText = "Sample glossary";
  entry.beforeTerm = "\r\n";
  // The literal is split because the hexadecimal escape would otherwise take the following e as a
  // further digit.
  entry.term = "Stra\xC3\x9F" "e";
  // The length is given because the properties contain a zero byte: 6 letters, the separator and 4
  // property bytes make 11.
  entry.definition = std::string("street\x14\x03\x01\x00\x01", 11);
  TVGWriter::CTVGRecordBuffer records;
  records.Property(TVGFormat::kPreviewFileNameProperty, std::string("pic.png\0", 8));
  records.Record(2, "skipped");
  // Six bytes: three for the euro sign, a space, the digit and a closing zero that the parser
  // drops.
  records.Property(TVGFormat::kPreviewUtf8TextProperty, std::string("\xE2\x82\xAC 5\0", 6));
  entry.records = records.Bytes();
  return entry;
}

TEST(BuilderPreview, ABuiltEntryParsesWithEveryField) {
  SParsed parsed;
  ASSERT_EQ(Parse(TVGWriter::BuildPreviewBuffer(SampleEntry()), parsed), 0);
  EXPECT_EQ(parsed.firstText, L"Sample glossary");
  EXPECT_EQ(parsed.term, L"Stra\u00DFe");
  EXPECT_EQ(parsed.definition, L"street");
  EXPECT_EQ(parsed.fileName, L"pic.png");
  EXPECT_EQ(parsed.utf8Text, L"\u20AC 5");
}

// The definition comes out as a lookup result's XML text, byte for byte:
// the term properties are cut at the separator that ends the markup (not at
// one inside a script), links name their files, and the glossary URI of a
// word link is the preview's.
TEST(BuilderPreview, TheDefinitionIsFormattedAsAResult) {
  struct Case {
    const char* what;
    char charset;
    std::string definition;
    std::wstring xml;
  };
  // In the script case the first 0x14 lies inside the script and stays as text, while the second,
  // after the b, starts the properties. The charset run switches four bytes to Hebrew inside a
  // definition whose own charset is U. In the hexadecimal cases each group of four digits is one
  // character, so 0041 gives A. The blanks beside links and phonetics are expected as escaped nbsp
  // entities, the others as plain blanks.
  const Case cases[] = {
      {"plain text with properties", 'U', std::string("street\x14\x03\x01\x00\x01", 11), L"street"},
      {"word link and phonetics", 'U',
       "road, <a href=\"tvword://Weg\" title=\"see also\">Weg</a> <tvo:ipa>ve\xCB\x90k</tvo:ipa>",
       L"road,&amp;nbsp;<tvo:TvWord tvo:TermText='Weg' tvo:URI='TVO!Preview!' tvo:BoostURI='1' "
       L"tvo:Title='see also'>Weg</tvo:TvWord>&amp;nbsp;<tvo:ipa>ve\u02D0k</tvo:ipa>"},
      {"named file link", 'U', "<a href=\"\x1Estreet.wav\x1F\">listen</a> & more",
       L"<tvo:FileLink tvo:URL='street.wav' tvo:FileName='street.wav'>listen</tvo:FileLink>&amp;nbsp;&amp; more"},
      {"separator inside a script", 'U', std::string("a<script>s=\"\x14\";</script>b\x14\x03\x01\x00\x01", 30),
       // A byte XML does not allow is written as a space.
       L"a&lt;script&gt;s=&quot; &quot;;&lt;/script&gt;b"},
      {"charset run", 'U', "<charset c=\"l\">\xF9\xEC\xE5\xED</charset>!", L"\u05E9\u05DC\u05D5\u05DD!"},
      {"hexadecimal text", 'T', "0041 0042 ", L"AB"},
      {"a bad hexadecimal digit gives no part of the text", 'T', "0041 00G2 ", L""},
  };
  for (const Case& c : cases) {
    TVGWriter::SPreviewEntry entry = SampleEntry();
    entry.definitionCharset = c.charset;
    entry.definition = c.definition;
    SParsed parsed;
    // A failed parse ends the whole test, while a wrong text below is only recorded and the next
    // case still runs.
    ASSERT_EQ(Parse(TVGWriter::BuildPreviewBuffer(entry), parsed), 0) << c.what;
    EXPECT_EQ(std::wstring(parsed.definition), c.xml) << c.what;
  }
}

TEST(BuilderPreview, FaultsGiveTheirCodes) {
  struct Case {
    const char* what;
    // The buffer is made when the case runs. The cases refer to the two helpers below by
    // reference, so they must not outlive this test's scope.
    std::function<std::string()> buffer;
    int code;
  };
  // Changes the entry before building, for faults in the records, which the writer is given as raw
  // bytes.
  const auto built = [](std::function<void(TVGWriter::SPreviewEntry&)> change) {
    TVGWriter::SPreviewEntry entry = SampleEntry();
    change(entry);
    return TVGWriter::BuildPreviewBuffer(entry);
  };
  // Content changed after scrambling, position by position.
  const auto patched = [](std::function<void(std::string&)> change) {
    std::string buffer = TVGWriter::BuildPreviewBuffer(SampleEntry());
    // Relies on a second scrambling undoing the first, so the change is made on readable content
    // and the buffer is then scrambled again.
    TVGWriter::ScramblePreview(buffer);
    change(buffer);
    TVGWriter::ScramblePreview(buffer);
    return buffer;
  };
  // The 12-byte case carries the accepted version, so its length alone is refused. Cutting right
  // after 0x1C leaves no charset letter, so reading a single byte fails rather than a delimiter
  // search. The head 0x33 announces four length bytes, here 0xFFFFFFFF with no data behind them,
  // which must be refused before allocation. Without records the reader meets the end at once,
  // which is a success.
  const Case cases[] = {
      {"12 bytes", [] { return std::string("\x00\x00\x00\x02" "12345678", 12); }, kPreviewBadVersion},
      {"version 1", [&] { return patched([](std::string& b) { b[3] = 1; }); }, kPreviewBadVersion},
      {"no 0x1C", [&] { return patched([](std::string& b) { b[b.find('\x1C')] = 'x'; }); }, kPreviewNoDelimiter},
      {"no 0x1D", [&] { return patched([](std::string& b) { b[b.find('\x1D')] = 'x'; }); }, kPreviewNoDelimiter},
      {"no '}'", [&] { return patched([](std::string& b) { b[b.find('}')] = 'x'; }); }, kPreviewNoDelimiter},
      {"no 0x1B", [&] { return patched([](std::string& b) { b[b.find('\x1B')] = 'x'; }); }, kPreviewNoDelimiter},
      {"ends after 0x1C",
       [&] { return patched([](std::string& b) { b.resize(b.find('\x1C') + 1); }); }, kPreviewCutShort},
      {"ends after the definition",
       [&] { return patched([](std::string& b) { b.resize(b.find('\x1B') + 1); }); }, kPreviewCutShort},
      {"no 0 after the definition",
       [&] { return patched([](std::string& b) { b[b.find('\x1B') + 1] = 7; }); }, kPreviewBadVersion},
      {"property without its id",
       [&] { return built([](TVGWriter::SPreviewEntry& e) { e.records = std::string("\x53\x00", 2); }); },
       kPreviewBadVersion},
      {"record longer than the content",
       [&] { return built([](TVGWriter::SPreviewEntry& e) { e.records = std::string("\x03\x40" "abc", 5); }); },
       kPreviewCutShort},
      {"record claiming 4 GiB",
       [&] { return built([](TVGWriter::SPreviewEntry& e) { e.records = std::string("\x33\xFF\xFF\xFF\xFF", 5); }); },
       kPreviewCutShort},
      {"length bytes cut short",
       [&] { return built([](TVGWriter::SPreviewEntry& e) { e.records = std::string("\x23\x01", 2); }); },
       kPreviewCutShort},
      {"no records at all", [&] { return built([](TVGWriter::SPreviewEntry& e) { e.records.clear(); }); }, 0},
  };
  for (const Case& c : cases) {
    SParsed parsed;
    EXPECT_EQ(Parse(c.buffer(), parsed), c.code) << c.what;
  }
}

}  // namespace
