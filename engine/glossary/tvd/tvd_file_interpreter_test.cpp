#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

WString Wide(const std::string& path) { return WString(std::wstring(path.begin(), path.end()).c_str()); }

std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string WriteImage(const std::string& name, const STVDFixtureImage& image) {
  const std::string path = testing::TempDir() + name;
  EXPECT_TRUE(WriteTVDFixtureFile(Wide(path), image));
  return path;
}

// Opens the file; the text of what was thrown ("" when it opened).
std::string OpenError(const std::string& path, std::unique_ptr<CTVDFileInterpreter>* opened = nullptr) {
  try {
    auto reader = std::make_unique<CTVDFileInterpreter>(Wide(path), nullptr);
    if (opened != nullptr) {
      *opened = std::move(reader);
    }
    return "";
  } catch (BString* text) {
    const std::string message = text->c_str();
    delete text;
    return message;
  } catch (BWString* text) {
    const std::wstring wide = text->c_str();
    delete text;
    return std::string(wide.begin(), wide.end());
  }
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
    fixture.dateVersion = 0x01020304;
    const STVDFixtureImage image = BuildTVDFixture(fixture);
    const std::string path = WriteImage("good.tvd", image);
    std::unique_ptr<CTVDFileInterpreter> reader;
    ASSERT_EQ(OpenError(path, &reader), "") << c.what;
    EXPECT_EQ(reader->GetFileStamp(), c.stamp) << c.what;
    EXPECT_EQ(reader->GetDateVersion(), 0x01020304u) << c.what;
    EXPECT_EQ(reader->GetNumberOfWordEntries(), 1234u) << c.what;
    EXPECT_EQ(reader->GetCompilerVersion(), c.compilerVersion) << c.what;
    EXPECT_EQ(reader->GetNumberOfBytesPerPointer(), c.bytesPerPointer) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->GetPublicKey().Get()),
                          reader->GetPublicKey().GetLength()),
              c.key)
        << c.what;
    EXPECT_EQ(reader->GetFileSize(), image.fileSize) << c.what;
    EXPECT_EQ(reader->GetFilePath(), Wide(path)) << c.what;
    ASSERT_EQ(reader->GetNumberOfTables(), image.sections.size()) << c.what;
    for (uint32_t n = 0; n < image.sections.size(); ++n) {
      uint64_t offset = 0, size = 0;
      reader->GetTableLocation(n, offset, size);
      EXPECT_EQ(offset, image.sections[n].offset) << c.what << " section " << n;
      EXPECT_EQ(size, image.sections[n].size) << c.what << " section " << n;
    }
    EXPECT_EQ(reader->GetLookupOffsetSizes().WordRecordOffsetSize, image.widths.WordRecordOffsetSize) << c.what;
    EXPECT_EQ(reader->GetLookupOffsetSizes().EmbeddedFileOffsetSize, image.widths.EmbeddedFileOffsetSize) << c.what;
  }
}

TEST(CTVDFileInterpreter, RefusesDamagedHeadersWithTheirMessages) {
  const STVDFixtureImage sample = BuildTVDFixture(MakeSampleFixture());
  const std::vector<uint8_t> bytes = sample.Flatten();
  struct Case {
    const char* what;
    size_t cutAt;  // keep this many bytes (0: all)
    uint64_t position;
    std::vector<uint8_t> patch;
    std::string error;
  };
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
    STVDFixtureImage image = sample;
    if (!c.patch.empty()) {
      image.Patch(c.position, c.patch);
    }
    std::vector<uint8_t> file = image.Flatten();
    if (c.cutAt > 0) {
      file.resize(c.cutAt);
    }
    EXPECT_EQ(OpenError(WriteBytes("damaged.tvd", file)), c.error) << c.what;
  }
  // An old file may hold 2-byte pointers; with 32-bit extents its table is read 8 bytes an entry.
  STVDFixture old = MakeSampleFixture();
  old.stamp = TVDFormat::kStamp32;
  STVDFixtureImage image = BuildTVDFixture(old);
  image.Patch(108 + 8 * 4, {0, 0x10, 0, 0});
  EXPECT_EQ(OpenError(WriteImage("damaged32.tvd", image)), "Section 4 lies outside the file");

  const std::string missing = OpenError(testing::TempDir() + "no such file.tvd");
  EXPECT_EQ(missing.rfind("Failed to open file \"", 0), 0u) << missing;
}

TEST(CTVDFileInterpreter, DecodeUndoesTheScrambleFromAnyStart) {
  const std::string text = "definition text";
  std::string scrambled(text.size(), '\0');
  TVDFormat::Scramble(text.data(), scrambled.data(), text.size(), 7);
  ASSERT_NE(scrambled, text);
  std::string plain = scrambled;
  CTVDFileInterpreter::Decode(plain.data(), plain.data(), plain.size(), 7);
  EXPECT_EQ(plain, text);
  // A run continued at a later start decodes like the whole run.
  std::string tail = scrambled.substr(5);
  CTVDFileInterpreter::Decode(tail.data(), tail.data(), tail.size(), 12);
  EXPECT_EQ(tail, text.substr(5));
}
