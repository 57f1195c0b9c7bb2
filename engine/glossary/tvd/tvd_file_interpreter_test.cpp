/*
 * Builds compiled glossaries in the temporary directory, opens them with CTVDFileInterpreter and
 * compares what the reader returns with what went in. A fixture holds field values,
 * BuildTVDFixture turns it into an image with known section positions, and tests patch the image's
 * bytes to damage it before the helpers write it out for OpenError or Open. The constructor
 * already reads the header and section table, whereas properties and embedded files need their
 * offset tables read by a further call before they can be fetched. Failures arrive as thrown heap
 * strings, which the helpers turn into plain text, so an empty string means that nothing was
 * thrown.
 */
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/testing/recording_glossary_log.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using tvd_test::BufferBytes;

// Each test runs in a process of its own, several at once: names carry the
// process id so that two tests never write the same file.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "tvd_" + std::to_string(getpid()) + "_" + name;
}

std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath(name);
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
  // and the file closed before the path goes back to a caller that opens it at once. Truncation
  // matters because the table of damaged headers reuses one name: a 3-byte file must not keep the
  // tail of a longer predecessor.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string WriteImage(const std::string& name, const STVDFixtureImage& image) {
  const std::string path = TempPath(name);
  // A failed write is recorded without ending the test, and the path is returned all the same; the
  // open that follows then shows the consequence.
  EXPECT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), image));
  return path;
}

// Opens the file; the text of what was thrown ("" when it opened).
std::string OpenError(const std::string& path, std::unique_ptr<CTVDFileInterpreter>* opened = nullptr) {
  // The constructor does all the checking, so a refused file never yields an object and *opened
  // keeps its former value. On success the reader moves to the caller when one asked for it;
  // otherwise it is destroyed here, which suits tests that want just the message.
  try {
    auto reader = std::make_unique<CTVDFileInterpreter>(WideFromBytes(path), nullptr);
    if (opened != nullptr) {
      *opened = std::move(reader);
    }
    return "";
  } catch (...) {
    // Has to be called inside the handler: it takes no argument and can reach the thrown object
    // just as the exception being handled. The same call serves the wide text of a failed open and
    // the narrow texts of the header checks.
    return TakeThrownUtf8();
  }
}

// Returns null when the file is refused, because EXPECT_EQ records the failure and carries on;
// callers therefore check the pointer with ASSERT_TRUE before using it. The default name is shared
// by the calls within one test, so a later call replaces the file under an earlier reader. The
// loops below let each reader go at the end of its pass.
std::unique_ptr<CTVDFileInterpreter> Open(const STVDFixtureImage& image, const std::string& name = "open.tvd") {
  std::unique_ptr<CTVDFileInterpreter> reader;
  const std::string error = OpenError(WriteImage(name, image), &reader);
  EXPECT_EQ(error, "");
  return reader;
}

// Nothing is caught here, so for a reader without a log a property reported as damaged would fail
// the test by its exception. An empty result from such a reader thus means absent or empty, not
// damaged.
std::string Property(const CTVDFileInterpreter& reader, int id) {
  CBufferPointer buffer;
  reader.GetGlossaryPropertyBufferByIndex(id, buffer);
  return BufferBytes(buffer);
}

// The message of the heap BString* or BWString* that f throws ("" when none).
template <class F>
std::string ThrownNarrowOrWide(F f) {
  try {
    f();
  } catch (...) {
    return TakeThrownUtf8();
  }
  return "";
}

}  // namespace

TEST(CTVDFileInterpreter, OpensSoundFilesOfEveryForm) {
  struct Case {
    const char* what;
    uint32_t stamp;
    uint32_t compilerVersion;
    uint32_t bytesPerPointer;
    std::string key;
  };
  // The forms differ in stamp, which sets the width of the section table, and in compiler version
  // and pointer width, which go together: 4 bytes with 6000, 2 or 1 with the older 5000 and 5099.
  // The 37-byte key is the longest that fits: it starts at offset 13, after its length byte, and
  // ends at 49, just before the compiler version at 50.
  const std::vector<Case> cases = {
      {"long records, 64-bit table", TVDFormat::kStamp64, 6000, 4, "KEY"},
      {"32-bit table", TVDFormat::kStamp32, 6000, 4, ""},
      {"old 32-bit table", TVDFormat::kStamp32Old, 6000, 4, std::string(37, 'k')},
      {"short records, 2-byte pointers", TVDFormat::kStamp64, 5000, 2, "K"},
      {"short records, 1-byte pointers", TVDFormat::kStamp64, 5099, 1, ""},
  };
  for (const Case& c : cases) {
    STVDFixture fixture = MakeSampleFixture();
    fixture.stamp = c.stamp;
    fixture.compilerVersion = c.compilerVersion;
    fixture.bytesPerPointer = c.bytesPerPointer;
    fixture.publicKey = c.key;
    fixture.wordEntries = 1234;
    // Four different bytes, so a reader that took the field in the wrong byte order would return
    // 0x04030201 and fail.
    fixture.dateVersion = 0x01020304;
    const STVDFixtureImage image = BuildTVDFixture(fixture);
    const std::string path = WriteImage("good.tvd", image);
    std::unique_ptr<CTVDFileInterpreter> reader;
    // Fatal on failure, since reader would stay null and the lines below dereference it.
    ASSERT_EQ(OpenError(path, &reader), "") << c.what;
    EXPECT_EQ(reader->GetFileStamp(), c.stamp) << c.what;
    EXPECT_EQ(reader->GetDateVersion(), 0x01020304u) << c.what;
    EXPECT_EQ(reader->GetNumberOfWordEntries(), 1234u) << c.what;
    EXPECT_EQ(reader->GetCompilerVersion(), c.compilerVersion) << c.what;
    EXPECT_EQ(reader->GetNumberOfBytesPerPointer(), c.bytesPerPointer) << c.what;
    // The key is compared by pointer and length, not as a C string, so the reader's length counts
    // too; for the cases without a key both sides are empty.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->GetPublicKey().Get()),
                          reader->GetPublicKey().GetLength()),
              c.key)
        << c.what;
    EXPECT_EQ(reader->GetFileSize(), image.fileSize) << c.what;
    EXPECT_EQ(reader->GetFilePath(), WideFromBytes(path)) << c.what;
    // The counts must agree before the loop, which uses the image's section numbers to ask the
    // reader for locations.
    ASSERT_EQ(reader->GetNumberOfTables(), image.sections.size()) << c.what;
    for (uint32_t n = 0; n < image.sections.size(); ++n) {
      uint64_t offset = 0, size = 0;
      reader->GetTableLocation(n, offset, size);
      EXPECT_EQ(offset, image.sections[n].offset) << c.what << " section " << n;
      EXPECT_EQ(size, image.sections[n].size) << c.what << " section " << n;
    }
    // The widths are not stored as fixture values: the writer's choice for these sections is
    // compared with the one the reader arrived at, and a disagreement would make record offsets
    // unreadable.
    EXPECT_EQ(reader->GetLookupOffsetSizes().WordRecordOffsetSize, image.widths.WordRecordOffsetSize) << c.what;
    EXPECT_EQ(reader->GetLookupOffsetSizes().EmbeddedFileOffsetSize, image.widths.EmbeddedFileOffsetSize) << c.what;
  }
}

TEST(CTVDFileInterpreter, RefusesDamagedHeadersWithTheirMessages) {
  const STVDFixtureImage sample = BuildTVDFixture(MakeSampleFixture());
  const std::vector<uint8_t> bytes = sample.Flatten();
  // One way to damage the sample. The patch, when there is one, overwrites bytes at position; the
  // cut then shortens the file. An empty patch leaves position unused.
  struct Case {
    const char* what;
    size_t cutAt;  // keep this many bytes (0: all)
    uint64_t position;
    std::vector<uint8_t> patch;
    std::string error;
  };
  // The cuts follow the header: stamp at 0, date version at 4, word count at 8, key length at 12,
  // key from 13, compiler version at 50, bytes per pointer at 100, section count at 104 and the
  // table from 108. With the 64-bit stamp an entry is an 8-byte offset and an 8-byte size, so
  // section 15's size lies at 108 + 16 * 15 + 8 = 356. Bytes per pointer is little-endian, so {0,
  // 0, 0, 4} reads as 67108864, while the section count is big-endian and {0, 0, 0, 65} is 65.
  // Adding a size of all ones to an offset wraps to offset - 1, which a plain sum check would
  // accept.
  const std::vector<Case> cases = {
      {"three bytes", 3, 0, {}, "Failed to read file stamp"},
      {"cut in the date version", 6, 0, {}, "Failed to read header (1)"},
      {"cut in the word count", 10, 0, {}, "Failed to read file header (2)"},
      {"cut before the key length", 12, 0, {}, "Failed to read file header (3)"},
      {"cut in the key", 14, 12, {5}, "Failed to read file header (4)"},
      {"cut in the compiler version", 52, 0, {}, "Failed to read file header (5)"},
      {"cut in the bytes per pointer", 102, 0, {}, "Failed to read file header (6)"},
      {"cut in the section count", 106, 0, {}, "Failed to read file header (7)"},
      {"cut in a section offset", 112, 0, {}, "Failed to read file header (8)"},
      {"cut in a section size", 120, 0, {}, "Failed to read file header (9)"},
      {"glossary source stamp", 0, 0, {0x12, 0x34, 0, 2}, "Invalid file stamp"},
      {"key longer than 37 bytes", 0, 12, {38}, "Invalid public key length"},
      {"bytes per pointer 5", 0, 100, {5, 0, 0, 0}, "Invalid #bpp"},
      {"bytes per pointer 4 in big-endian order", 0, 100, {0, 0, 0, 4}, "Invalid #bpp"},
      {"bytes per pointer 0", 0, 100, {0, 0, 0, 0}, "Invalid #bpp (0)"},
      {"long records with 2-byte pointers", 0, 100, {2, 0, 0, 0}, "Invalid #bpp for long records (2)"},
      {"65 sections", 0, 104, {0, 0, 0, 65}, "Invalid number of sections in file header: 65 (at most 64)"},
      {"huge section count", 0, 104, {0xFF, 0xFF, 0xFF, 0xFF},
       "Invalid number of sections in file header: 4294967295 (at most 64)"},
      {"section size past the end", 0, 108 + 16 * 15 + 8, {0, 0, 0, 0, 0, 0, 1, 0},
       "Section 15 lies outside the file"},
      {"section offset past the end", 0, 108 + 16 * 3, {0, 0, 0, 0, 0x10, 0, 0, 0},
       "Section 3 lies outside the file"},
      {"section end wrapping around", 0, 108 + 16 * 2 + 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "Section 2 lies outside the file"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damage does not pile up.
    STVDFixtureImage image = sample;
    if (!c.patch.empty()) {
      image.Patch(c.position, c.patch);
    }
    std::vector<uint8_t> file = image.Flatten();
    // The cut comes after the patch because the key case needs both: a length of 5 at offset 12
    // calls for bytes 13 to 17, and a 14-byte file holds just the first of them.
    if (c.cutAt > 0) {
      file.resize(c.cutAt);
    }
    EXPECT_EQ(OpenError(WriteBytes("damaged.tvd", file)), c.error) << c.what;
  }
  // An old file may hold 2-byte pointers; with 32-bit extents its table is read 8 bytes an entry.
  STVDFixture old = MakeSampleFixture();
  old.stamp = TVDFormat::kStamp32;
  STVDFixtureImage image = BuildTVDFixture(old);
  // Entry 4 of the 8-byte table starts at 108 + 8 * 4 = 140, and its first four bytes are the
  // offset, now 0x00100000 or 1 MiB. Read with 16-byte entries, the same bytes would belong to
  // section 2 and the message would name another number.
  image.Patch(108 + 8 * 4, {0, 0x10, 0, 0});
  EXPECT_EQ(OpenError(WriteImage("damaged32.tvd", image)), "Section 4 lies outside the file");

  // No helper creates this name. The open fails before any header check, and the comparison covers
  // just the start of the message, since the rest depends on the temporary directory.
  const std::string missing = OpenError(testing::TempDir() + "no such file.tvd");
  EXPECT_EQ(missing.rfind("Failed to open file \"", 0), 0u) << missing;
}

TEST(CTVDFileInterpreter, DecodeUndoesTheScrambleFromAnyStart) {
  const std::string text = "definition text";
  std::string scrambled(text.size(), '\0');
  // The start is part of the scramble: a run has to be decoded with the start it was scrambled
  // with, here 7.
  TVDFormat::Scramble(text.data(), scrambled.data(), text.size(), 7);
  ASSERT_NE(scrambled, text);
  std::string plain = scrambled;
  // Source and destination are the same buffer, so decoding in place has to work.
  CTVDFileInterpreter::Decode(plain.data(), plain.data(), plain.size(), 7);
  EXPECT_EQ(plain, text);
  // A run continued at a later start decodes like the whole run.
  std::string tail = scrambled.substr(5);
  // Dropping 5 bytes of a run that began at 7 leaves one that begins at 12. This lets a reader
  // decode a piece from the middle of a run without the bytes before it.
  CTVDFileInterpreter::Decode(tail.data(), tail.data(), tail.size(), 12);
  EXPECT_EQ(tail, text.substr(5));
}

TEST(CTVDFileInterpreter, ReadsPropertiesAsRawBytesAndBigEndianIntegers) {
  for (const uint32_t bytesPerPointer : {4u, 2u}) {
    STVDFixture fixture;
    fixture.bytesPerPointer = bytesPerPointer;
    // Two-byte pointers are refused for long records, so the narrow pass also needs the older
    // compiler version to open at all.
    fixture.compilerVersion = bytesPerPointer == 4 ? 6000 : 5000;
    fixture.properties[1] = "Title";
    // The explicit lengths state how many bytes a property holds; elsewhere in these tests they
    // also keep zero bytes, at which a plain literal would end.
    fixture.properties[12] = std::string("\x01\x02\x03", 3);  // 24-bit
    fixture.properties[15] = "";                                // equal offsets: empty
    fixture.properties[18] = std::string("\x01\x02\x03\x04\x05", 5);
    fixture.properties[37] = std::string("\xFF\xFF\xFF\xFE", 4);
    const auto reader = Open(BuildTVDFixture(fixture));
    ASSERT_TRUE(reader);
    // Opening does not load the property offsets. Until ReadGlossaryPropertyOffsets runs there are
    // no ids, and a lookup gives an empty result without an exception.
    EXPECT_EQ(reader->GetNumberOfGlossaryProperties(), 0);
    EXPECT_EQ(Property(*reader, 1), "");
    reader->ReadGlossaryPropertyOffsets();
    // The index has an entry for each id up to the highest one used, so 37 as the last id gives 38
    // entries. Ids without a value, such as 2, are present but empty.
    EXPECT_EQ(reader->GetNumberOfGlossaryProperties(), 38) << bytesPerPointer;
    EXPECT_EQ(Property(*reader, 1), "Title");
    EXPECT_EQ(Property(*reader, 2), "");
    // Ids on either side of the valid range 0 to 37 are absent, not damaged: no log is set, so a
    // report would have thrown.
    EXPECT_EQ(Property(*reader, -1), "");
    EXPECT_EQ(Property(*reader, 38), "");
    // Widths from 1 to 4 bytes count as integers. The three bytes 01 02 03 give 0x010203, while
    // the empty property 15 and the five-byte property 18 fall back to the caller's default. Four
    // bytes fill the int, so FF FF FF FE comes out as -2.
    EXPECT_EQ(reader->GetIntProp(12, -1), 0x010203);
    EXPECT_EQ(reader->GetIntProp(15, -7), -7);
    EXPECT_EQ(reader->GetIntProp(18, -7), -7);
    EXPECT_EQ(reader->GetIntProp(37, 0), -2);
    EXPECT_EQ(reader->GetIntProp(99, 5), 5);
  }
}

TEST(CTVDFileInterpreter, FillsTheRawAttributes) {
  STVDFixture fixture = MakeSampleFixture();
  fixture.publicKey = "PK";
  fixture.wordEntries = 77;
  fixture.properties[4] = "(c) us";
  fixture.properties[12] = std::string("\x01\x00", 2);
  fixture.properties[15] = std::string("\x09", 1);
  fixture.properties[17] = std::string("\x10\x00", 2);
  fixture.properties[39] = "n|v";
  fixture.properties[41] = "[a-z]+";
  fixture.properties[67] = std::string("\x03", 1);
  fixture.properties[68] = std::string("\x04", 1);
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  const auto reader = Open(image);
  ASSERT_TRUE(reader);
  // Has to precede ReadRawAttributes, which takes the property-based fields through these offsets.
  reader->ReadGlossaryPropertyOffsets();
  // The attributes come from three places: the header (key and word count), the file itself (path,
  // size and time) and the properties. Numeric properties are big-endian, so 01 00 in property 12
  // becomes 256 terms and 10 00 in property 17 becomes the flags 0x1000. Values not set in this
  // test, such as the title and the URI, come from the sample fixture.
  SCommonDictionaryAttributes attributes;
  reader->ReadRawAttributes(attributes);
  EXPECT_EQ(attributes.FilePath, reader->GetFilePath());
  EXPECT_EQ(attributes.FromVersionID, 0);
  EXPECT_EQ(attributes.ToVersionID, 9);
  EXPECT_EQ(attributes.DateVersion, 0u);
  EXPECT_EQ(BufferBytes(attributes.PublicKey), "PK");
  EXPECT_EQ(attributes.GlossaryURI, "sample.uri");
  EXPECT_EQ(attributes.Title, "Sample glossary");
  EXPECT_EQ(attributes.CopyrightMessage, "(c) us");
  EXPECT_EQ(attributes.GlossaryTypeFlags, 0x1000u);
  EXPECT_EQ(attributes.SourceCharset, 'B');
  EXPECT_EQ(attributes.TargetCharset, 'B');
  EXPECT_EQ(attributes.SourceLanguageIndex, 0);
  EXPECT_EQ(attributes.TargetLanguageIndex, 6);
  EXPECT_EQ(attributes.MinClientVersion, 0u);
  EXPECT_FALSE(attributes.ShortRecordForms);
  EXPECT_EQ(attributes.NumberOfWordEntries, 77u);
  EXPECT_EQ(attributes.NumberOfTerms, 256u);
  EXPECT_EQ(attributes.PartOfSpeechTable, "n|v");
  EXPECT_EQ(attributes.RegularExpression, "[a-z]+");
  EXPECT_EQ(attributes.MinSubStringMatchLength, 3u);
  EXPECT_EQ(attributes.MinPrefixMatchLength, 4u);
  EXPECT_EQ(attributes.FileSize, image.fileSize);
  // The file was written moments ago, so its exact time is unknown; a plausible year shows that
  // the field was filled.
  EXPECT_GT(attributes.FileTime.year, 2000);
}

TEST(CTVDFileInterpreter, SetsFlagsAndCharsetsFromTheProperties) {
  // An optional without a value leaves the property out of the fixture, which is a different input
  // from a property holding a zero byte.
  struct Case {
    const char* what;
    uint32_t compilerVersion;
    uint32_t bytesPerPointer;
    std::optional<std::string> typeFlags, source, target;
    bool caseSensitive, utf8, reverseRTL;
    int guideCharset;
  };
  // Flag 0x1000 means case-sensitive and 0x8000 means UTF-8, which gives guide charset 0 whatever
  // the target letter. Letters map by their distance from A, so B is index 1 and C is index 2; a
  // missing or zero target leaves charset 1. The five flag bytes would end as 0x9000 if shifted
  // through 32 bits, setting both flags, but their length makes them count as no flags.
  // Right-to-left reversal needs source letter L or M and an old compiler: 5099 has it, 5100 does
  // not.
  const std::vector<Case> cases = {
      {"letter C", 6000, 4, std::string("\x00", 1), "B", "C", false, false, false, GetWindowsCharsetByIndex(2)},
      {"no target charset", 6000, 4, std::nullopt, "B", std::nullopt, false, false, false, 1},
      {"target charset 0", 6000, 4, std::nullopt, "B", std::string("\x00", 1), false, false, false, 1},
      {"UTF-8 wins over the letter", 6000, 4, std::string("\x80\x00", 2), "B", "C", false, true, false, 0},
      {"case-sensitive", 6000, 4, std::string("\x10\x00", 2), "B", "B", true, false, false,
       GetWindowsCharsetByIndex(1)},
      {"flags longer than 4 bytes", 6000, 4, std::string("\x00\x00\x00\x90\x00", 5), "B", std::nullopt, false,
       false, false, 1},
      {"old Hebrew", 5099, 4, std::nullopt, "L", std::nullopt, false, false, true, 1},
      {"old Arabic, 2-byte letter", 5000, 2, std::nullopt, std::string("\x00M", 2), std::nullopt, false, false, true,
       1},
      {"Hebrew at 5100", 5100, 4, std::nullopt, "L", std::nullopt, false, false, false, 1},
      {"old Latin", 5099, 4, std::nullopt, "B", std::nullopt, false, false, false, 1},
  };
  for (const Case& c : cases) {
    STVDFixture fixture;
    fixture.compilerVersion = c.compilerVersion;
    fixture.bytesPerPointer = c.bytesPerPointer;
    fixture.properties[1] = "t";
    if (c.typeFlags) fixture.properties[17] = *c.typeFlags;
    if (c.source) fixture.properties[26] = *c.source;
    if (c.target) fixture.properties[27] = *c.target;
    const auto reader = Open(BuildTVDFixture(fixture));
    ASSERT_TRUE(reader) << c.what;
    // The offsets come first because the three setters work from properties. The type flags are
    // set before the charsets, as the UTF-8 flag overrides the target letter.
    reader->ReadGlossaryPropertyOffsets();
    reader->SetTypeFlags();
    reader->SetCharsets();
    reader->SetReverseRTLFlag();
    EXPECT_EQ(reader->IsCaseSensitiveGlossary(), c.caseSensitive) << c.what;
    EXPECT_EQ(reader->IsUtf8Glossary(), c.utf8) << c.what;
    EXPECT_EQ(reader->GetReverseRTLFlag(), c.reverseRTL) << c.what;
    EXPECT_EQ(reader->GetDefinitionMBGuide().GetCharset(), c.guideCharset) << c.what;
    if (c.reverseRTL) {
      // The letter is the last byte of the property: for the two-byte value 00 4D it is M. It is
      // compared just in the cases where reversal depends on it.
      EXPECT_EQ(reader->GetSourceCharsetLetter(), c.source->back()) << c.what;
    }
  }
}

// Offsets that leave section 1 or run backwards make the property absent
// and are reported; without a log they throw.
TEST(CTVDFileInterpreter, TreatsPropertiesOutsideTheirSectionAsAbsent) {
  STVDFixture fixture;
  fixture.properties[0] = "aa";
  fixture.properties[1] = "bbbb";
  fixture.properties[2] = "cc";
  const STVDFixtureImage sample = BuildTVDFixture(fixture);
  // The patches below address index entries of 4 bytes, so index + 4 is the start of property 1
  // and index + 8 that of property 2.
  const uint64_t index = sample.SectionOffset(kPropertyIndexTable);
  struct Case {
    const char* what;
    uint64_t position;
    std::vector<uint8_t> patch;
    int id;
    int intact;  // a property the damage leaves readable
    std::string intactBytes;
  };
  // The properties lie end to end at 0, 2 and 6 in a section of 8 bytes, and each ends where the
  // next starts. A start of 1 for property 2 makes property 1 run from 2 back to 1. A start of 9
  // for property 1 is past the section and also spoils the end of property 0, so property 2 is the
  // intact one. The last property ends with the section, so a large start puts it outside, and
  // property 1 with it.
  const std::vector<Case> cases = {
      {"next offset smaller", index + 8, {0, 0, 0, 1}, 1, 0, "aa"},
      {"start past section 1", index + 4, {0, 0, 0, 9}, 1, 2, "cc"},
      {"last start past section 1", index + 8, {0, 0x10, 0, 0}, 2, 0, "aa"},
  };
  for (const Case& c : cases) {
    STVDFixtureImage image = sample;
    image.Patch(c.position, c.patch);
    const auto reader = Open(image);
    ASSERT_TRUE(reader) << c.what;
    reader->ReadGlossaryPropertyOffsets();
    CBufferPointer buffer;
    EXPECT_EQ(ThrownNarrowOrWide([&] { reader->GetGlossaryPropertyBufferByIndex(c.id, buffer); }),
              "Error: no log for warnings")
        << c.what;
    CRecordingGlossaryLog log;
    reader->SetGlossaryLog(&log);
    // A leftover byte shows that the call empties the buffer for a damaged property and does not
    // just leave it untouched.
    buffer.Assign("x", 1);
    reader->GetGlossaryPropertyBufferByIndex(c.id, buffer);
    EXPECT_EQ(buffer.GetLength(), 0u) << c.what;
    // Exactly one warning is expected, so the earlier call that threw without a log must not have
    // left anything behind to be reported later.
    EXPECT_EQ(log.Warnings(), (std::vector<CRecordingGlossaryLog::SWarning>{
                                  {7001, L"Invalid glossary property offset"}}))
        << c.what;
    EXPECT_EQ(Property(*reader, c.intact), c.intactBytes) << c.what;
  }
}

TEST(CTVDFileInterpreter, ReadsEmbeddedFilesWithFourAndEightByteRecords) {
  for (const bool wide : {false, true}) {
    STVDFixture fixture = MakeSampleFixture();
    fixture.files.push_back({"a-name-longer-than-15.txt", "text"});
    fixture.files.push_back({"empty.bin", ""});
    if (wide) {
      // Padding the data section up to the threshold makes the writer and the reader switch to
      // 8-byte offsets and sizes in the file records, without needing a large embedded file.
      fixture.minimumSectionSizes[kEmbeddedFileDataTable] = TVDFormat::kOtherSectionsWideThreshold;
    }
    const STVDFixtureImage image = BuildTVDFixture(fixture);
    const auto reader = Open(image, "files.tvd");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetLookupOffsetSizes().EmbeddedFileOffsetSize, wide ? 8u : 4u);
    // A record is an offset, a size and a 15-byte name: 4 + 4 + 15 = 23 bytes, or 8 + 8 + 15 = 31.
    // The sample already holds one file, which with the two added here makes three.
    EXPECT_EQ(image.SectionSize(kEmbeddedFileRecordsTable), 3u * (wide ? 31u : 23u));
    EXPECT_EQ(reader->GetNumberOfEmbeddedFiles(), 0u);
    reader->ReadEmbeddedFileOffsets();
    ASSERT_EQ(reader->GetNumberOfEmbeddedFiles(), 3u);
    // Records are ordered by name, not by insertion, so the sample's bank.png moves to index 1. A
    // name that fills all 15 bytes has no terminator in the file; the reader's extra byte supplies
    // it.
    EXPECT_STREQ(reader->GetFileNameByIndex(0), "a-name-longer-t");
    EXPECT_STREQ(reader->GetFileNameByIndex(1), "bank.png");
    EXPECT_STREQ(reader->GetFileNameByIndex(2), "empty.bin");
    EXPECT_EQ(reader->GetFileNameByIndex(3), nullptr);
    EXPECT_EQ(reader->GetFileNameByIndex(-1), nullptr);
    EXPECT_EQ(reader->GetFileSizeByIndex(1), 6u);
    EXPECT_EQ(reader->GetFileSizeByIndex(3), 0u);
    CBufferPointer buffer;
    reader->GetFileBufferByIndex(0, buffer);
    EXPECT_EQ(BufferBytes(buffer), "text");
    reader->GetFileBufferByIndex(1, buffer);
    EXPECT_EQ(BufferBytes(buffer), std::string("\x89PNG\r\n", 6));
    reader->GetFileBufferByIndex(2, buffer);
    EXPECT_EQ(buffer.GetLength(), 0u);
    // An index out of range gives an empty buffer without an exception, the same outcome as the
    // empty file at index 2, so the result alone does not tell them apart.
    reader->GetFileBufferByIndex(7, buffer);
    EXPECT_EQ(buffer.GetLength(), 0u);
  }
  // The wide pass leaves a file at least as long as the threshold, which is not worth keeping in
  // the temporary directory.
  unlink(TempPath("files.tvd").c_str());
}

TEST(CTVDFileInterpreter, RefusesEmbeddedFilesOutsideTheirSection) {
  const STVDFixtureImage sample = BuildTVDFixture(MakeSampleFixture());
  const uint64_t record = sample.SectionOffset(kEmbeddedFileRecordsTable);
  struct Case {
    const char* what;
    uint64_t position;
    std::vector<uint8_t> patch;
  };
  // The sample's one embedded file has 6 bytes, so an offset or a size of 7 leaves section 8. Such
  // a record passes both the open and ReadEmbeddedFileOffsets, as neither call is expected to
  // throw here; the extent is checked when the bytes are requested.
  const std::vector<Case> cases = {
      {"offset past section 8", record, {0, 0, 0, 7}},
      {"size past section 8", record + 4, {0, 0, 0, 7}},
      {"size near 4 GiB", record + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    STVDFixtureImage image = sample;
    image.Patch(c.position, c.patch);
    const auto reader = Open(image);
    ASSERT_TRUE(reader) << c.what;
    reader->ReadEmbeddedFileOffsets();
    CBufferPointer buffer;
    EXPECT_EQ(ThrownNarrowOrWide([&] { reader->GetFileBufferByIndex(0, buffer); }), "Failed to read embedded file")
        << c.what;
    EXPECT_EQ(buffer.GetLength(), 0u) << c.what;
  }
}

TEST(CTVDFileInterpreter, ReadsWholeSectionsBucketsAndSourceCharacters) {
  STVDFixture fixture = MakeSampleFixture();
  // Little-endian pairs: 41 00 is A, E9 00 is U+00E9 and D0 05 is U+05D0. The seventh byte has no
  // partner and is dropped.
  fixture.rawSections[kSourceCharactersTable] = std::string("A\0\xE9\0\xD0\x05z", 7);  // odd byte at the end
  // Big-endian 4-byte values, unlike the characters above: 5 and 0x100 = 256. The ninth byte does
  // not make up an entry and is ignored.
  fixture.rawSections[kHashBucketsTable] = std::string("\0\0\0\x05\0\0\x01\0\xFF", 9);
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  const auto reader = Open(image);
  ASSERT_TRUE(reader);
  WString characters;
  reader->ReadSourceCharacters(characters);
  EXPECT_EQ(characters, WString(L"A\u00E9\u05D0"));
  std::vector<uint32_t> buckets;
  reader->ReadHashTableOffsets(buckets);
  EXPECT_EQ(buckets, (std::vector<uint32_t>{5, 256}));
  CBufferPointer buffer;
  EXPECT_TRUE(reader->ReadSectionToBuffer(kSourceCharactersTable, buffer));
  EXPECT_EQ(buffer.GetLength(), 7u);
  // The fixture has sections 0 to 15, so 16 is the first number past the table. The buffer still
  // holds 7 bytes from the call before, and a failure has to clear them.
  EXPECT_FALSE(reader->ReadSectionToBuffer(16, buffer));
  EXPECT_EQ(buffer.GetLength(), 0u);
  EXPECT_FALSE(reader->ReadSectionToBuffer(-1, buffer));
  // An empty section counts as read whole, so the return value, not the length, separates it from
  // a section that does not exist.
  EXPECT_TRUE(reader->ReadSectionToBuffer(kReservedTable, buffer));
  EXPECT_EQ(buffer.GetLength(), 0u);
}
