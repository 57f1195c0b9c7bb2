/*
 * Checks the dictionary file format byte by byte, together with the lookups that read it.
 * Dictionaries come from two sources: images the writer makes from the shared fixtures, and
 * CRawDictionary, which lays chains out by hand so that key order and damage can be chosen
 * exactly. Walks over hand-made chains run on the same bytes before and after BuildIndex, and both
 * ways must give the same answers. CReports stands in for the stderr lines where refusals are
 * counted. The last test uses real files and the handles behind Dicts(), so it has to close them
 * itself.
 */
#include "segmentation/dict_format.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "segmentation/dict_writer.h"
#include "segmentation/dictionary.h"
#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using format::kNone;
using test::T;

// The keys are spelled out as bytes instead of going through T, so both builds expect the same
// numbers. A result is a byte offset: 14104 is slot 3526 of the one-unit table, and the prefixed
// form adds the 800 bytes of the special table.
TEST(DictFormatTest, HashesGiveTheDocumentedSlots) {
  EXPECT_EQ(format::CreateOneHash("\xD2\xBB", 2, 0), 14104u);  // 一 in GBK
  EXPECT_EQ(format::CreateOneHash("\xD2\xBB", 2, 1), 14904u);
  EXPECT_EQ(format::CreateTwoHash("\xD6\xD0\xB9\xFA", 4, 0), 71720u);  // 中国
  EXPECT_EQ(format::CreateTwoHash("\xD6\xD0\xB9\xFA", 4, 1), 72520u);
  EXPECT_EQ(format::CreateThreeHash("\xD6\xD0\xBB\xAA\xC8\xCB\xC3\xF1", 8, 0), 247224u);  // 中华人民
  EXPECT_EQ(format::CreateThreeHash("\xD6\xD0\xBB\xAA\xC8\xCB\xC3\xF1", 8, 1), 248024u);
  EXPECT_EQ(format::SCreateOneHash("num_idiom", 9), 416u);
  // A null key or a zero length gives kNone, which a caller can pass on as a slot that finds
  // nothing.
  EXPECT_EQ(format::CreateOneHash(nullptr, 2, 0), kNone);
  EXPECT_EQ(format::SCreateOneHash("x", 0), kNone);
  char text[] = "abc";
  // Only the three letters are scrambled. The terminating NUL stays in place, so the string
  // comparison still has an end to stop at.
  format::Decrypt(text, 3);
  EXPECT_STRNE(text, "abc");
  format::Decrypt(text, 3);
  EXPECT_STREQ(text, "abc");
}

TEST(DictFormatTest, TextUnitsAndSpecialKeyLengths) {
  struct SCase {
    std::string text;
    int l[4];
  };
  // The numbers are cumulative byte ends, and 0 means there is no such unit. In "abc" + 中 the run
  // ends at 3 and the character at 5, while "abc" alone gives four zeros because nothing follows
  // the run.
  const SCase cases[] = {
      {T("中国人民"), {2, 4, 6, 8}},
      {"abc" + T("中"), {3, 5, 0, 0}},
      {"abc", {0, 0, 0, 0}},
      {"a-b,c ", {3, 4, 5, 0}},
      {" a" + T("中"), {2, 4, 0, 0}},
  };
  for (const SCase& c : cases) {
    int l[4];
    format::GetHashWordLen(c.text.c_str(), &l[0], &l[1], &l[2], &l[3]);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(l[k], c.l[k]) << test::FromT(c.text) << " unit " << k;
    }
  }
  EXPECT_EQ(format::GetSpecHashWordLen(T("中").c_str()), 2);
  EXPECT_EQ(format::GetSpecHashWordLen("num_idiom 14"), 9);
  EXPECT_EQ(format::GetSpecHashWordLen("11:11"), 2);
  EXPECT_EQ(format::GetSpecHashWordLen("%%a"), 2);
  // Two percent signs count as 2 bytes only when something follows them, as in "%%a" above; at the
  // end of the text just 1 byte is hashed.
  EXPECT_EQ(format::GetSpecHashWordLen("%%"), 1);
}

TEST(DictFormatTest, WrittenWordsAreListedAndFoundByTheirKeys) {
  const format::SDictImage image = test::BuildTestDictionary(test::FixtureWords(), test::FixtureSpecials());
  auto file = format::CDictFile::FromBytes(image.main, "fixture");
  size_t words = 0;
  size_t specials = 0;
  // In this callback table 0 is the special-word table, unlike MayMatchTable, where 0 is the
  // one-unit table.
  ASSERT_TRUE(format::ForEachWord(*file, [&](int table, const std::string& key, const auto& meanings) {
    (table == 0 ? specials : words) += 1;
    EXPECT_EQ(meanings.size(), 1u);
    if (table != 0) {
      std::vector<format::SMeaning> found;
      EXPECT_TRUE(format::LookupExact(*file, key, &found)) << test::FromT(key);
    }
  }));
  // Equal totals show that the walk neither drops a written key nor visits one twice.
  EXPECT_EQ(words, test::FixtureWords().size());
  EXPECT_EQ(specials, test::FixtureSpecials().size());
  std::vector<format::SMeaning> found;
  EXPECT_FALSE(format::LookupExact(*file, T("火星"), &found));
  // The special-word list names the occupied slots in ascending order.
  auto special = format::CDictFile::FromBytes(image.special, "special");
  uint32_t n = 0;
  ASSERT_TRUE(special->ReadU32(0, &n));
  EXPECT_GT(n, 0u);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t slot = 0;
    ASSERT_TRUE(special->ReadU32(4 + 4 * i, &slot));
    // 792 is slot 198 times 4 bytes, the last offset in use, since slot 199 is never addressed.
    EXPECT_LE(slot, 792u);
    EXPECT_TRUE(i == 0 || slot > previous);
    previous = slot;
  }
}

// A main dictionary whose chains are laid out by hand.
class CRawDictionary {
 public:
  // Filling with 0xFF makes each table entry read as kNone, so a slot stays empty until Chain
  // writes its head.
  CRawDictionary() : bytes_(format::kTablesEnd, '\xFF') {}
  // Appends a chain of keys (in the given order) at slot.
  void Chain(uint32_t slot, const std::vector<std::string>& keys) {
    // link is where the offset of the next record goes: first the table slot, then the next field
    // that opens the record just written. The last record keeps kNone there. A second Chain call
    // on the same slot would replace the head and orphan the first chain.
    uint32_t link = slot;
    for (const std::string& key : keys) {
      const auto offset = static_cast<uint32_t>(bytes_.size());
      Put(link, offset);
      link = offset;
      const std::string line = "noun\\" + key + "\\\\m";
      Append(format::kNone);
      // The meaning follows the key directly. For key "a" as the first record, at 300708, it
      // starts at 300708 + 12 + 1 = 300721.
      Append(offset + format::kRecordHeader + static_cast<uint32_t>(key.size()));
      Append(static_cast<uint32_t>(key.size()));
      std::string k = key;
      format::Decrypt(k.data(), k.size());
      bytes_ += k;
      Append(format::kNone);
      bytes_.push_back('\0');
      Append(static_cast<uint32_t>(line.size()));
      std::string l = line;
      format::Decrypt(l.data(), l.size());
      bytes_ += l;
    }
  }
  // Overwrites four bytes in little-endian order. They must already exist, which is why Append
  // grows the string before calling this; the damage cases use it to corrupt single fields.
  void Put(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes_[at + static_cast<uint32_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  }
  void Append(uint32_t v) {
    bytes_.append(4, '\0');
    Put(static_cast<uint32_t>(bytes_.size() - 4), v);
  }
  std::string bytes_;
};

// Runs one walk with fresh output and hands back its raw result code. max_length matters only with
// one_hash, as MatchWord takes no such limit.
int Match(format::CDictFile* file, const std::string& text, uint32_t slot, int* length, bool one_hash = false,
          int max_length = 0) {
  SENONEWORD info;
  uint8_t attribute = 0;
  *length = 0;
  return one_hash ? MatchWordOneHash(text.c_str(), &info, length, slot, file, &attribute, max_length)
                  : MatchWord(text.c_str(), &info, length, slot, file, &attribute);
}

TEST(DictFormatTest, ChainWalksStopWhereTheFormatSays) {
  const uint32_t slot = format::kSpecTableBytes + format::kTwoBase + 40;
  CRawDictionary raw;
  // Descending keys: a 10-byte key below the text does not stop the walk, an
  // 8-byte one does.
  raw.Chain(slot, {"zzzzzzzzzz", "bbbbbbbbbb", "bbbb", "aaaaaaaa", "a"});
  // The neighbouring slot gets its own chain, and slot + 8 is left untouched to serve as the empty
  // one.
  raw.Chain(slot + 4, {"ab", "a"});
  for (const bool indexed : {false, true}) {
    auto file = format::CDictFile::FromBytes(raw.bytes_, "raw");
    if (indexed) {
      ASSERT_TRUE(file->BuildIndex());
    }
    int length = 0;
    // "zzzzzzzzzz" sorts above the text and "bbbbbbbbbb" below it, yet the walk passes both and
    // matches the 4 bytes of "bbbb".
    EXPECT_EQ(Match(file.get(), "bbbbx", slot, &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Match(file.get(), "abc", slot, &length), -1);  // stopped at "aaaaaaaa"
    EXPECT_EQ(Match(file.get(), "x", format::kNone, &length), -2);
    EXPECT_EQ(Match(file.get(), "x", slot + 8, &length), -2);  // empty slot
    // The one-unit walk skips a matching key longer than the max length.
    EXPECT_EQ(Match(file.get(), "abc", slot + 4, &length, true, 1), 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(Match(file.get(), "abc", slot + 4, &length, true, 2), 0);
    EXPECT_EQ(length, 2);
  }
  int length = 0;
  EXPECT_EQ(Match(nullptr, "x", slot, &length), -1);
}

// Counts the refusals reported while it lives, instead of the stderr lines.
class CReports {
 public:
  CReports() {
    reports_.clear();
    format::SetFailureReporter(Record);
  }
  ~CReports() { format::SetFailureReporter(nullptr); }
  struct SReport {
    std::string file;
    uint32_t offset;
    std::string reason;
  };
  const std::vector<SReport>& all() const { return reports_; }

 private:
  // The reporter is a plain function pointer without a context argument, so the list has to be
  // static and only one CReports should live at a time. Name and reason are copied into strings.
  static void Record(const char* file, uint32_t offset, const char* reason) {
    reports_.push_back(SReport{file, offset, reason});
  }
  static inline std::vector<SReport> reports_;
};

TEST(DictFormatTest, CorruptFilesFindNothingWithOneLoggedError) {
  const uint32_t slot = format::kSpecTableBytes + format::kOneBase;
  struct SCase {
    const char* what;
    std::vector<std::string> keys;
    std::function<void(CRawDictionary&)> damage;
  };
  // The first record sits at the end of the tables: next, meaning, length, key.
  const uint32_t first = format::kTablesEnd;
  const SCase cases[] = {
      {"chain head beyond the end", {"zz", "a"}, [&](CRawDictionary& r) { r.Put(slot, 0x7FFFFFF0u); }},
      {"huge key length", {"zz", "a"}, [&](CRawDictionary& r) { r.Put(first + 8, 0xFFFFFF00u); }},
      {"cyclic chain", {"zz", "a"}, [&](CRawDictionary& r) { r.Put(first, first); }},
      {"meaning beyond the end", {"a"}, [&](CRawDictionary& r) { r.Put(first + 4, 0x7FFFFFF0u); }},
  };
  for (const SCase& c : cases) {
    CRawDictionary raw;
    raw.Chain(slot, c.keys);
    c.damage(raw);
    for (const bool indexed : {false, true}) {
      auto file = format::CDictFile::FromBytes(raw.bytes_, "damaged");
      // Installed before BuildIndex, because with an index the damage is already reported there.
      const CReports reports;
      if (indexed) {
        file->BuildIndex();
      }
      int length = 0;
      SENONEWORD info;
      uint8_t attribute = 0;
      MatchWord("a", &info, &length, slot, file.get(), &attribute);
      // The repeated lookup must find the file marked bad and fail without a second report.
      MatchWord("a", &info, &length, slot, file.get(), &attribute);
      EXPECT_EQ(info.noun.count, 0) << c.what;
      EXPECT_TRUE(file->bad()) << c.what;
      ASSERT_EQ(reports.all().size(), 1u) << c.what;
      EXPECT_EQ(reports.all()[0].file, "damaged") << c.what;
      EXPECT_GE(reports.all()[0].offset, format::kSpecTableBytes) << c.what;
    }
  }
}

TEST(DictFormatTest, BinarySearchOfTheSpecialSlots) {
  std::string bytes;
  const auto add = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
  };
  add(1);
  add(40);
  auto one = format::CDictFile::FromBytes(bytes, "one");
  // On a miss, position receives the byte offset where the value would be inserted: 80 belongs
  // after the 40 stored at offset 4, so 8, and 8 belongs before it, so 4.
  int32_t position = -7;
  EXPECT_EQ(biSearch(one.get(), 4, 4, 40, &position), 4);
  EXPECT_EQ(biSearch(one.get(), 4, 4, 80, &position), -1);
  EXPECT_EQ(position, 8);
  EXPECT_EQ(biSearch(one.get(), 4, 4, 8, &position), -1);
  EXPECT_EQ(position, 4);
}

TEST(DictFormatTest, OpenAndCloseTheDictionaryFiles) {
  const format::SDictImage image = test::BuildTestDictionary(test::FixtureWords(), test::FixtureSpecials());
  // The process id and the code page in the name keep parallel runs of both builds out of each
  // other's files.
  const std::string folder = testing::TempDir() + "hanseg_open_" + std::to_string(::getpid()) + (test::kBig5 ? "_big5/" : "_gb/");
  std::filesystem::create_directories(folder);
  const std::string main = folder + (test::kBig5 ? "hansegb.dat" : "hanseg.dat");
  const std::string special = folder + (test::kBig5 ? "scutb.dat" : "scut.dat");
  const auto write = [](const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the next open.
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write(main, image.main);
  write(special, image.special);
  EXPECT_EQ(OpenDictFiles(folder.c_str()), 1);
  EXPECT_NE(Dicts().bfp, nullptr);
  CloseDictFiles();
  CloseDictFiles();  // closes nothing the second time
  EXPECT_EQ(Dicts().bfp, nullptr);
  EXPECT_EQ(OpenDictFiles(std::string(200, 'x').c_str()), 0);  // path too long for its buffer
  std::filesystem::remove(special);
  EXPECT_EQ(OpenDictFiles(folder.c_str()), 0);
  EXPECT_NE(Dicts().bfp, nullptr);  // the file that opened stays open
  write(special, image.special);
  write(main, image.main.substr(0, 1000));  // shorter than its tables
  {
    // The inner block ends the reporter's life, which restores the default that the stderr check
    // below relies on.
    const CReports reports;
    EXPECT_EQ(OpenDictFiles(folder.c_str()), 0);
    ASSERT_EQ(reports.all().size(), 1u);
    EXPECT_EQ(reports.all()[0].file, main);
    EXPECT_EQ(reports.all()[0].reason, "file shorter than its hash tables");
  }
  // Without a reporter the refusal goes to stderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenDictFiles(folder.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(main + " refused"), std::string::npos);
  CloseDictFiles();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace seg::HANSEG_NS
