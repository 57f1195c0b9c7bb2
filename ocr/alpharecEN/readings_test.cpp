// The readings of every built library over a fixed set of rendered lines,
// held against the readings recorded in testdata/readings_BUILD.txt: a change
// to the shared engine that alters any library's result array (codes, scores
// or boxes) shows here, line by line. Set ALPHAREC_WRITE_READINGS to a folder
// to write the files anew there after an intended change.
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharecEN/library_folder_fixture.h"
#include "ocr/alpharecGR/alpharecGR.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using PFN_GetResultEN = int (*)(_BITMAPPTR, short*, short);

// The function is a plain pointer, which a lambda converts to only while it captures nothing.
struct SVariant {
  const char* name;
  void (*apply)(linerender::SRenderOptions&);
};

// The names become part of each row's key, so renaming a variant orphans its recorded rows.
// ReadAll also compares with "clean" by name to pick the variant for the larger size.
const SVariant kVariants[] = {
    {"clean", [](linerender::SRenderOptions&) {}},
    {"degraded",
     [](linerender::SRenderOptions& o) {
       o.rotation = 1.5;
       o.blur = 0.7;
       o.noise = 0.08;
       // A fixed seed makes the same noise in every run; without it the readings could not be
       // compared with recorded ones.
       o.seed = 7;
     }},
    {"touching", [](linerender::SRenderOptions& o) { o.tracking = -1; }},
    {"broken",
     [](linerender::SRenderOptions& o) {
       o.breakRate = 0.25;
       o.seed = 11;
     }},
};

const char* const kFonts[] = {alpharec_fixture::kSerifFont, alpharec_fixture::kSansFont};
// The sizes of each variant: both for clean lines, the smaller for the others.
const int32_t kSizes[] = {32, 48};

// The whole result array of one reading: text with bytes above 0x7E and
// spaces escaped, then an FNV-1a hash of every short written.
std::string Describe(const short* result) {
  std::string text;
  uint64_t hash = 1469598103934665603ULL;
  // One short for the count, then five for each character: 3 characters give 16 shorts. An empty
  // reading still hashes its count.
  const int32_t n = 1 + 5 * result[0];
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t v = static_cast<uint16_t>(result[i]);
    // The unsigned cast and the shifts feed the low byte first on any host: -2 is 0xFFFE and goes
    // in as FE, then FF.
    for (int32_t b = 0; b < 2; ++b) {
      hash ^= (v >> (8 * b)) & 0xFF;
      hash *= 1099511628211ULL;
    }
  }
  for (int32_t i = 0; i < result[0]; ++i) {
    const uint8_t c = static_cast<uint8_t>(result[1 + 5 * i] & 0xFF);
    char buffer[8];
    // A space is printed as it is. Tabs and line ends are escaped because they separate the fields
    // and rows of the recorded file, and the backslash because it starts an escape.
    if (c < 0x20 || c > 0x7E || c == '\\') {
      std::snprintf(buffer, sizeof(buffer), "\\x%02X", c);
      text += buffer;
    } else {
      text += static_cast<char>(c);
    }
  }
  char h[24];
  std::snprintf(h, sizeof(h), "%016llx", static_cast<unsigned long long>(hash));
  return text + "\t" + h;
}

// Each test opens one library, starts it, collects rows with ReadAll, stops it and then calls
// Compare. GoogleTest makes a new object for every test, so the row numbers begin at 0 each time.
class Readings : public alpharec_fixture::CLibraryFolderTest {
 protected:
  // MakeRoot comes first because the other calls build on root_, and AddLibrary creates the
  // folders that the dictionary files are then written into.
  void SetUp() override {
    MakeRoot("alpharec_readings");
    AddLibrary("en", ALPHAREC_EN_LIBRARY, "libalpharec.so");
    AddLibrary("gr", ALPHAREC_GR_LIBRARY, "libalpharecGR.so");
    AddLibrary("ru", ALPHAREC_RUS_LIBRARY, "libalpharecRus.so");
    AddLibrary("neu", ALPHAREC_NEU_LIBRARY, "libalpharecNEU.so");
    const std::vector<std::string> words = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                            "office", "number", "total", "invoice", "mail", "site"};
    WriteFile(root_ / "en" / "dict_eng.dat", BuildEnglishWordImage(words, nullptr));
    std::vector<SSpellEntry> spell;
    for (const std::string& w : words) spell.push_back({w, 8});
    WriteFile(root_ / "en" / "DictEng.dat", BuildSpellImage(spell, nullptr));
    WriteEmptyDictionary(root_ / "gr" / "dict_gr.dat");
    WriteEmptyDictionary(root_ / "ru" / "dict_rus.dat");
  }
  // Reads every text in every font, size and variant; one row each.
  template <typename FRead>
  void ReadAll(const char* build, const std::vector<std::u32string>& texts, FRead read) {
    // Each text gives 10 rows: for either font four variants at size 32 and the clean one at 48.
    // An ASSERT in here leaves only this function, so the calling test still stops the library and
    // compares what was collected.
    for (const std::u32string& text : texts) {
      for (const char* font : kFonts) {
        for (int32_t size : kSizes) {
          for (const SVariant& v : kVariants) {
            if (size != kSizes[0] && std::string(v.name) != "clean") continue;
            linerender::CLineRenderer renderer;
            std::string error;
            ASSERT_TRUE(renderer.Open(font, 0, &error)) << error;
            linerender::SRenderOptions options;
            options.pixelSize = size;
            // Gives 3 for size 32 and 4 for 48. The variant is applied afterwards so that
            // "touching" can replace it with -1.
            options.tracking = size / 10;
            v.apply(options);
            alpharec_fixture::SRenderedLine line;
            ASSERT_TRUE(renderer.Render(text, options, &line.line, &error)) << error;
            alpharec_fixture::FillHeader(line.line.width, line.line.height, line.header);
            // A new zeroed buffer for each picture keeps one reading's values out of the next.
            std::vector<short> result(2048, 0);
            const int ok = read(line.Record(), result.data());
            std::ostringstream key;
            // The text itself is not in the key; the running number stands for it. Inserting a
            // text before others therefore shifts the keys of all later rows.
            key << build << '\t' << fs::path(font).stem().string() << '\t' << size << '\t' << v.name << '\t'
                << rows_.size();
            // A refused line is a row as well, so a change between failing and reading shows up in
            // the comparison.
            rows_.emplace(key.str(), ok != 0 ? Describe(result.data()) : std::string("failed"));
          }
        }
      }
    }
  }

  // Holds the rows against testdata/readings_BUILD.txt.
  void Compare(const std::string& build) {
    std::ostringstream got;
    for (const auto& [key, value] : rows_) got << key << '\t' << value << '\n';
    if (const char* out = std::getenv("ALPHAREC_WRITE_READINGS"); out != nullptr && *out != 0) {
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before the recorded one is opened. Writing does not skip the comparison.
      std::ofstream(fs::path(out) / ("readings_" + build + ".txt"), std::ios::binary) << got.str();
    }
    const fs::path file = fs::path(ALPHAREC_READINGS) / ("readings_" + build + ".txt");
    std::ifstream recorded(file, std::ios::binary);
    ASSERT_TRUE(recorded.good()) << file;
    std::map<std::string, std::string> expected;
    for (std::string row; std::getline(recorded, row);) {
      // The key is the first five fields.
      size_t cut = 0;
      // Stops at the fifth tab, the one behind the row number. Counting from the front is needed
      // because the value holds a tab of its own, between text and hash.
      for (int i = 0; i < 5 && cut != std::string::npos; ++i) cut = row.find('\t', cut + (i == 0 ? 0 : 1));
      if (cut == std::string::npos) continue;
      expected.emplace(row.substr(0, cut), row.substr(cut + 1));
    }
    // The loop below walks only over the new rows, so this count is what reveals recorded rows
    // that are no longer produced.
    EXPECT_EQ(expected.size(), rows_.size());
    for (const auto& [key, value] : rows_) {
      const auto it = expected.find(key);
      if (it == expected.end() || it->second != value) {
        // A non-fatal failure, so one run lists every row that differs.
        ADD_FAILURE() << key << "\n  recorded: " << (it == expected.end() ? "none" : it->second)
                      << "\n  now:      " << value;
      }
    }
  }

  std::map<std::string, std::string> rows_;
};

TEST_F(Readings, EnglishLibrary) {
  const SEntries e = Entries(Open(root_ / "en" / "libalpharec.so"), "");
  ASSERT_TRUE(e.Bound());
  // The English entry point takes three arguments and the others four. The symbol comes as a bare
  // pointer, so nothing but this cast ensures the right signature.
  auto read = reinterpret_cast<PFN_GetResultEN>(e.read);
  ASSERT_EQ(e.start(), 1);
  ReadAll("en",
          {U"The quick brown fox jumps over 13 lazy dogs.", U"Invoice No. 4711: $1,250.00 (total)",
           U"mail: info@site.com, www.site.org/office", U"I'll call MILL Hill 1 l I | at 10:45",
           U"Wm. Mum HMM within rnm clip", U"\"Quoted\" words - and; more_things [x] {y} 2+2=4?"},
          [&](_BITMAPPTR image, short* result) { return read(image, result, 7); });
  // Stopped before comparing, so a missing recorded file, which ends Compare early, cannot leave
  // the library started.
  EXPECT_EQ(e.stop(), 1);
  Compare("en");
}

TEST_F(Readings, GreekLibrary) {
  const SEntries e = Entries(Open(root_ / "gr" / "libalpharecGR.so"), "_GR");
  ASSERT_TRUE(e.Bound());
  auto read = reinterpret_cast<PFN_QRKGetResult>(e.read);
  ASSERT_EQ(e.start(), 1);
  ReadAll("gr",
          {U"Καλημέρα σας, κύριε Παπαδόπουλε!", U"Η τιμή είναι 25,50 € (ΦΠΑ 24%)",
           U"email: info@site.gr «Αθήνα» 2024", U"ΑΒΓΔΕΖΗΘ ικλμνξοπ ρστυφχψω ΆΈΉΊΌΎΏ"},
          [&](_BITMAPPTR image, short* result) { return read(image, result, 7, 2); });
  EXPECT_EQ(e.stop(), 1);
  Compare("gr");
}

TEST_F(Readings, RussianLibrary) {
  const SEntries e = Entries(Open(root_ / "ru" / "libalpharecRus.so"), "_RUS");
  ASSERT_TRUE(e.Bound());
  auto read = reinterpret_cast<PFN_QRKGetResult>(e.read);
  ASSERT_EQ(e.start(), 1);
  ReadAll("ru",
          {U"\u0421\u0447\u0451\u0442 \u21165 \u043e\u0442 12.03: info@site.ru \u00ab\u0414\u0430\u00bb",
           U"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! Email: a.b@mail.ru (24%)",
           U"\u0416\u0416\u0416 \u0449\u0438 \u042d\u0442\u043e \u0442\u0435\u043a\u0441\u0442 [x] 2+2=4?"},
          [&](_BITMAPPTR image, short* result) { return read(image, result, 7, 2); });
  EXPECT_EQ(e.stop(), 1);
  Compare("ru");
}

TEST_F(Readings, WesternEuropeanLibrary) {
  // Started for Germany without a dictionary beside it; the lines are read
  // with their own countries' letters.
  void* handle = Open(root_ / "neu" / "libalpharecNEU.so");
  ASSERT_NE(handle, nullptr);
  // The start function takes a country here, which the type used by Entries has no room for, so
  // the three symbols are looked up by hand.
  auto start = reinterpret_cast<int (*)(short)>(dlsym(handle, "QRKCtlIni_NEU"));
  auto stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(handle, "QRKCtlClose_NEU"));
  auto read = reinterpret_cast<PFN_QRKGetResult>(dlsym(handle, "QRKGetResult_NEU"));
  ASSERT_TRUE(start != nullptr && stop != nullptr && read != nullptr);
  ASSERT_EQ(start(3), 1);
  ReadAll("neu", {U"Gr\u00f6\u00dfe 12: \u00d6l f\u00fcr J\u00fcrgen", U"Stra\u00dfe M\u00fcller www.x.de 7%"},
          [&](_BITMAPPTR image, short* result) { return read(image, result, 7, 3); });
  // The last argument changes from 3 to 2 for the French line without a restart. The rows go on
  // from the first call, 20 to 29 after 0 to 19, so the keys do not collide.
  ReadAll("neu", {U"O\u00f9 est l'\u00e9t\u00e9? \u00c7a co\u00fbte 15,50"},
          [&](_BITMAPPTR image, short* result) { return read(image, result, 7, 2); });
  EXPECT_EQ(stop(), 1);
  Compare("neu");
}

}  // namespace
