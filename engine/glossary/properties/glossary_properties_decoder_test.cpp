/*
 * Feeds hand-made property records to the decoder and compares the listed entries, log messages
 * and learned code pages with exact expectations. SDecoder ties a decoder to an output list, a
 * recording extractor and a recording log, so a test sends bytes through Set and then inspects all
 * three. Most cases depend on the order of the records, since languages, charset letters and the
 * UTF-8 flag change the state that later records meet. Exceptions arrive as heap BWString
 * pointers, which WideMessage turns into text and frees.
 */
#include "engine/glossary/properties/glossary_properties_decoder.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/recording_glossary_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr int kRussian = 7;

// Takes every file and lists what it was given.
class CRecordingExtractor : public IGlossaryPropertyFilesExtractor {
public:
  struct SFile {
    int id;
    std::wstring kind, extension;
    std::string bytes;
  };
  bool ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extension, const unsigned char* data,
                             uint32_t length, WString& value) override {
    // Built with an explicit length, so 0 bytes inside the file survive. The call is recorded even
    // if the file is then declined.
    files.push_back({id, kind, extension, std::string(reinterpret_cast<const char*>(data), length)});
    // Set even when accept is false, so a decoder that ignored the result would list "stored" and
    // be caught.
    value = L"stored";
    return accept;
  }
  bool accept = true;
  std::vector<SFile> files;
};

// The decoder holds references to out and extractor and a pointer to log. It is declared last, so
// it is built after them and destroyed before them.
struct SDecoder {
  explicit SDecoder(CBinaryGlossaryPropertiesDecoder::DecoderTarget target = CBinaryGlossaryPropertiesDecoder::kRaw)
      : decoder(out, extractor, target) {
    decoder.SetGlossaryLog(&log);
  }
  // Takes the length from the string, so records with 0 bytes must be passed as std::string with
  // an explicit size; a bare literal would end at its first 0 byte.
  void Set(int id, const std::string& bytes) {
    decoder.SetProperty(id, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }
  GlossaryPropertiesVector out;
  CRecordingExtractor extractor;
  CRecordingGlossaryLog log;
  CBinaryGlossaryPropertiesDecoder decoder;
};

// Takes ownership of the thrown text. Narrowing character by character is enough because the
// expected messages are ASCII.
std::string WideMessage(BWString* text) {
  const std::wstring wide = text->c_str();
  delete text;
  return std::string(wide.begin(), wide.end());
}

}  // namespace

TEST(CBinaryGlossaryPropertiesDecoder, ListsNumbersInFileOrderAndTextsAtCompletion) {
  SDecoder d;
  // Sent first but expected last: without attributes a text waits for Complete.
  d.Set(1, "Title");
  d.Set(5, std::string("\x12\x34", 2));
  // Three bytes, most significant first: 01 00 00 is 65536.
  d.Set(12, std::string("\x01\x00\x00", 3));
  d.Set(7, std::string("\x00", 1));
  d.Set(10, std::string("\x01", 1));
  d.Set(37, std::string("\x00\x64", 2));  // 100: 0.1.0
  // The raw form lists the letter's byte value, 66 for 'B'.
  d.Set(26, "B");
  d.Set(4, "");  // empty: ignored
  d.Set(28, "x");  // ids without a tag that are known: ignored
  EXPECT_EQ(d.out, (GlossaryPropertiesVector{{L"tvo:GeneralFlags", L"00001234"},
                                             {L"tvo:NumberOfEntries", L"65536"},
                                             {L"tvo:SourceLanguage", L"0"},
                                             {L"tvo:BrowseEnabled", L"1"},
                                             {L"tvo:MinClientVersion", L"0.1.0"},
                                             {L"tvo:SourceCharset", L"66"}}));
  // Before this call the list holds six entries; the title becomes the seventh.
  d.decoder.Complete();
  ASSERT_EQ(d.out.size(), 7u);
  EXPECT_EQ(d.out.back(), (GlossaryProperty{L"tvo:Title", L"Title"}));
  EXPECT_TRUE(d.log.Warnings().empty());
  EXPECT_EQ(d.decoder.GetSourceWinCharset(), GetWindowsCharsetByIndex(1));
}

TEST(CBinaryGlossaryPropertiesDecoder, LearnsCodePagesFromLanguagesCharsetsAndTheUtf8Flag) {
  {  // An explicit letter overrides the language's code page.
    SDecoder d;
    // One byte holding the language number; its default charset leads to code page 1251.
    d.Set(8, std::string(1, static_cast<char>(kRussian)));
    EXPECT_EQ(d.decoder.GetTargetCodePage(), 1251u);
    d.Set(27, "B");
    EXPECT_EQ(d.decoder.GetTargetCodePage(), 1252u);
    EXPECT_EQ(d.decoder.GetDefinitionMBGuide().GetCharset(), GetWindowsCharsetByIndex(1));
  }
  {  // 'A' (Default) sets a code page only where none is known.
    SDecoder d;
    d.Set(8, std::string(1, static_cast<char>(kRussian)));
    d.Set(27, "A");
    EXPECT_EQ(d.decoder.GetTargetCodePage(), 1251u);
  }
  {  // UTF-8 flag first: the letter is listed but changes nothing.
    SDecoder d;
    // Bytes 80 00 give 0x8000, the UTF-8 flag, listed in decimal as 32768.
    d.Set(17, std::string("\x80\x00", 2));
    d.Set(27, "D");
    d.Set(26, "D");
    EXPECT_TRUE(d.decoder.IsUtf8());
    EXPECT_EQ(d.decoder.GetTargetCodePage(), 65001u);
    EXPECT_EQ(d.decoder.GetSourceCodePage(), 65001u);
    EXPECT_EQ(d.decoder.GetSourceWinCharset(), 253);
    EXPECT_EQ(d.decoder.GetDefinitionMBGuide().GetCharset(), 253);
    EXPECT_EQ(d.out, (GlossaryPropertiesVector{{L"tvo:GlossaryType", L"32768"},
                                               {L"tvo:TargetCharset", L"68"},
                                               {L"tvo:SourceCharset", L"68"}}));
    // An unknown letter reads as Latin in a UTF-8 glossary.
    d.Set(27, "Z");
    // 'Z' is byte 90, which the raw form lists although no charset has that index.
    EXPECT_EQ(d.out.back().Value, L"90");
  }
  {  // ... and is refused in any other.
    // A fresh decoder is needed, since the one above already has its UTF-8 flag set.
    SDecoder d;
    try {
      d.Set(27, "Z");
      ADD_FAILURE() << "no exception";
    } catch (BWString* text) {
      // The message carries the index, 'Z' - 'A' = 25, not the letter's byte value.
      EXPECT_EQ(WideMessage(text), "Invalid character set index: 25");
    }
  }
}

TEST(CBinaryGlossaryPropertiesDecoder, GivesNamesAndYesNoWordsInTheReadableForm) {
  SDecoder d(CBinaryGlossaryPropertiesDecoder::kReadable);
  d.Set(8, std::string(1, static_cast<char>(kRussian)));
  d.Set(10, std::string("\x00", 1));
  // 0x1000 is the case-sensitive flag. This one record yields two entries, the word Yes and the
  // flags as eight hexadecimal digits.
  d.Set(17, std::string("\x10\x00", 2));
  d.Set(27, "B");
  EXPECT_EQ(d.out, (GlossaryPropertiesVector{{L"tvo:TargetLanguage", L"Russian"},
                                             {L"tvo:BrowseEnabled", L"No"},
                                             {L"tvo:CaseSensitive", L"Yes"},
                                             {L"tvo:GlossaryType", L"00001000"},
                                             {L"tvo:TargetCharset", L"Latin"}}));
}

// A record of bad length still produces an entry with a fallback value, while an unknown id
// produces only a warning; hence three entries but four warnings.
TEST(CBinaryGlossaryPropertiesDecoder, WarnsAboutBadLengthsAndUnknownIdsAndGoesOn) {
  SDecoder d;
  d.Set(10, std::string("\x01\x01", 2));
  d.Set(12, std::string("\x01\x02\x03\x04\x05", 5));
  d.Set(26, "BB");
  d.Set(200, "x");
  EXPECT_EQ(d.out, (GlossaryPropertiesVector{{L"tvo:BrowseEnabled", L"0"},
                                             {L"tvo:NumberOfEntries", L"0"},
                                             {L"tvo:SourceCharset", L"Default"}}));
  EXPECT_EQ(d.log.Warnings(), (std::vector<CRecordingGlossaryLog::SWarning>{
                                  {4005, L"Bad browse-enable field length: 2"},
                                  {4004, L"Bad length of numeric data: 5"},
                                  {4003, L"Bad length of character set definition"},
                                  {4001, L"Unknown glossary property id = 200"}}));
  // With the log removed, the same unknown id that only warned above must now throw.
  d.decoder.SetGlossaryLog(nullptr);
  try {
    d.Set(200, "x");
    ADD_FAILURE() << "no exception";
  } catch (BWString* text) {
    EXPECT_EQ(WideMessage(text), "Error: no log for warnings");
  }
}

TEST(CBinaryGlossaryPropertiesDecoder, HandsEmbeddedFilesToTheExtractor) {
  SDecoder d;
  d.Set(11, "GIF89a");
  // Three bytes match the GIF signature but aren't longer than it, so the icon default .ico is
  // expected.
  d.Set(11, "GIF");
  // Five bytes are the shortest data that passes as JPEG, as the test asks for more than four.
  d.Set(11, std::string("\xFF\xD8\xFF\xE0\x00", 5));
  d.Set(63, "<xsl/>");
  // The 15 bytes are a name of 10, one 0 byte and 4 bytes of content.
  d.Set(65, std::string("manual.pdf\0%PDF", 15));
  // Without a 0 byte the whole record is taken as the name and the content is empty.
  d.Set(65, "no-zero-byte");
  ASSERT_EQ(d.extractor.files.size(), 6u);
  EXPECT_EQ(d.extractor.files[0].extension, L".gif");
  EXPECT_EQ(d.extractor.files[0].kind, L"glossary_icon");
  EXPECT_EQ(d.extractor.files[1].extension, L".ico");
  EXPECT_EQ(d.extractor.files[2].extension, L".jpg");
  EXPECT_EQ(d.extractor.files[3].kind, L"template");
  EXPECT_EQ(d.extractor.files[3].extension, L".xsl");
  EXPECT_EQ(d.extractor.files[4].kind, L"glossary_manual");
  EXPECT_EQ(d.extractor.files[4].extension, L"manual.pdf");
  EXPECT_EQ(d.extractor.files[4].bytes, "%PDF");
  EXPECT_EQ(d.extractor.files[5].extension, L"no-zero-byte");
  EXPECT_EQ(d.extractor.files[5].bytes, "");
  EXPECT_EQ(d.out.size(), 6u);
  EXPECT_EQ(d.out[4], (GlossaryProperty{L"tvo:GlossaryManual", L"stored"}));

  // A manual's name that could leave the extraction folder never reaches the extractor.
  d.Set(65, std::string("../evil\0x", 9));
  EXPECT_EQ(d.extractor.files.size(), 6u);
  ASSERT_EQ(d.log.Warnings().size(), 1u);
  EXPECT_EQ(d.log.Warnings()[0].code, 4006);
  // A declined file lists nothing.
  d.extractor.accept = false;
  d.Set(36, "icon");
  // Still six entries: neither the refused manual nor the declined icon added one.
  EXPECT_EQ(d.out.size(), 6u);
  CIgnorantGlossaryPropertyFilesExtractor ignorant;
  WString value = L"kept";
  EXPECT_FALSE(ignorant.ExtractPropertyAsFile(11, L"glossary_icon", L".ico", nullptr, 0, value));
  // Declining must leave the caller's text as it was.
  EXPECT_EQ(value, L"kept");
}

TEST(CBinaryGlossaryPropertiesDecoder, ConvertsTextsAtOnceWithAttributes) {
  SDecoder d;
  SCommonDictionaryAttributes attributes;
  attributes.TargetCodePage = 1252;
  d.decoder.SetAttributes(&attributes);
  // Byte E9 is U+00E9 in code page 1252. The entry is expected without Complete, because
  // attributes make the decoder convert at once.
  d.Set(1, "Caf\xE9");
  EXPECT_EQ(d.out, (GlossaryPropertiesVector{{L"tvo:Title", L"Caf\u00E9"}}));
  GlossaryPropertiesVector key;
  // Each key byte becomes two upper-case digits, with a leading zero kept.
  CBinaryGlossaryPropertiesDecoder::AddPublicKeyProperty(CBufferPointer("\x01\xAB", 2), key);
  EXPECT_EQ(key, (GlossaryPropertiesVector{{L"tvo:PublicKey", L"01AB"}}));
  WString version;
  CBinaryGlossaryPropertiesDecoder::GetReadableVersionDisplay(6123, GAPS_FOR_CLIENT_VER, version);
  EXPECT_EQ(version, L"6.1.23");
}

TEST(CBinaryGlossaryPropertiesDecoder, ReportsTheDateVersionOnlyToALog) {
  // The date is formatted in local time, so the zone is fixed to make the expected text the same
  // on every machine. tzset applies the change, since localtime_r isn't required to read TZ
  // itself.
  setenv("TZ", "UTC", 1);
  tzset();
  SDecoder d;
  d.Set(18, std::string("\x00\x00\x04\x00", 4));  // 1024: one hour after the epoch
  EXPECT_TRUE(d.out.empty());
  EXPECT_EQ(d.log.Information(), std::vector<std::wstring>{L"Glossary date version: 01/01/1970 01:00:00"});
  // Unlike an unknown id, the date version without a log must be dropped quietly; an exception
  // here would fail the test.
  d.decoder.SetGlossaryLog(nullptr);
  d.Set(18, std::string("\x00\x00\x04\x00", 4));
  EXPECT_TRUE(d.out.empty());
}
