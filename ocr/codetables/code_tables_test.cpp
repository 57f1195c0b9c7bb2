// Every entry of the compiled code tables against iconv, glibc's converter
// for the same code page: each difference must fall in one of the tables'
// rules; the counts per rule are printed.
#include "ocr/codetables/code_tables.h"
#include "tools/codetables/code_tables_build.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <span>

namespace {

TEST(CodeTables, EveryEntryAgreesWithIconvOrFallsInARule) {
  codetables::SSources sources;
  sources.acceptedList = TVO_CODETABLE_ACCEPTED;
  const std::map<std::string, std::span<const uint16_t>> compiled = {
      {"Tab_b5Ptr", ocrkit::Tab_b5Ptr},   {"Tab_gbPtr", ocrkit::Tab_gbPtr}, {"Tab_japPtr", ocrkit::Tab_japPtr},
      {"Tab_kscPtr", ocrkit::Tab_kscPtr}, {"Tab_kscSymPtr", ocrkit::Tab_kscSymPtr},
      {"TKY2UNI", ocrkit::TKY2UNI},       {"RUS2UNI", ocrkit::RUS2UNI},     {"EST2UNI", ocrkit::EST2UNI},
      {"GR2UNI", ocrkit::GR2UNI},         {"BIGUNI", ocrkit::BIGUNI},       {"GBUNI", ocrkit::GBUNI}};
  auto tables = codetables::BuildEntryTables(sources);
  ASSERT_EQ(tables.size(), compiled.size());
  for (auto& t : tables) {
    const auto found = compiled.find(t.name);
    ASSERT_NE(found, compiled.end()) << t.name;
    ASSERT_EQ(found->second.size(), t.values.size()) << t.name;
    t.values.assign(found->second.begin(), found->second.end());
    if (t.codePage.empty()) continue;
    const auto check = codetables::CrossCheck(t, sources.acceptedList);
    std::string counts;
    for (const auto& [rule, n] : check.classes) counts += " " + rule + " " + std::to_string(n) + ";";
    std::printf("%s against %s:%s\n", t.name.c_str(), t.codePage.c_str(), counts.c_str());
    // Windows-1250 leaves five positions undefined: they hold 0, not a character.
    if (t.name == "EST2UNI") {
      const auto zero = check.classes.find("zero entries");
      EXPECT_EQ(zero == check.classes.end() ? 0 : zero->second, 5u) << t.name;
    }
    EXPECT_TRUE(check.unexplained.empty()) << t.name << ": " << check.unexplained.size() << " unexplained, first "
                                           << check.unexplained.front();
  }
}

// Values the tables' rules fix, whatever the sources say elsewhere.
TEST(CodeTables, RuleValues) {
  EXPECT_EQ(ocrkit::Tab_b5Ptr[(0xA1 - 0x89) * 157], 0x3000);
  EXPECT_EQ(ocrkit::Tab_b5Ptr[(0xA4 - 0x89) * 157], 0x4E00);
  EXPECT_EQ(ocrkit::Tab_b5Ptr[0], 0xF3A0);  // 0x8940, outside the plane: user-defined segment
  EXPECT_EQ(ocrkit::Tab_gbPtr[(0xA2 - 0xA1) * 94 + 0xE3 - 0xA1], 0x20AC);
  EXPECT_EQ(ocrkit::Tab_gbPtr[(0xA8 - 0xA1) * 94 + 0xBF - 0xA1], 0x01F9);
  EXPECT_EQ(ocrkit::Tab_japPtr[(0xA0 - 0x81) * 189 + 5], 0xF8F0);
  EXPECT_EQ(ocrkit::Tab_japPtr[(0xB1 - 0x81) * 189 + 0x50], 0xFF71);  // half-width katakana a
  EXPECT_EQ(ocrkit::Tab_kscPtr[(0xC9 - 0xB0) * 94 + 0xFE - 0xA1], 0xE05D);
  EXPECT_EQ(ocrkit::Tab_kscSymPtr[(0xA3 - 0xA1) * 94 + 0xB0 - 0xA1], 0xFF10);
  EXPECT_EQ(ocrkit::RUS2UNI[0xA8 - 0x80], 0x0401);
  EXPECT_EQ(ocrkit::RUS2UNI[0xB9 - 0x80], 0x2116);
  EXPECT_EQ(ocrkit::EST2UNI[0x81 - 0x80], 0);
  EXPECT_EQ(ocrkit::GR2UNI[0xD2 - 0x80], 0);
  EXPECT_EQ(ocrkit::GBUNI[0x8AAA - 0x4E00], 0x8BF4);
  EXPECT_EQ(ocrkit::BIGUNI[0x8BF4 - 0x4E00], 0x8AAA);
  EXPECT_EQ(ocrkit::BIGUNI[0x4E00 - 0x4E00], 0x4E00);
}

}  // namespace
