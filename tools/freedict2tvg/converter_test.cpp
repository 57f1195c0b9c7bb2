#include "tools/freedict2tvg/converter.h"

#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "tools/freedict2tvg/dictd.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(DictdIndex, NumbersAndLinesParseOrNameTheirLine) {
  struct Number {
    const char* text;
    bool ok;
    uint64_t value;
  };
  for (const Number& n : {Number{"A", true, 0}, Number{"B", true, 1}, Number{"BA", true, 64}, Number{"/", true, 63},
                          Number{"+A", true, 62 * 64}, Number{"", false, 0}, Number{"A-", false, 0},
                          Number{"////////////", false, 0}}) {
    uint64_t value = 99;
    EXPECT_EQ(Dictd::ParseNumber(n.text, value), n.ok) << n.text;
    if (n.ok) {
      EXPECT_EQ(value, n.value) << n.text;
    }
  }
  std::vector<Dictd::SIndexEntry> entries;
  std::string error;
  ASSERT_TRUE(Dictd::ParseIndex("a\tA\tC\n\tB\tD\torig\r\n", entries, error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].key, "");
  EXPECT_EQ(entries[1].offset, 1u);
  EXPECT_EQ(entries[1].length, 3u);
  EXPECT_EQ(entries[1].line, 2u);
  struct Bad {
    const char* text;
    const char* error;
  };
  for (const Bad& bad : {Bad{"a\tA\tC\nb\tA\n", "index line 2: not key, offset and length"},
                         Bad{"a\tA\tC\nb\tA\tC\nc\t?\tC\n", "index line 3: bad number"},
                         Bad{"a\tA\t\n", "index line 1: bad number"}}) {
    EXPECT_FALSE(Dictd::ParseIndex(bad.text, entries, error));
    EXPECT_EQ(error, bad.error);
  }
}

TEST(DictdEntry, FirstLineGivesHeadwordAndPronunciation) {
  struct Case {
    const char* text;
    Dictd::SEntry expected;
  };
  const Case cases[] = {
      {"acute /akjut/ (x)\nAkut <masc>\n\n", {"acute (x)", "akjut", "Akut <masc>"}},
      {"plain\none\n  two\n", {"plain", "", "one\n  two"}},
      {"a/b c\n", {"a/b c", "", ""}},
      {"only", {"only", "", ""}},
      // A grammar note ending the first line opens the definition; one
      // inside the line, or without its closing bracket, stays.
      {"chien /\xCA\x83i/ <n, masc>\ndog\n", {"chien", "\xCA\x83i", "<n, masc>\ndog"}},
      {"occurrence <n>\n", {"occurrence", "", "<n>"}},
      {"a <b> c\nd\n", {"a <b> c", "", "d"}},
      {"a <b\nd\n", {"a <b", "", "d"}},
  };
  for (const Case& c : cases) {
    const Dictd::SEntry entry = Dictd::SplitEntry(c.text);
    EXPECT_EQ(entry.headword, c.expected.headword) << c.text;
    EXPECT_EQ(entry.pronunciation, c.expected.pronunciation) << c.text;
    EXPECT_EQ(entry.definition, c.expected.definition) << c.text;
  }
  EXPECT_EQ(Dictd::EscapeMarkup("a<b>&c\n"), "a&lt;b&gt;&amp;c\n");
  EXPECT_EQ(FreeDict::PronunciationBlock("ab"), std::string("\x14\x41\x1B" "ab", 5));
  EXPECT_EQ(FreeDict::PronunciationBlock(std::string(17, 'p')).substr(0, 4), std::string("\x14\x50\x1B\x11", 4));
}

class ConverterTest : public testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tvo_freedict_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(TVO::SetGlossaryVersion0PublicKey(TVO::TestKeys::kTestOnlyPublicKey));
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(TVO::SetGlossaryVersion0PublicKey(TVO::kDefaultStampPublicKey));
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::filesystem::path folder_;
};

std::string B64(uint64_t value) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 64]);
    value /= 64;
  } while (value != 0);
  return text;
}

// Writes a small dictionary of the given entries (key, text) in dictd form.
void MakeDictionary(const std::string& base, const std::vector<std::pair<std::string, std::string>>& entries,
                    std::string extraIndex = "") {
  std::string dict;
  std::string index;
  for (const auto& [key, text] : entries) {
    index += key + "\t" + B64(dict.size()) + "\t" + B64(text.size()) + "\n";
    dict += text;
  }
  std::ofstream(base + ".index", std::ios::binary) << index << extraIndex;
  std::ofstream(base + ".dict", std::ios::binary) << dict;
}

TEST_F(ConverterTest, EveryIndexLineBecomesOneWordAndReadsBack) {
  const std::string base = Path("freedict-eng-fra");
  MakeDictionary(base, {{"00databaseshort", "English-French test\n"},
                        {"00databaseinfo", "Info\n\nAvailability:\n\n  Copyright (C) nobody\n\nNotes:\n x\n"},
                        {"cat", "cat /kat/\nchat <masc>\n\n"},
                        {"cat", "cat\nmatou\n"},
                        {"", "& /x/\net\n"}});
  for (bool shortRecords : {false, true}) {
    FreeDict::SOptions options;
    options.base = base;
    options.output = Path("out.tvg");
    options.shortRecords = shortRecords;
    options.version = 0;
    options.tvd = shortRecords ? "" : Path("out.tvd");
    options.privateKey = TVGTest::TestPrivateKey();
    FreeDict::SResult result;
    std::string error;
    ASSERT_TRUE(FreeDict::Convert(options, result, error)) << error;
    EXPECT_EQ(result.words, 3u);
    EXPECT_EQ(result.databaseEntries, 2u);
    TVGTest::CRecordingHandler handler;
    CTVGFileInterpreter reader{WString(std::wstring(options.output.begin(), options.output.end()).c_str())};
    reader.Read(handler);
    std::vector<std::string> words;
    for (const std::string& call : handler.calls) {
      if (call.rfind("word ", 0) == 0) words.push_back(call);
    }
    ASSERT_EQ(words.size(), 3u);
    if (shortRecords) {
      EXPECT_EQ(words[0], "word 1/0 cat = chat &lt;masc&gt;\x14\x42\x1B" "kat | ");
    } else {
      const std::string be17("\0\0\0\x11", 4), be6("\0\0\0\x06", 4), be0(4, '\0');
      EXPECT_EQ(words[0], "word 11/0 cat = " + be17 + "chat &lt;masc&gt;" + be6 + "\x14\x42\x1B" "kat | " + be0);
    }
    EXPECT_NE(std::find(handler.calls.begin(), handler.calls.end(), "property 1 English-French test"), handler.calls.end());
    EXPECT_NE(std::find(handler.calls.begin(), handler.calls.end(), "property 4 Copyright (C) nobody"), handler.calls.end());
    EXPECT_NE(std::find(handler.calls.begin(), handler.calls.end(), std::string("property 8 \0\0\0\x01", 15)),
              handler.calls.end());
    if (!options.tvd.empty()) {
      // The compiled stand-in holds the same words and properties.
      CTVDFileInterpreter compiled(WString(std::wstring(options.tvd.begin(), options.tvd.end()).c_str()), nullptr);
      EXPECT_EQ(compiled.GetNumberOfWordEntries(), 3u);
      compiled.ReadGlossaryPropertyOffsets();
      CBufferPointer title;
      compiled.GetGlossaryPropertyBufferByIndex(1, title);
      EXPECT_EQ(TVGTest::Text(title.Get(), title.GetLength()), "English-French test");
    }
  }
}

TEST_F(ConverterTest, BadIndexLinesAreRefusedWithTheirLine) {
  const std::string base = Path("freedict-eng-fra");
  FreeDict::SOptions options;
  options.base = base;
  options.output = Path("out.tvg");
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  MakeDictionary(base, {{"a", "a\nx\n"}}, "b\tA\tZZ\n");
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "index line 2: entry lies outside " + base + ".dict");
  MakeDictionary(base, {{"a", "a\nx\n"}}, "b\tA\t*\n");
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "index line 2: bad number");
  options.shortRecords = true;
  MakeDictionary(base, {{"a", "a\n" + std::string(70000, 'x') + "\n"}});
  EXPECT_FALSE(FreeDict::Convert(options, result, error));
  EXPECT_EQ(error, "index line 1: entry too long for a short record");
}

// The real eng-fra dictionary: every headword, pronunciation and
// definition read back from the converted file is the dictd entry's.
TEST_F(ConverterTest, EngFraReadsBackEntryForEntry) {
  const std::string base = "/usr/share/dictd/freedict-eng-fra";
  if (!std::filesystem::exists(base + ".index")) {
    GTEST_SKIP() << "dict-freedict-eng-fra is not installed";
  }
  FreeDict::SOptions options;
  options.base = base;
  options.output = Path("eng-fra.tvg");
  options.privateKey = TVGTest::TestPrivateKey();
  FreeDict::SResult result;
  std::string error;
  ASSERT_TRUE(FreeDict::Convert(options, result, error)) << error;

  struct CWords : IGlossaryRecordsHandler {
    std::vector<std::pair<std::string, std::string>> words;
    bool HandleWord(int, int, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                    const SCommonStringPointer&) override {
      words.emplace_back(TVGTest::Text(term), TVGTest::Text(definition));
      return true;
    }
  } handler;
  CTVGFileInterpreter reader{WString(std::wstring(options.output.begin(), options.output.end()).c_str())};
  reader.Read(handler);
  ASSERT_EQ(handler.words.size(), result.words);

  std::string indexText;
  {
    std::ifstream file(base + ".index", std::ios::binary);
    indexText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::vector<Dictd::SIndexEntry> index;
  ASSERT_TRUE(Dictd::ParseIndex(indexText, index, error)) << error;
  std::string dict;
  ASSERT_TRUE(Dictd::ReadDictionary(base + ".dict.dz", dict, error)) << error;
  const auto be32 = [](size_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  size_t word = 0;
  size_t mismatches = 0;
  for (const Dictd::SIndexEntry& entry : index) {
    if (FreeDict::IsDatabaseEntry(entry)) continue;
    const Dictd::SEntry expected = Dictd::SplitEntry(std::string_view(dict).substr(entry.offset, entry.length));
    const std::string text = Dictd::EscapeMarkup(expected.definition);
    const std::string block = FreeDict::PronunciationBlock(expected.pronunciation);
    const auto& [term, definition] = handler.words[word++];
    if (term != expected.headword || definition != be32(text.size()) + text + be32(block.size()) + block) {
      if (++mismatches < 5) ADD_FAILURE() << "index line " << entry.line << ": " << term;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(word, handler.words.size());
}

}  // namespace
