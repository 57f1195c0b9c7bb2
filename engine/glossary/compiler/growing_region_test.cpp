#include "engine/glossary/compiler/growing_region.h"

#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/compiler/word_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Lowers the first reservation for one test, so that a store outgrows it.
class SmallReservation {
public:
  explicit SmallReservation(uint64_t bytes) : m_saved(CGrowingRegion::s_initialReservation) {
    CGrowingRegion::s_initialReservation = bytes;
  }
  ~SmallReservation() { CGrowingRegion::s_initialReservation = m_saved; }

private:
  uint64_t m_saved;
};

void AddRecordsAcrossMoves(bool prefault) {
  const SmallReservation small(2u << 20);
  CRecordsRegionStore store;
  if (prefault) {
    store.EnablePrefault();
  }
  store.Reserve(4, 10);
  std::vector<std::string> added;
  std::mt19937 random(7);
  uint64_t total = 0;
  // About 9 MiB of records of 0 to 4,000 bytes: the first 2 MiB
  // reservation is left at least twice.
  while (total < (9u << 20)) {
    std::string record(random() % 4001, '\0');
    for (char& c : record) {
      c = static_cast<char>(random());
    }
    if (added.size() % 2 == 0) {
      store.AddRecord(record.data(), static_cast<uint32_t>(record.size()));
    } else {
      const uint32_t half = static_cast<uint32_t>(record.size() / 2);
      store.AddRecord(record.data(), half, record.data() + half, static_cast<uint32_t>(record.size() - half));
    }
    total += record.size();
    added.push_back(std::move(record));
  }
  ASSERT_EQ(store.GetNumberOfRecords(), added.size());
  EXPECT_EQ(store.GetBlockSize(), total);
  uint64_t expectedOffset = 0;
  for (size_t i = 0; i < added.size(); ++i) {
    const uint32_t offset = store.GetRecordOffsets()[i];
    ASSERT_EQ(offset, expectedOffset) << i;
    ASSERT_EQ(memcmp(store.GetRecordByOffset(offset), added[i].data(), added[i].size()), 0) << i;
    expectedOffset += added[i].size();
  }
}

// Also while the prefaulting thread works on the memory the store leaves.
TEST(RecordsRegionStore, KeepsEveryRecordWhenItOutgrowsItsReservation) {
  for (bool prefault : {false, true}) {
    SCOPED_TRACE(prefault ? "prefaulted" : "plain");
    AddRecordsAcrossMoves(prefault);
  }
}

TEST(RecordsRegionStore, RefusesARecordPastFourGibibytesWithoutStoringIt) {
  CRecordsRegionStore store;
  store.AddRecord("ab", 2);
  EXPECT_THROW(store.AddRecord("x", 1, "y", UINT32_MAX), COutOfMemoryException);
  EXPECT_THROW(store.Reserve(1u << 30, 4), COutOfMemoryException);
  EXPECT_EQ(store.GetNumberOfRecords(), 1u);
  EXPECT_EQ(store.GetBlockSize(), 2u);
}

// The direct UTF-8 decoding must give what the general converter gives, for
// well-formed text and for everything it hands on.
TEST(MakeUnicodeForm, MatchesTheConverterOnUtf8) {
  std::vector<std::string> cases = {
      "", "cat", "Stra\xC3\x9F" "e", "\xE2\x82\xAC" "5", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF" "bom",
      "\xF4\x8F\xBF\xBF",   // U+10FFFF
      "\xF4\x90\x80\x80",   // above U+10FFFF
      "\xED\xA0\x80",       // a surrogate
      "\xC0\xAF",           // an overlong '/'
      "\xE0\x80\xAF",       // an overlong '/' in three bytes
      "a\x80" "b",          // a stray continuation byte
      "\xC3",               // cut short at the end
      "\xE2\x82",           // cut short at the end
      "\xF8\x88\x80\x80\x80", std::string("a\0b", 3)};
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    std::string text(random() % 12, '\0');
    for (char& c : text) {
      // Mostly bytes that make or break multi-byte sequences.
      const uint32_t pick = random() % 4;
      c = static_cast<char>(pick == 0 ? 0x41 + random() % 26 : 0x80 + random() % 0x80);
    }
    cases.push_back(text);
  }
  for (uint32_t codePage : {kUtf8CodePage, 1252u}) {
    for (const std::string& text : cases) {
      TVO::BaseString<wchar_t> expected;
      TVO::BaseString<wchar_t> form;
      const bool expectedResult =
          AllocatePWString(text.data(), static_cast<uint32_t>(text.size()), codePage, expected);
      const bool result = MakeUnicodeForm(text.data(), static_cast<uint32_t>(text.size()), codePage, form);
      EXPECT_EQ(result, expectedResult) << codePage << " " << text;
      EXPECT_TRUE(form == expected) << codePage << " " << text;
    }
  }
}

}  // namespace
