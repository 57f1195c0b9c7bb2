// The project's phonetic data: the committed key list, the Debian word lists
// and the character-set texts, over the test-signed file the build makes.
#include "platform/files/testing/write_fault_sweep.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "tools/mkphon/phonetic_data_build.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests the stamped phonetic data file and the keys that its languages make from words. Suite
// set-up puts in the test public key and opens the file, and tear-down puts the default key back,
// so code run later does not see the test key. The tests get their languages from one cache on the
// fixture and compare keys with a committed list, sweep faults through the file writer, or run a
// property check over whole word lists. Those lists become test parameters, one test for each
// usable line of a list file.
const std::string kData = TVO_PHONETIC_DATA_DIR;

class PhoneticDataTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    const std::string path = TVO_TEST_METAPHONE_DAT;
    // Each byte of the path becomes one wide character, which is right for an ASCII path.
    s_file = new CPhoneticDataFile(std::wstring(path.begin(), path.end()));
    ASSERT_TRUE(s_file->IsOK());
  }
  static void TearDownTestSuite() {
    delete s_file;
    s_file = nullptr;
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::kDefaultStampPublicKey));
  }
  // Builds a language on its first request and hands out the same object afterwards, so the
  // thousands of key lines do not set it up again each time.
  static phon::Language& LanguageOf(int32_t number) {
    static std::map<int32_t, std::unique_ptr<phon::Language>> languages;
    auto& slot = languages[number];
    if (!slot) {
      slot = std::make_unique<phon::Language>(number, *s_file);
    }
    return *slot;
  }
  static CPhoneticDataFile* s_file;
};
CPhoneticDataFile* PhoneticDataTest::s_file = nullptr;

// Splits at tabs. An empty field between two tabs is kept, but nothing follows a final tab: "5",
// tab, "word", tab gives two fields, not three.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) {
    fields.push_back(field);
  }
  return fields;
}

TEST_F(PhoneticDataTest, CommittedKeysAndVersions) {
  std::ifstream list(kData + "/keys.txt");
  ASSERT_TRUE(list) << "keys.txt";
  std::string line;
  int checked = 0;
  std::map<int32_t, int> perLanguage;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::vector<std::string> f = Fields(line);
    ASSERT_GE(f.size(), 2u) << line;
    // A version line has exactly three fields: the word version, the language number and the
    // version expected of its rules.
    if (f[0] == "version") {
      ASSERT_EQ(f.size(), 3u);
      EXPECT_EQ(LanguageOf(std::stoi(f[1])).soundslike().version(), f[2])
          << "language " << f[1] << ": its keys changed with its rules; bump the version and remake keys.txt";
      continue;
    }
    const int32_t number = std::stoi(f[0]);
    phon::Language& language = LanguageOf(number);
    std::string bytes;
    std::string error;
    // The list is UTF-8, while a language reads words in its own character set, so each word is
    // converted first.
    ASSERT_TRUE(PhoneticBuild::FromUtf8(f[1], language.charset(), bytes, error)) << error;
    // A word whose key is empty has two fields here, with or without a final tab, and is compared
    // with "".
    EXPECT_EQ(language.to_soundslike(bytes.c_str()), f.size() > 2 ? f[2] : "") << number << " " << f[1];
    ++checked;
    ++perLanguage[number];
  }
  // Without these floors a list cut short would pass, as the loop checks just the lines it finds.
  EXPECT_GT(checked, 3000);
  for (const auto& [number, count] : perLanguage) {
    EXPECT_GE(count, 250) << number;
  }
}

// Whichever write, sync or rename fails, the data file at the path is the
// old one, or the new one whole and stamped.
TEST_F(PhoneticDataTest, AFailedWriteLeavesTheOldFile) {
  PhoneticBuild::SData data;
  std::string error;
  ASSERT_TRUE(PhoneticBuild::ReadManifest(kData + "/phonetic_data.txt", data, error)) << error;
  SweepWriteFaults(
      "/metaphone.dat", 20,
      [&](std::string& failure) {
        return PhoneticBuild::WriteStampedFile(data, "/metaphone.dat", TVO::TestKeys::kTestOnlyPassPhrase, failure);
      },
      [](CMemoryFileEnvironment&) {
        EXPECT_EQ(TVO::verify_file(L"/metaphone.dat"), 0);
        EXPECT_TRUE(CPhoneticDataFile(L"/metaphone.dat").IsOK());
      });
  // The message is compared word for word, so rewording it in the builder means changing it here
  // too.
  EXPECT_FALSE(PhoneticBuild::WriteStampedFile(data, "/metaphone.dat", "not the stamp key's", error));
  EXPECT_EQ(error, "the pass phrase does not belong to the stamp key");
}

TEST_F(PhoneticDataTest, LanguagesWithoutKeys) {
  for (int32_t number : {8, 9, 10, 12}) {  // Japanese, Chinese, Korean
    // Built directly and not through LanguageOf, where the throw would leave an empty slot for the
    // number in the cache.
    EXPECT_THROW(phon::Language(number, *s_file), UnprovidedLanguageConfigurationException) << number;
  }
}

struct SWordList {
  int32_t number;
  std::string path;
  std::string encoding;
};

// Found by gtest through the argument's namespace; failure messages then show the path instead of
// raw bytes.
void PrintTo(const SWordList& list, std::ostream* out) { *out << list.path; }

// Text after # is dropped, and a line without all three fields is passed over, so blank and
// comment lines need no case of their own.
std::vector<SWordList> WordLists() {
  std::vector<SWordList> lists;
  std::ifstream file(std::string(TVO_WORD_LISTS));
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream f(line.substr(0, line.find('#')));
    SWordList list;
    if (f >> list.number >> list.path >> list.encoding) {
      lists.push_back(list);
    }
  }
  return lists;
}

class WordListTest : public PhoneticDataTest, public ::testing::WithParamInterface<SWordList> {};

// Over a word list (every third word):
// every key is ASCII capitals and digits, no longer than its word, converts
// back under the language's code page and UTF-8, and equals the key of the
// word in capitals.
TEST_P(WordListTest, KeysAreAsciiShortAndCaseBlind) {
  const SWordList& list = GetParam();
  std::string text;
  if (!PhoneticBuild::ReadFile(list.path, text)) {
    GTEST_SKIP() << list.path << " is not installed";
  }
  phon::Language& language = LanguageOf(list.number);
  // The digits after the two-letter prefix are the code page: "cp1252" gives 1252. A name without
  // digits there makes stoul throw.
  const uint32_t codePage = std::stoul(language.charset().substr(2));
  const bool dictionary = list.path.size() > 4 && list.path.compare(list.path.size() - 4, 4, ".dic") == 0;
  std::istringstream words(text);
  std::string word;
  if (dictionary) {
    std::getline(words, word);  // the count line
  }
  int keyed = 0;
  int failures = 0;
  // Stops at ten failures, so one broken rule does not flood the log with a whole dictionary.
  for (int n = 0; std::getline(words, word) && failures < 10; ++n) {
    if (n % 3 != 0) {
      continue;
    }
    if (dictionary) {
      // A .dic entry carries flags after a slash: "house/MS" is tested as "house".
      word = word.substr(0, word.find_first_of("/\t"));
    }
    std::string bytes;
    std::string error;
    if (list.encoding == "UTF-8") {
      // A word with a character outside the language's character set is passed over, not counted
      // as a failure.
      if (!PhoneticBuild::FromUtf8(word, language.charset(), bytes, error)) {
        continue;
      }
    } else {
      // Latin-1 words are cp1252 words as they stand; ISO-8859-7 matches
      // cp1253 in every letter but the accented capital alpha.
      bytes = word;
    }
    if (bytes.empty()) {
      continue;
    }
    const std::string key = language.to_soundslike(bytes.c_str());
    std::string upper = bytes;
    for (char& c : upper) {
      c = language.to_upper(c);
    }
    // Both lengths are in bytes of the language's character set, not of UTF-8.
    bool ascii = key.size() <= bytes.size();
    for (char c : key) {
      ascii = ascii && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    TVO::BaseString<wchar_t> back;
    TVO::BaseString<wchar_t> backUtf8;
    // Equal sizes mean that each key byte became one wide character under both code pages.
    const bool converts =
        ConvertTextFormat(key.data(), static_cast<uint32_t>(key.size()), codePage, back) == 0 &&
        ConvertTextFormat(key.data(), static_cast<uint32_t>(key.size()), kUtf8CodePage, backUtf8) == 0 &&
        back.size() == key.size() && backUtf8.size() == key.size();
    const std::string upperKey = language.to_soundslike(upper.c_str());
    if (!ascii || !converts || upperKey != key) {
      ADD_FAILURE() << list.path << ": " << word << " -> " << key << " (capitals: " << upperKey << ")";
      ++failures;
    }
    ++keyed;
  }
  // With one line in three taken, a list needs more than 3000 lines to pass this floor.
  EXPECT_GT(keyed, 1000) << list.path;
}

// The test name is made from the language number alone, and gtest refuses duplicate names, so the
// list file can hold one list for each language.
INSTANTIATE_TEST_SUITE_P(Debian, WordListTest, ::testing::ValuesIn(WordLists()),
                         [](const ::testing::TestParamInfo<SWordList>& info) {
                           return "language" + std::to_string(info.param.number);
                         });

}  // namespace
