/*
 * Checks that template and phrase files are accepted only when their offsets and indices agree
 * with each other. The template tests build a tiny valid file with SmallFile and Put, confirm that
 * it can be viewed, then damage one spot in a fresh copy for each case and expect a refusal with a
 * reason. A separate test pins the section offsets of a full-sized build. The phrase test lays out
 * offset tables with PhraseFile and gives them to CheckPhraseFile.
 */
#include "ocr/cjkcore/cjk_phrase_file.h"
#include "ocr/cjkcore/cjk_template_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace cjkcore {
namespace {

// A build of three classes (codes 100, 101, 102), four templates, five
// member slots and two records of two bytes that must not be 0xEE.
constexpr STemplateCounts kSmall{3, 4, 5, 2, 2};

// Must agree with the codes SmallFile writes: class 0 gives 100, class 2 gives 102.
uint16_t SmallClassCode(int32_t cls) { return static_cast<uint16_t>(100 + cls); }

bool SmallRecords(const uint8_t* records, std::string* why) {
  // Two records of two bytes make the four bytes read here, so this bound has to change together
  // with kSmall.
  for (int i = 0; i < 4; ++i)
    if (records[i] == 0xEE) {
      *why = "bad record";
      return false;
    }
  return true;
}

// The index counts elements of T, not bytes. Copying with memcpy allows offsets that are not
// aligned for T; nothing checks bounds, so the element must lie inside the file.
template <typename T>
void Put(std::vector<uint8_t>& file, size_t offset, size_t index, T value) {
  std::memcpy(file.data() + offset + index * sizeof(T), &value, sizeof(T));
}

std::vector<uint8_t> SmallFile() {
  std::vector<uint8_t> file(kSmall.FileSize(), 0);
  // Node n owns the slots from start n up to start n + 1: node 0 has slots 0 and 1, node 1 has
  // slot 2, the others none. Slots 3 and 4 belong to no node, which is still valid.
  const uint32_t nodeStarts[257] = {0, 2, 3};  // then 3 for every node
  for (int n = 0; n <= 256; ++n) Put<uint32_t>(file, kSmall.NodeStartsOffset(), n, n < 3 ? nodeStarts[n] : 3);
  const uint16_t members[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) Put<uint16_t>(file, kSmall.MembersOffset(), i, members[i]);
  // Class 0 owns templates 0 and 1, class 1 template 2 and class 2 template 3, so the codes below
  // repeat 100 for the first two.
  const uint16_t classStarts[] = {0, 2, 3, 4};
  for (int c = 0; c < 4; ++c) Put<uint16_t>(file, kSmall.ClassStartsOffset(), c, classStarts[c]);
  const uint16_t codes[] = {100, 100, 101, 102};
  for (int t = 0; t < 4; ++t) Put<uint16_t>(file, kSmall.CodesOffset(), t, codes[t]);
  return file;
}

TEST(CjkFilesTest, TemplateFileLayoutOfTheKoreanBuild) {
  // Differences between neighbouring offsets give the section sizes: 257 node starts of 4 bytes
  // are 1028, 24568 slots of 2 bytes are 49136, 29241 templates of 64 bytes are 1871424, and 2350
  // records of 6 bytes are 14100.
  const STemplateCounts korean{7336, 29241, 24568, 2350, 6};
  EXPECT_EQ(korean.NodeStartsOffset(), 33536u);
  EXPECT_EQ(korean.MembersOffset(), 34564u);
  EXPECT_EQ(korean.MatrixOffset(), 83700u);
  EXPECT_EQ(korean.CodesOffset(), 165620u);
  EXPECT_EQ(korean.TemplatesOffset(), 224102u);
  EXPECT_EQ(korean.ClassStartsOffset(), 2095526u);
  EXPECT_EQ(korean.ExtraOffset(), 2110200u);
  EXPECT_EQ(korean.FileSize(), 2124300u);
}

TEST(CjkFilesTest, TemplateFileIsViewedOnlyWhenEveryIndexFits) {
  {
    const std::vector<uint8_t> file = SmallFile();
    STemplateFile view;
    std::string why;
    ASSERT_TRUE(ViewTemplateFile(file.data(), file.size(), kSmall, SmallClassCode, SmallRecords, &view, &why)) << why;
    EXPECT_EQ(view.members[1], 2);
    EXPECT_EQ(view.classStarts[3], 4);
  }
  struct SCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Limits are missed by one where possible: a node start of 6 against five slots, class 3 where
  // the last is 2, a final class start of 3 or 5 against four templates.
  const SCase cases[] = {
      {"a byte short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
      {"a byte long", [](std::vector<uint8_t>& f) { f.push_back(0); }},
      {"first node list not at 0", [](std::vector<uint8_t>& f) { Put<uint32_t>(f, kSmall.NodeStartsOffset(), 0, 1); }},
      {"node starts falling", [](std::vector<uint8_t>& f) { Put<uint32_t>(f, kSmall.NodeStartsOffset(), 2, 1); }},
      {"node list past the slots", [](std::vector<uint8_t>& f) { Put<uint32_t>(f, kSmall.NodeStartsOffset(), 256, 6); }},
      {"member naming no class", [](std::vector<uint8_t>& f) { Put<uint16_t>(f, kSmall.MembersOffset(), 2, 3); }},
      {"first class not at 0", [](std::vector<uint8_t>& f) { Put<uint16_t>(f, kSmall.ClassStartsOffset(), 0, 1); }},
      {"class starts falling", [](std::vector<uint8_t>& f) { Put<uint16_t>(f, kSmall.ClassStartsOffset(), 2, 1); }},
      {"templates left over", [](std::vector<uint8_t>& f) { Put<uint16_t>(f, kSmall.ClassStartsOffset(), 3, 3); }},
      {"class past the templates", [](std::vector<uint8_t>& f) { Put<uint16_t>(f, kSmall.ClassStartsOffset(), 3, 5); }},
      {"template of another class", [](std::vector<uint8_t>& f) { Put<uint16_t>(f, kSmall.CodesOffset(), 1, 101); }},
      {"bad build record", [](std::vector<uint8_t>& f) { f[kSmall.ExtraOffset() + 3] = 0xEE; }},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file = SmallFile();
    c.damage(file);
    STemplateFile view;
    std::string why;
    EXPECT_FALSE(ViewTemplateFile(file.data(), file.size(), kSmall, SmallClassCode, SmallRecords, &view, &why))
        << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(view.templates, nullptr) << c.name;
  }
}

std::vector<uint8_t> PhraseFile(const std::vector<uint32_t>& offsets, size_t listBytes) {
  std::vector<uint8_t> file(offsets.size() * 4 + listBytes, 0);
  for (size_t i = 0; i < offsets.size(); ++i) Put<uint32_t>(file, 0, i, offsets[i]);
  return file;
}

TEST(CjkFilesTest, PhraseFileOffsets) {
  struct SCase {
    const char* name;
    std::vector<uint32_t> offsets;
    size_t listBytes;
    bool ok;
  };
  // Four offsets bound three lists, the last offset being the end: 16, 20, 20, 24 gives lists of
  // 4, 0 and 4 bytes in a file of 16 + 8 = 24 bytes. So 26 lies past the end, and 16 to 19 leaves
  // 3 bytes.
  const SCase cases[] = {
      {"two lists and an empty one", {16, 20, 20, 24}, 8, true},
      {"all empty", {16, 16, 16, 16}, 0, true},
      {"first list inside the table", {12, 16, 16, 16}, 0, false},
      {"falling offset", {16, 20, 18, 24}, 8, false},
      {"past the end", {16, 20, 24, 26}, 8, false},
      {"half a pair", {16, 19, 20, 24}, 8, false},
  };
  for (const SCase& c : cases) {
    const std::vector<uint8_t> file = PhraseFile(c.offsets, c.listBytes);
    std::string why;
    EXPECT_EQ(CheckPhraseFile(file.data(), file.size(), 4, &why), c.ok) << c.name << ": " << why;
  }
  // The reason pointer may be null. Ten bytes, as below, cannot hold the 16-byte table, so the
  // size has to be tested before any offset is read.
  EXPECT_FALSE(CheckPhraseFile(nullptr, 0, 4, nullptr));
  const std::vector<uint8_t> shortFile(10, 0);
  EXPECT_FALSE(CheckPhraseFile(shortFile.data(), shortFile.size(), 4, nullptr));
}

}  // namespace
}  // namespace cjkcore
