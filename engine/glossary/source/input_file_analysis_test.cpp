/*
 * Checks AnalyzeInputFile on source and compiled glossaries written into an in-memory file
 * environment. One table of properties feeds both writers, so the two formats can be compared
 * field by field; further tests cover files that are no glossary, errors thrown by the reader, and
 * how far a source file is read. The list of accepted keys outlives a single test, so the fixture
 * puts the default back after each one.
 */
#include "engine/glossary/source/input_file_analysis.h"

#include "platform/files/testing/file_environment_doubles.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace TVGTest;
using TVGWriter::CTVGRecordBuffer;

class InputFileAnalysisTest : public testing::Test {
protected:
  void TearDown() override { ASSERT_TRUE(TVO::SetTrustedGlossaryKeys({TVO::kDefaultStampPublicKey})); }

  // The file object is destroyed at the end of the function, so the file is no longer held open
  // when the analysis opens it.
  void Put(const std::string& path, const std::string& bytes) {
    std::unique_ptr<IFile> file = memory_.Open(path, "wb", 0644);
    file->Write(bytes.data(), bytes.size());
  }

  CMemoryFileEnvironment memory_;
  // Declared after memory_, which it refers to, so it is destroyed first.
  CScopedFileEnvironment scope_{memory_};
};

// Big-endian, as the analysis reads numbers: Be(6123, 4) gives 00 00 17 EB in hex.
std::string Be(uint32_t value, int width) {
  std::string bytes;
  for (int i = width - 1; i >= 0; --i) {
    bytes += static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

// Properties of a UTF-8 glossary, as both formats store them.
const std::map<uint16_t, std::string>& SampleProperties() {
  // The map is ordered by id, so the source file gets its records in id order. Numbers take 4
  // bytes here, while a charset is the single letter U.
  static const std::map<uint16_t, std::string> properties = {
      {kPropTitle, "Sample"},           {kPropCopyright, "(c) nobody"}, {kPropSourceLanguage, Be(0, 4)},
      {kPropTargetLanguage, Be(6, 4)},  {kPropNumberOfEntries, Be(3, 4)}, {kPropVersionId, Be(7, 4)},
      {kPropGlossaryType, Be(0x8000, 4)}, {kPropDateVersion, Be(123456, 4)}, {kPropSourceCharset, "U"},
      {kPropTargetCharset, "U"},        {kPropMinClientVersion, Be(6123, 4)}, {kPropURI, "urn:sample"},
      {kPropMinSubstringMatchLength, Be(3, 4)}, {kPropMinPrefixMatchLength, Be(2, 4)},
  };
  return properties;
}

// Derives the public key from the test's private key. The service writes a length byte first,
// which is dropped here because the compiled fixture takes the bare key.
std::string TestKeyBytes() {
  std::vector<unsigned char> key(TVO::kMaxPublicKeyRecord + 1);
  const std::string phrase = TestPrivateKey();
  GetPW()->data_get_pub(key.data(), reinterpret_cast<const unsigned char*>(phrase.data()));
  return std::string(key.begin() + 1, key.begin() + 1 + key[0]);
}

TEST_F(InputFileAnalysisTest, SourceAndCompiledFilesWithTheSamePropertiesGiveTheSameAttributes) {
  CTVGRecordBuffer r;
  // The count is only a stated number: one word record follows, yet 2 is expected. The title ends
  // the read at the end of the information, so the word is never reached.
  r.NumberOfWordEntries(2);
  for (const auto& [id, bytes] : SampleProperties()) {
    r.Property(id, bytes);
  }
  r.EndOfInformation();
  r.ShortWord(1, "a", "b");
  r.EndOfRecords();
  WriteFile("/g.tvg", r.Bytes());

  STVDFixture fixture;
  fixture.properties = SampleProperties();
  // Matches the key that the source file is expected to report, so the two public keys can be
  // compared below.
  fixture.publicKey = TestKeyBytes();
  fixture.wordEntries = 2;
  const std::vector<uint8_t> image = BuildTVDFixture(fixture).Flatten();
  Put("/g.tvd", std::string(image.begin(), image.end()));

  SInputFileBasicProperties source;
  SInputFileBasicProperties compiled;
  GlossaryPropertiesVector sourceList;
  GlossaryPropertiesVector compiledList;
  ASSERT_TRUE(AnalyzeInputFile(source, WString(L"/g.tvg"), nullptr, nullptr, &sourceList));
  ASSERT_TRUE(AnalyzeInputFile(compiled, WString(L"/g.tvd"), nullptr, nullptr, &compiledList));
  EXPECT_EQ(source.InputFileType, SInputFileBasicProperties::kSourceGlossary);
  EXPECT_EQ(compiled.InputFileType, SInputFileBasicProperties::kCompiledGlossary);
  EXPECT_EQ(source.Title, "Sample");
  // Both files store the title as plain bytes; the wide form is derived from them.
  EXPECT_EQ(source.WideTitle, L"Sample");
  EXPECT_EQ(source.TargetLanguageIndex, 6);
  EXPECT_EQ(source.ToVersionID, 7);
  EXPECT_EQ(source.NumberOfWordEntries, 2u);
  // Everything the file's properties decide is the same.
  EXPECT_TRUE(source.PublicKey == compiled.PublicKey);
  EXPECT_EQ(source.GlossaryURI, compiled.GlossaryURI);
  EXPECT_EQ(source.Title, compiled.Title);
  EXPECT_EQ(source.WideTitle, compiled.WideTitle);
  EXPECT_EQ(source.CopyrightMessage, compiled.CopyrightMessage);
  EXPECT_EQ(source.GlossaryTypeFlags, compiled.GlossaryTypeFlags);
  EXPECT_EQ(source.FromVersionID, compiled.FromVersionID);
  EXPECT_EQ(source.ToVersionID, compiled.ToVersionID);
  EXPECT_EQ(source.DateVersion, compiled.DateVersion);
  EXPECT_EQ(source.MinClientVersion, compiled.MinClientVersion);
  EXPECT_EQ(source.SourceLanguageIndex, compiled.SourceLanguageIndex);
  EXPECT_EQ(source.TargetLanguageIndex, compiled.TargetLanguageIndex);
  EXPECT_EQ(source.SourceCharset, compiled.SourceCharset);
  EXPECT_EQ(source.TargetCharset, compiled.TargetCharset);
  EXPECT_EQ(source.SourceCodePage, compiled.SourceCodePage);
  EXPECT_EQ(source.TargetCodePage, compiled.TargetCodePage);
  EXPECT_EQ(source.NumberOfWordEntries, compiled.NumberOfWordEntries);
  EXPECT_EQ(source.NumberOfTerms, compiled.NumberOfTerms);
  EXPECT_EQ(source.MinSubStringMatchLength, compiled.MinSubStringMatchLength);
  EXPECT_EQ(source.MinPrefixMatchLength, compiled.MinPrefixMatchLength);
  EXPECT_EQ(source.SourceIsRightToLeft, compiled.SourceIsRightToLeft);
  // The lists come from the decoder. The check after this one keeps two empty lists from passing
  // as equal.
  EXPECT_EQ(sourceList, compiledList);
  EXPECT_FALSE(sourceList.empty());
}

TEST_F(InputFileAnalysisTest, WhatIsNoGlossaryIsFalseAndReaderErrorsPassOn) {
  SInputFileBasicProperties properties;
  Put("/text.txt", "just some text");
  // Three bytes are one too few for a stamp.
  Put("/short", "abc");
  EXPECT_FALSE(AnalyzeInputFile(properties, WString(L"/text.txt"), nullptr, nullptr, nullptr));
  EXPECT_FALSE(AnalyzeInputFile(properties, WString(L"/short"), nullptr, nullptr, nullptr));
  EXPECT_FALSE(AnalyzeInputFile(properties, WString(L"/absent"), nullptr, nullptr, nullptr));
  // A known stamp, then 00 20 for a stream offset of 32, then a signature of length 0. The header
  // can be parsed to its end, so it is the verification that fails and not the layout.
  Put("/forged.tvg", std::string("\x12\x34\x00\x02\x00\x20\x00\x00", 8) + std::string(40, 'x'));
  EXPECT_EQ(Thrown([&] { AnalyzeInputFile(properties, WString(L"/forged.tvg"), nullptr, nullptr, nullptr); }),
            TVGReaderMessages::kVerificationFailure);
  // The type was set from the stamp before the reader was built, so it survives the throw.
  EXPECT_EQ(properties.InputFileType, SInputFileBasicProperties::kSourceGlossary);
}

TEST_F(InputFileAnalysisTest, ReadingStopsAfterTheInformationOnlyWhenItHadATitle) {
  struct Case {
    bool title;
    uint32_t languagesSeen;
  };
  for (bool title : {true, false}) {
    CTVGRecordBuffer r;
    // Target before source: both end as stored.
    r.NumberProperty(kPropTargetLanguage, 6);
    r.NumberProperty(kPropSourceLanguage, 0);
    if (title) {
      r.Property(kPropTitle, "T");
    }
    r.EndOfInformation();
    r.ShortWord(1, "a", "b");
    // Stands after the information, so it is picked up only when the read goes on to the end.
    r.Property(kPropCopyright, "late");
    r.EndOfRecords();
    WriteFile("/g.tvg", r.Bytes());
    SInputFileBasicProperties properties;
    // Starts as true, so a false result shows that the function wrote it.
    bool trusted = true;
    ASSERT_TRUE(AnalyzeInputFile(properties, WString(L"/g.tvg"), nullptr, nullptr, nullptr, &trusted));
    EXPECT_EQ(properties.SourceLanguageIndex, 0);
    EXPECT_EQ(properties.TargetLanguageIndex, 6);
    EXPECT_EQ(properties.CopyrightMessage, title ? "" : "late") << title;
    EXPECT_FALSE(trusted);
  }
  // The file is the one left by the last round of the loop, without a title. Only the list of
  // accepted keys changes, and that turns the answer to true.
  ASSERT_TRUE(TVO::SetTrustedGlossaryKeys({TVO::TestKeys::kTestOnlyPublicKey}));
  SInputFileBasicProperties properties;
  bool trusted = false;
  ASSERT_TRUE(AnalyzeInputFile(properties, WString(L"/g.tvg"), nullptr, nullptr, nullptr, &trusted));
  EXPECT_TRUE(trusted);
}

}  // namespace
