// The English, the Greek and the Russian library loaded side by side in one
// process, as the host loads them: each keeps its own folder, tables and
// dictionaries.
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharecEN/alpharec.h"
#include "ocr/alpharecEN/library_folder_fixture.h"
#include "ocr/alpharecGR/alpharecGR.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using PFN_GetResultEN = int (*)(_BITMAPPTR, short*, short);
using PFN_StrRev = char* (*)(char*);

// Looks for the file's path in the process's own memory map, which Linux lists with symbolic links
// resolved; hence the canonical form. fs::canonical throws when the file does not exist, so the
// file must be on disk even where the expected answer is false.
bool Mapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(fs::canonical(file).string()) != std::string::npos;
}

// result[0] holds the number of characters, and each character takes five shorts with its code in
// the low byte of the first. For "42" the codes stand in result[1] and result[6]. The bytes are
// kept in the library's code page, not turned into UTF-8.
std::string Read(const short* result) {
  std::string s;
  for (int i = 0; i < result[0]; ++i) s += static_cast<char>(result[1 + 5 * i] & 0xFF);
  return s;
}

// Gives each library a folder of its own with its dictionaries beside it, so that a test can tell
// by path which library has mapped which file.
class BothBuilds : public alpharec_fixture::CLibraryFolderTest {
 protected:
  void SetUp() override {
    // One folder per test and process: CTest runs the tests side by side.
    MakeRoot("alpharec_both_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    AddLibrary("en", ALPHAREC_EN_LIBRARY, "libalpharec.so");
    AddLibrary("gr", ALPHAREC_GR_LIBRARY, "libalpharecGR.so");
    // "hello" goes into both English dictionaries, since the tests render it and expect it back
    // unchanged.
    WriteFile(root_ / "en" / "dict_eng.dat", BuildEnglishWordImage({"hello", "world"}, nullptr));
    WriteFile(root_ / "en" / "DictEng.dat", BuildSpellImage({{"walk", 12}, {"hello", 8}}, nullptr));
    // The Greek dictionary has no entries but is still a file that grStart maps, which is all the
    // mapping checks need.
    WriteEmptyDictionary(root_ / "gr" / "dict_gr.dat");
  }
};

// Starts the two libraries one after the other and checks the mapped files after each step, so
// that a start or stop reaching into the other's folder shows up.
TEST_F(BothBuilds, EachLibraryStartsWithItsOwnFolderAndReadsItsOwnClasses) {
  void* en = Open(root_ / "en" / "libalpharec.so");
  void* gr = Open(root_ / "gr" / "libalpharecGR.so");
  ASSERT_TRUE(en != nullptr && gr != nullptr);
  auto enStart = reinterpret_cast<PFN_QRKCtlIni>(dlsym(en, "QRKCtlIni"));
  auto enStop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(en, "QRKCtlClose"));
  // The English entry takes three arguments and the Greek one four, the last being the subset. The
  // pointer types must not be swapped: calling through the wrong one is undefined.
  auto enRead = reinterpret_cast<PFN_GetResultEN>(dlsym(en, "QRKGetResult"));
  auto grStart = reinterpret_cast<PFN_QRKCtlIni>(dlsym(gr, "QRKCtlIni_GR"));
  auto grStop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(gr, "QRKCtlClose_GR"));
  auto grRead = reinterpret_cast<PFN_QRKGetResult>(dlsym(gr, "QRKGetResult_GR"));
  ASSERT_TRUE(enStart && enStop && enRead && grStart && grStop && grRead);
  // Internals stay hidden; the Greek names are not in the English library.
  EXPECT_EQ(dlsym(en, "AlphaBuild"), nullptr);
  EXPECT_EQ(dlsym(en, "QRKCtlIni_GR"), nullptr);
  EXPECT_NE(dlsym(en, "VContourProfile"), nullptr);

  EXPECT_EQ(enStart(), 1);
  EXPECT_TRUE(Mapped(root_ / "en" / "dict_eng.dat"));
  EXPECT_TRUE(Mapped(root_ / "en" / "DictEng.dat"));
  // Checked before grStart on purpose: starting the English library alone must leave the Greek
  // file unmapped.
  EXPECT_FALSE(Mapped(root_ / "gr" / "dict_gr.dat"));
  EXPECT_EQ(grStart(), 1);
  EXPECT_TRUE(Mapped(root_ / "gr" / "dict_gr.dat"));

  alpharec_fixture::SRenderedLine line;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"λ7", alpharec_fixture::kSerifFont, 40, &line, &error)) << error;
  // Room for 409 characters: one short for the count and five for each character, 1 + 5 * 409 =
  // 2046.
  std::vector<short> result(2048, 0);
  ASSERT_EQ(grRead(line.Record(), result.data(), 7, 2), 1);
  ASSERT_EQ(result[0], 2);
  EXPECT_EQ(result[1] & 0xFF, 0xEB);  // the Greek library knows lambda

  alpharec_fixture::SRenderedLine word;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"hello 42", alpharec_fixture::kSerifFont, 40, &word, &error)) << error;
  // Clears what the Greek call left behind, so that old codes cannot pass for the English answer.
  std::fill(result.begin(), result.end(), 0);
  ASSERT_EQ(enRead(word.Record(), result.data(), 7), 1);
  EXPECT_EQ(Read(result.data()), "hello 42");
  // The English box: left, right, height - top, height - bottom.
  const int h = word.line.height;
  // result[2] to result[5] belong to the first character, the "h"; the next character starts at
  // result[6]. The two vertical values must lie within 1 to h, the first strictly below the
  // second.
  EXPECT_LE(result[2], result[3]);
  EXPECT_GE(result[4], 1);
  EXPECT_LE(result[5], h);
  EXPECT_LT(result[4], result[5]);

  EXPECT_EQ(enStop(), 1);
  EXPECT_FALSE(Mapped(root_ / "en" / "dict_eng.dat"));
  EXPECT_FALSE(Mapped(root_ / "en" / "DictEng.dat"));
  // The Greek library is still running here, so its mapping has to outlive the English stop.
  EXPECT_TRUE(Mapped(root_ / "gr" / "dict_gr.dat"));
  EXPECT_EQ(grStop(), 1);
}

TEST_F(BothBuilds, DamagedDictionariesCountAsAbsentWithOneDiagnosticEach) {
  void* en = Open(root_ / "en" / "libalpharec.so");
  ASSERT_NE(en, nullptr);
  auto start = reinterpret_cast<PFN_QRKCtlIni>(dlsym(en, "QRKCtlIni"));
  auto stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(en, "QRKCtlClose"));
  auto read = reinterpret_cast<PFN_GetResultEN>(dlsym(en, "QRKGetResult"));
  ASSERT_TRUE(start && stop && read);
  // A good start and stop, then both files damaged: the next start maps
  // neither, says so once per file, and still recognizes.
  EXPECT_EQ(start(), 1);
  // The stop comes before the files are rewritten: touching pages of a mapped file that has since
  // been cut short can kill the process with SIGBUS.
  EXPECT_EQ(stop(), 1);
  std::vector<uint8_t> words = BuildEnglishWordImage({"hello", "world"}, nullptr);
  // The table has four bytes for each word length, so byte 4 * 5 = 20 opens the entry for length
  // five, the length of both "hello" and "world".
  words[4 * 5] = 0xFF;  // the offset of the five-letter words beyond the file
  WriteFile(root_ / "en" / "dict_eng.dat", words);
  std::vector<uint8_t> spell = BuildSpellImage({{"walk", 12}, {"hello", 8}}, nullptr);
  spell.resize(spell.size() - 1);  // the last attribute word cut
  WriteFile(root_ / "en" / "DictEng.dat", spell);
  // Capturing begins just before the second start, so only what that start prints is counted
  // below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(start(), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Mapped(root_ / "en" / "dict_eng.dat"));
  EXPECT_FALSE(Mapped(root_ / "en" / "DictEng.dat"));
  // The search respects case, so the message about DictEng.dat cannot satisfy the check for
  // dict_eng.dat, nor the other way round.
  EXPECT_NE(said.find("dict_eng.dat refused"), std::string::npos) << said;
  EXPECT_NE(said.find("DictEng.dat refused"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  alpharec_fixture::SRenderedLine word;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"hello 42", alpharec_fixture::kSerifFont, 40, &word, &error)) << error;
  std::vector<short> result(2048, 0);
  ASSERT_EQ(read(word.Record(), result.data(), 7), 1);
  EXPECT_EQ(Read(result.data()), "hello 42");
  EXPECT_EQ(stop(), 1);
}

TEST_F(BothBuilds, RenderedEnglishLines) {
  const SEntries e = Entries(Open(root_ / "en" / "libalpharec.so"), "");
  ASSERT_TRUE(e.Bound());
  // Cast to the three-argument type, because the English entry takes no subset.
  auto read = reinterpret_cast<PFN_GetResultEN>(e.read);
  EXPECT_EQ(e.start(), 1);
  struct SCase {
    const char32_t* text;
    // Null means that no exact text is expected and the result is only checked for digits.
    const char* expected;  // code page 1252
    short flags;
  };
  // The flags are bits: 7 is 4 + 2 + 1, and 5 leaves out the 2, which is the digits. With 5 the
  // zero in "l0 IO" has to come out as something other than a digit.
  const SCase cases[] = {
      // Two apostrophes side by side become one double quote.
      {U"It's ''quoted'' here", "It's \"quoted\" here", 7},
      // The four signs of this build.
      {U"Brand\u2122 and Logo\u00A9 2024", "Brand\x99 and Logo\xA9 2024", 7},
      // Letters and symbols only: no digit comes out.
      {U"l0 IO", nullptr, 5},
  };
  for (const SCase& c : cases) {
    alpharec_fixture::SRenderedLine line;
    std::string error;
    ASSERT_TRUE(alpharec_fixture::RenderLine(c.text, alpharec_fixture::kSerifFont, 40, &line, &error)) << error;
    std::vector<short> result(2048, 0);
    ASSERT_EQ(read(line.Record(), result.data(), c.flags), 1);
    const std::string got = Read(result.data());
    if (c.expected != nullptr) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_EQ(got.find_first_of("0123456789"), std::string::npos) << got;
    }
  }
  EXPECT_EQ(e.stop(), 1);
}

TEST_F(BothBuilds, ThreeBuildsSideBySideEachUseTheirOwnProfilesAndClasses) {
  // Only the tests that use the Russian library add it, and they must do so before opening it.
  AddLibrary("ru", ALPHAREC_RUS_LIBRARY, "libalpharecRus.so");
  void* en = Open(root_ / "en" / "libalpharec.so");
  void* gr = Open(root_ / "gr" / "libalpharecGR.so");
  void* ru = Open(root_ / "ru" / "libalpharecRus.so");
  ASSERT_TRUE(en != nullptr && gr != nullptr && ru != nullptr);
  // The profile names stand in both the English and the Russian library;
  // each handle finds its own.
  void* enProfile = dlsym(en, "VContourProfile");
  void* ruProfile = dlsym(ru, "VContourProfile");
  ASSERT_TRUE(enProfile != nullptr && ruProfile != nullptr);
  // Two addresses prove two separate profile functions; one shared address would mean that one
  // library's symbol had stood in for the other's.
  EXPECT_NE(enProfile, ruProfile);
  EXPECT_EQ(dlsym(ru, "QRKCtlIni_GR"), nullptr);
  EXPECT_EQ(dlsym(ru, "AlphaBuild"), nullptr);
  auto ruStart = reinterpret_cast<PFN_QRKCtlIni>(dlsym(ru, "QRKCtlIni_RUS"));
  auto ruStop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(ru, "QRKCtlClose_RUS"));
  auto ruRead = reinterpret_cast<PFN_QRKGetResult>(dlsym(ru, "QRKGetResult_RUS"));
  auto grStart = reinterpret_cast<PFN_QRKCtlIni>(dlsym(gr, "QRKCtlIni_GR"));
  auto grStop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(gr, "QRKCtlClose_GR"));
  auto grRead = reinterpret_cast<PFN_QRKGetResult>(dlsym(gr, "QRKGetResult_GR"));
  auto enStart = reinterpret_cast<PFN_QRKCtlIni>(dlsym(en, "QRKCtlIni"));
  auto enStop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(en, "QRKCtlClose"));
  ASSERT_TRUE(ruStart && ruStop && ruRead && grStart && grStop && grRead && enStart && enStop);
  EXPECT_EQ(enStart(), 1);
  EXPECT_EQ(grStart(), 1);
  EXPECT_EQ(ruStart(), 1);  // no dictionary beside it: it starts all the same
  alpharec_fixture::SRenderedLine line;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"\u0436\u0438\u0440 7", alpharec_fixture::kSerifFont, 40, &line, &error))
      << error;
  std::vector<short> result(2048, 0);
  ASSERT_EQ(ruRead(line.Record(), result.data(), 7, 2), 1);
  EXPECT_EQ(Read(result.data()), "\xE6\xE8\xF0 7");  // code page 1251
  std::fill(result.begin(), result.end(), 0);
  ASSERT_EQ(ruRead(line.Record(), result.data(), 7, 1), 1);
  // The loop variable must be unsigned: as a signed char, 0xE6 would be negative and pass the
  // comparison.
  for (unsigned char c : Read(result.data())) EXPECT_LT(c, 0x80);  // subset 1: no Cyrillic class
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"\u03bb7", alpharec_fixture::kSerifFont, 40, &line, &error)) << error;
  std::fill(result.begin(), result.end(), 0);
  // The Greek library reads while the other two are still started and after the Russian one has
  // worked, so tables shared between them would show here.
  ASSERT_EQ(grRead(line.Record(), result.data(), 7, 2), 1);
  EXPECT_EQ(result[1] & 0xFF, 0xEB);
  EXPECT_EQ(ruStop(), 1);
  EXPECT_EQ(grStop(), 1);
  EXPECT_EQ(enStop(), 1);
}

TEST_F(BothBuilds, RenderedRussianLinesKeepTheirMarksNumeroAndSmallLetters) {
  AddLibrary("ru", ALPHAREC_RUS_LIBRARY, "libalpharecRus.so");
  const SEntries e = Entries(Open(root_ / "ru" / "libalpharecRus.so"), "_RUS");
  ASSERT_TRUE(e.Bound());
  auto read = reinterpret_cast<PFN_QRKGetResult>(e.read);
  ASSERT_EQ(e.start(), 1);
  struct SCase {
    const char32_t* text;
    const char* expected;  // code page 1251
    bool bold;
    int32_t size;
  };
  // The numero sign's "\xB9" is a literal of its own because a hex escape takes in every hex digit
  // that follows, and "\xB95" would be one value too large for a char. In code page 1251 a small
  // letter lies 0x20 above its capital, so a first letter misread as a capital in the last case
  // would give 0xCF instead of 0xEF.
  const SCase cases[] = {
      // The dots of yo and the breve of short i over a bold line of
      // x-height letters, and a numero sign cut into N and a ring.
      {U"\u0451\u043b\u043a\u0430 \u0435\u0451 \u0439\u043e\u0434 \u21165", "\xB8\xEB\xEA\xE0 \xE5\xB8 \xE9\xEE\xE4 \xB9" "5",
       true, 32},
      {U"\u0451\u043b\u043a\u0430 \u0435\u0451 \u0439\u043e\u0434 \u21165", "\xB8\xEB\xEA\xE0 \xE5\xB8 \xE9\xEE\xE4 \xB9" "5",
       true, 48},
      // No letter taller than the others: small letters.
      {U"\u043f\u043e\u0434\u043b\u0438\u0432\u043d\u043e\u043c\u0443 \u0433\u043e\u0440\u0438\u0441\u0442\u043e",
       "\xEF\xEE\xE4\xEB\xE8\xE2\xED\xEE\xEC\xF3 \xE3\xEE\xF0\xE8\xF1\xF2\xEE", false, 32},
  };
  for (const SCase& c : cases) {
    alpharec_fixture::SRenderedLine line;
    std::string error;
    const char* font = c.bold ? "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf"
                              : alpharec_fixture::kSerifFont;
    ASSERT_TRUE(alpharec_fixture::RenderLine(c.text, font, c.size, &line, &error)) << error;
    std::vector<short> result(2048, 0);
    ASSERT_EQ(read(line.Record(), result.data(), 7, 2), 1);
    // The size and face are printed because the first two cases share the same text.
    EXPECT_EQ(Read(result.data()), c.expected) << c.size << (c.bold ? " bold" : "");
  }
  EXPECT_EQ(e.stop(), 1);
}

TEST_F(BothBuilds, StringRoutines) {
  void* en = Open(root_ / "en" / "libalpharec.so");
  ASSERT_NE(en, nullptr);
  // One pointer type serves all three routines, as each takes and returns a char*. They need no
  // start call first.
  auto rev = reinterpret_cast<PFN_StrRev>(dlsym(en, "strrev"));
  auto lwr = reinterpret_cast<PFN_StrRev>(dlsym(en, "strlwr"));
  auto upr = reinterpret_cast<PFN_StrRev>(dlsym(en, "strupr"));
  ASSERT_TRUE(rev && lwr && upr);
  struct SCase {
    PFN_StrRev f;
    const char* in;
    const char* out;
  };
  // 0xC4 and 0xE4 are 32 apart, the same step as between "A" and "a", so a routine that shifted
  // more than the ASCII letters would change them. "abc" has an odd length: one swap, and the
  // middle letter stays.
  const SCase cases[] = {
      {rev, "abc", "cba"}, {rev, "", ""},          {rev, "ab", "ba"},
      {lwr, "AbZ\xC4", "abz\xC4"}, {upr, "azB\xE4", "AZB\xE4"},  // bytes above 0x7F stay
  };
  for (const SCase& c : cases) {
    // The routines write into their argument, so the literal is copied first. The longest input
    // has four bytes and a terminator, well within 16.
    char buffer[16];
    std::strcpy(buffer, c.in);
    EXPECT_STREQ(c.f(buffer), c.out) << c.in;
  }
  // For null, strrev returns its own static empty string, which the caller must not free. strlwr
  // and strupr hand the null back instead.
  const char* fromNull = rev(nullptr);
  ASSERT_NE(fromNull, nullptr);
  EXPECT_STREQ(fromNull, "");
}

}  // namespace
