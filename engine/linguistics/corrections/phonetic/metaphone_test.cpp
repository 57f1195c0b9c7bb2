/*
 * Tests the phonetic key service and the data file reader beneath it. The service is one object
 * for the whole process, so the fixture terminates it before and after each test and swaps in a
 * test stamp key for the duration. The tests take the service from unopened to working, broken and
 * terminated, then check what caches and the language map remember, keying from two threads, and
 * lookups in a small file built and stamped on the spot.
 */
#include "engine/linguistics/corrections/phonetic/metaphone.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/registry/server_reg.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEnglish = 0;
constexpr int kGerman = 6;
constexpr int kRussian = 7;
constexpr int kJapanese = 8;

// A file that cannot be opened gives an empty string, which the size check in the caller then
// catches.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class MetaphoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files stamped here with the test pass phrase are checked against this key. TearDown puts the
    // default key back, so that other tests in the process do not see it.
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    CMetaphone::Get().Terminate();
    // The process number keeps test processes that run side by side out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("phonetic_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    CMetaphone::Get().Terminate();
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::kDefaultStampPublicKey));
    std::filesystem::remove_all(m_folder);
  }
  std::string Path(const char* name) const { return (m_folder / name).string(); }
  void Write(const std::string& path, const std::string& bytes) const {
    // The stream is a temporary, so the file is closed at the end of the statement and can be
    // reopened at once.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The text SetDataFilePath raises, or "" when it returns 0.
  static std::wstring Open(const std::string& path) {
    try {
      EXPECT_EQ(CMetaphone::Get().SetDataFilePath(WideFromBytes(path)), 0);
      return L"";
    } catch (...) {
      return TakeThrownText();
    }
  }
  // The key starts as "unchanged", so a lookup that returns 0 also shows that it left the caller's
  // key alone.
  static std::string Key(const std::string& word, int language, CMetaphoneCache& cache, int expect = 1) {
    TVO::BaseString<char> key("unchanged");
    EXPECT_EQ(CMetaphone::Get().GetMetaphone(word, language, key, cache), expect) << word;
    return key;
  }
  // A fresh cache holds no language, so this form goes through the service's map on each call.
  static std::string Key(const std::string& word, int language) {
    CMetaphoneCache cache;
    return Key(word, language, cache);
  }

  std::filesystem::path m_folder;
};

TEST_F(MetaphoneTest, StatesOfTheService) {
  CMetaphone& service = CMetaphone::Get();
  EXPECT_EQ(&service, &CMetaphone::Get());
  CMetaphoneCache cache;
  EXPECT_FALSE(service.IsWorking());
  EXPECT_EQ(Key("knight", kEnglish, cache, 0), "unchanged");
  // With no data file the lookup returns before it fills the cache.
  EXPECT_FALSE(cache.IsActive());

  EXPECT_EQ(Open(TVO_TEST_METAPHONE_DAT), L"");
  EXPECT_TRUE(service.IsWorking());
  EXPECT_EQ(Key("knight", kEnglish), "NT");
  // An empty word is still keyed: the call returns 1 and the key is empty, unlike a refusal, which
  // returns 0.
  EXPECT_EQ(Key("", kEnglish), "");
  EXPECT_EQ(Key(std::string("phone\0x", 7), kEnglish), "FN");  // up to the first zero byte
  EXPECT_EQ(Key("\xef\xf0\xe8\xe2\xe5\xf2", kRussian), "PRAVAT");

  service.Terminate();
  EXPECT_FALSE(service.IsWorking());
  // The cache can be used after Terminate only because it never became active. One filled earlier
  // would still point at a destroyed language object.
  EXPECT_EQ(Key("knight", kEnglish, cache, 0), "unchanged");
}

// An English key keeps a vowel only at the start of a word, as the letter
// it is: an accented initial vowel keys as its plain letter (a ligature as
// its first), so "Émile" keys as "Emile" and "Über" as "Uber".
TEST_F(MetaphoneTest, AccentedInitialVowelsKeepTheirLetter) {
  ASSERT_EQ(Open(TVO_TEST_METAPHONE_DAT), L"");
  // Code page 1252 bytes of the accented capitals, each with its letter.
  const std::pair<const char*, char> vowels[] = {
      {"\xC0\xC1\xC2\xC3\xC4\xC5\xC6", 'A'}, {"\xC8\xC9\xCA\xCB", 'E'}, {"\xCC\xCD\xCE\xCF", 'I'},
      {"\xD2\xD3\xD4\xD5\xD6\xD8\x8C", 'O'}, {"\xD9\xDA\xDB\xDC", 'U'}};
  for (const auto& [accented, letter] : vowels) {
    for (const char* c = accented; *c != 0; ++c) {
      // Compares two keys rather than fixed text, so the loop checks only that the accented byte
      // and its plain letter are treated alike.
      EXPECT_EQ(Key(std::string(1, *c) + "mile", kEnglish), Key(std::string(1, letter) + "mile", kEnglish))
          << "initial byte 0x" << std::hex << (static_cast<unsigned>(*c) & 0xFF);
    }
  }
  EXPECT_EQ(Key("\xC9mile", kEnglish), "EML");
  // The literal is in two pieces because b and e are hex digits, which the escape would otherwise
  // take in.
  EXPECT_EQ(Key("\xDC" "ber", kEnglish), "UBR");
  EXPECT_EQ(Key("r\xE9sum\xE9", kEnglish), "RSM");  // inside a word a vowel has no key
}

TEST_F(MetaphoneTest, UnusableFilesLeaveTheServiceBroken) {
  const std::string good = ReadBytes(TVO_TEST_METAPHONE_DAT);
  // Also keeps the subtraction of 141 below from wrapping round.
  ASSERT_GT(good.size(), 400u);
  std::string altered = good;
  // Flips a single bit in the middle and leaves the length as it was.
  altered[good.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"altered.dat", altered},
      {"truncated.dat", good.substr(0, good.size() / 2)},
      {"unstamped.dat", good.substr(0, good.size() - 141)},
      {"empty.dat", ""},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    Write(path, c.bytes);
    EXPECT_EQ(Open(path), L"Phonetic data is unavailable. File \"" + std::wstring(path.begin(), path.end()) +
                              L"\" is either missing or corrupt")
        << c.name;
    EXPECT_FALSE(CMetaphone::Get().IsWorking());
    // The cache is passed by non-const reference, so a plain temporary would not bind.
    // Dereferencing the unique_ptr gives an lvalue that lives until the end of the statement.
    EXPECT_EQ(Key("knight", kEnglish, *std::make_unique<CMetaphoneCache>(), 0), "unchanged");
    // Without this the broken file would stay held and answer for the next case's path.
    CMetaphone::Get().Terminate();
  }
}

TEST_F(MetaphoneTest, ABrokenServiceStaysBrokenUntilTerminate) {
  EXPECT_NE(Open(Path("missing.dat")), L"");
  EXPECT_NE(Open(TVO_TEST_METAPHONE_DAT), L"");  // the held file is asked again
  EXPECT_FALSE(CMetaphone::Get().IsWorking());
  CMetaphone::Get().Terminate();
  EXPECT_EQ(Open(TVO_TEST_METAPHONE_DAT), L"");
  EXPECT_TRUE(CMetaphone::Get().IsWorking());
  EXPECT_EQ(Open(Path("missing.dat")), L"");  // stored, not opened: the held file answers
}

TEST_F(MetaphoneTest, CacheAndUnavailableLanguages) {
  ASSERT_EQ(Open(TVO_TEST_METAPHONE_DAT), L"");
  CMetaphone& service = CMetaphone::Get();
  CMetaphoneCache cache;
  // The data file is usable but the language cannot be set up. That outcome, unlike a missing data
  // file, is cached, as an active entry with a null object.
  EXPECT_EQ(Key("x", kJapanese, cache, 0), "unchanged");
  EXPECT_TRUE(cache.IsActive());
  EXPECT_EQ(cache.GetLanguageNumber(), kJapanese);
  EXPECT_EQ(cache.GetLanguageObject(), nullptr);
  EXPECT_TRUE(service.HoldsLanguage(kJapanese));  // a null entry, not tried again
  EXPECT_EQ(Key("x", kJapanese, cache, 0), "unchanged");

  // A cache that holds a language answers without asking the service.
  CMetaphoneCache memo;
  // A null object planted by hand makes the lookup return 0 from the cache. The number's absence
  // from the map then shows that the service was not asked to build it.
  memo.Set(12345, nullptr);
  EXPECT_EQ(Key("x", 12345, memo, 0), "unchanged");
  EXPECT_FALSE(service.HoldsLanguage(12345));

  EXPECT_EQ(Key("Bach", kGerman, cache), "BX");
  EXPECT_EQ(cache.GetLanguageNumber(), kGerman);
  EXPECT_NE(cache.GetLanguageObject(), nullptr);
  // The cache holds one language, so asking for English replaces the German entry.
  EXPECT_EQ(Key("Bach", kEnglish, cache), "BX");
  EXPECT_EQ(cache.GetLanguageNumber(), kEnglish);
}

TEST_F(MetaphoneTest, TwoThreadsKeyUncachedLanguages) {
  ASSERT_EQ(Open(TVO_TEST_METAPHONE_DAT), L"");
  const std::vector<std::string> words = {"knight", "phone", "thought", "science", "Bach", "Schmidt", "nation"};
  const std::vector<int> languages = {0, 1, 2, 3, 4, 5, 6, 48, kJapanese};
  std::vector<std::string> results[2];
  auto work = [&](std::vector<std::string>& out) {
    for (int language : languages) {
      // A new cache for each language sends its first word through the locked map, where both
      // threads may ask for the same language at once.
      CMetaphoneCache cache;
      for (const std::string& word : words) {
        TVO::BaseString<char> key;
        const int found = CMetaphone::Get().GetMetaphone(word, language, key, cache);
        out.push_back(std::to_string(found) + key);
      }
    }
  };
  // Each thread fills its own vector, and std::ref passes that vector itself instead of a copy.
  // The results are read only after both joins.
  std::thread first(work, std::ref(results[0]));
  std::thread second(work, std::ref(results[1]));
  first.join();
  second.join();
  EXPECT_EQ(results[0], results[1]);
  // Seven words in nine languages make 63 results. The first is "knight" in language 0, found with
  // key NT. The last is "nation" in Japanese, not found, so its text is "0" with an empty key.
  ASSERT_EQ(results[0].size(), words.size() * languages.size());
  EXPECT_EQ(results[0][0], "1NT");
  EXPECT_EQ(results[0].back(), "0");
}

// A small file made here: texts missing, odd names, a zero byte in a value.
TEST_F(MetaphoneTest, DataFileLookups) {
  IBServerReg* tree = GetSR()->new_node();
  auto set = [](IBServerReg* node, const std::string& text) {
    node->set(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  };
  set(tree->create(1, 5, 4, nullptr, 0), "version 1\n");      // rules, no configuration
  set(tree->create(1, 9, 3, nullptr, 0), std::string("name x\0garbage", 14));
  set(tree->create(2, 1, 10, nullptr, 0), "CP1252");
  set(tree->create(2, 2, 10, nullptr, 0), "cp1252");
  set(tree->create(2, 2, 12, nullptr, 0), "data");
  const std::string path = Path("small.dat");
  ASSERT_EQ(tree->to_file(WideFromBytes(path).c_str(), kFormCrc, false), 0);
  tree->Release();
  {
    // The same bytes are refused before stamping and accepted after it, so the stamp alone makes
    // the difference.
    CPhoneticDataFile unstamped(WideFromBytes(path));
    EXPECT_FALSE(unstamped.IsOK());
    EXPECT_EQ(unstamped.GetCharsetData("cp1252"), nullptr);
  }
  ASSERT_EQ(GetPW()->stamp_file(WideFromBytes(path).c_str(), TVO::TestKeys::kTestOnlyPassPhrase), 0);
  CPhoneticDataFile file(WideFromBytes(path));
  ASSERT_TRUE(file.IsOK());
  // Language 5 was given only rules and language 9 only a configuration, so each lookup finds one
  // text and gives null for the other.
  EXPECT_EQ(file.GetLanguageConfiguration(5), nullptr);
  EXPECT_NE(file.GetLanguagePhoneticTable(5), nullptr);
  EXPECT_EQ(file.GetLanguagePhoneticTable(9), nullptr);
  auto config = file.GetLanguageConfiguration(9);
  ASSERT_NE(config, nullptr);
  // The stored value is 14 bytes long, but reading stops at the zero byte after "name x".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*config), {}), "name x");
  // The first set of that name lacks data: the next one of the same name answers.
  auto data = file.GetCharsetData("Cp1252");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*data), {}), "data");
  EXPECT_EQ(file.GetCharsetData("cp1251"), nullptr);
  EXPECT_EQ(file.GetCharsetMap("cp1252"), nullptr);

  // Through the service: language 9 has no charset data, 5 no configuration.
  ASSERT_EQ(Open(path), L"");
  // Both languages fail to set up although the file itself is usable, so the lookups return 0.
  EXPECT_EQ(Key("x", 9, *std::make_unique<CMetaphoneCache>(), 0), "unchanged");
  EXPECT_EQ(Key("x", 5, *std::make_unique<CMetaphoneCache>(), 0), "unchanged");
  // The failed attempt left a null entry, which stays until Terminate clears the map.
  EXPECT_TRUE(CMetaphone::Get().HoldsLanguage(9));
}

}  // namespace
