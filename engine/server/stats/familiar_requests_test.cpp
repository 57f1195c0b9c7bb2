/*
 * Plays short request sequences with known answers against the pool, and compares its counts with
 * a slower ring that has no index. RunPoolRequests feeds the requests in order, since an answer
 * depends on those before it, and PoolReport renders the statistics so that ParseTables can pick
 * the rows by caption. The last test sends the same random ids to both rings and expects equal
 * counts after each step.
 */
#include "engine/server/stats/familiar_requests.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/server/stats/html_tables_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string PoolReport(const CFamiliarClientRequestsPool& pool) {
  TVO::BaseString<wchar_t> page;
  pool.PresentStatistics(page);
  return UtfString(page);
}

struct SPoolRequest {
  int32_t client;
  int32_t number;
  bool allowed;
};

// Runs the requests in order, checking each one's answer.
void RunPoolRequests(CFamiliarClientRequestsPool& pool, const std::vector<SPoolRequest>& requests) {
  for (size_t i = 0; i < requests.size(); ++i) {
    // Starts as the opposite of the expected answer, so a call that never writes it fails the
    // check.
    bool allowed = !requests[i].allowed;
    pool.LogClientRequest(requests[i].client, requests[i].number, allowed);
    EXPECT_EQ(allowed, requests[i].allowed) << "request " << i << " (" << requests[i].client << ", "
                                            << requests[i].number << ")";
  }
}

TEST(FamiliarRequestsPool, CountsPairsAndClientsAndRefusesPastTheMaxima) {
  {
    // No maxima: nothing refused; the pair seen twice, its client 3 times.
    CFamiliarClientRequestsPool pool(3);
    // The three different pairs just fill the ring, so (1, 10) is still held when it comes back.
    RunPoolRequests(pool, {{1, 10, true}, {1, 11, true}, {2, 10, true}, {1, 10, true}});
    EXPECT_EQ(pool.GetRequestSeenCount(1, 10), 2);
    EXPECT_EQ(pool.GetRequestSeenCount(1, 11), 1);
    EXPECT_EQ(pool.GetClientSeenCount(1), 3);
    EXPECT_EQ(pool.GetClientSeenCount(2), 1);
  }
  {
    // Message-number maximum 1: accepted twice, refused the third time,
    // and shown as an attack with seen count 3.
    CFamiliarClientRequestsPool pool(16);
    pool.SetMaxIdenticalClientMessageNumbers(1);
    // (7, 6) is a new pair and passes although client 7 was just refused, as no client maximum is
    // set. Seen once, it isn't listed either, which leaves one row.
    RunPoolRequests(pool, {{7, 5, true}, {7, 5, true}, {7, 5, false}, {7, 6, true}});
    const auto tables = HtmlTables::ParseTables(PoolReport(pool));
    ASSERT_EQ(tables.count("Replayed Client Requests"), 1u);
    const auto& rows = tables.at("Replayed Client Requests");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"7", "5", "3", "Attack"}));
    EXPECT_EQ(rows[0].colour, "#ffffdd");
  }
  {
    // Client maximum 14: listed from its 15th request on, which is still
    // accepted; the 16th is refused.
    CFamiliarClientRequestsPool pool(64);
    pool.SetMaxIdenticalClients(14);
    std::vector<SPoolRequest> requests;
    for (int i = 0; i < 14; ++i) requests.push_back({3, i, true});
    RunPoolRequests(pool, requests);
    EXPECT_NE(PoolReport(pool).find("<br>No client attacks found.<br>"), std::string::npos);
    RunPoolRequests(pool, {{3, 100, true}});
    auto tables = HtmlTables::ParseTables(PoolReport(pool));
    ASSERT_EQ(tables.at("Client Requests Attack").size(), 1u);
    EXPECT_EQ(tables.at("Client Requests Attack")[0].cells, (std::vector<std::string>{"3", "15", "Attack"}));
    // The count before this request is 15, above 14; client 4 has a count of its own and passes.
    RunPoolRequests(pool, {{3, 101, false}, {4, 101, true}});
  }
  {
    // Size 2, three clients in a row: the first has dropped out and starts
    // again at 1.
    CFamiliarClientRequestsPool pool(2);
    RunPoolRequests(pool, {{1, 1, true}, {2, 1, true}, {3, 1, true}});
    EXPECT_EQ(pool.GetClientSeenCount(1), 0);
    RunPoolRequests(pool, {{1, 2, true}});
    EXPECT_EQ(pool.GetClientSeenCount(1), 1);
  }
}

TEST(FamiliarRequestsPool, DisabledSizesAllowEverythingAndLargeSizesAreCut) {
  for (const int32_t size : {0, -1, -100000}) {
    CFamiliarClientRequestsPool pool(size);
    pool.SetMaxIdenticalClientMessageNumbers(1);
    pool.SetMaxIdenticalClients(1);
    // With the pool on, a maximum of 1 would refuse the third of these.
    RunPoolRequests(pool, {{1, 1, true}, {1, 1, true}, {1, 1, true}, {1, 1, true}});
    EXPECT_TRUE(pool.IsDisabled()) << size;
    EXPECT_EQ(PoolReport(pool), "<br>Familiar client requests pool feature is disabled.<br>") << size;
  }
  CFamiliarClientRequestsPool large(CFamiliarClientRequestsPool::kLargestSize + 1);
  EXPECT_EQ(large.GetSize(), CFamiliarClientRequestsPool::kLargestSize);
}

TEST(FamiliarRequestsPool, ResetEmptiesBothRings) {
  CFamiliarClientRequestsPool pool(8);
  pool.SetMaxIdenticalClientMessageNumbers(1);
  std::vector<SPoolRequest> requests;
  // The first two pass and the other 18 are refused but still counted, so both tables would have a
  // row if Reset left the entries behind.
  for (int i = 0; i < 20; ++i) requests.push_back({9, 1, i < 2});
  RunPoolRequests(pool, requests);
  pool.Reset();
  EXPECT_EQ(PoolReport(pool), "<br>No replayed requests found.<br><br>No client attacks found.<br>");
  // Refusing the third again shows that the count restarts while the maximum survives the reset.
  RunPoolRequests(pool, {{9, 1, true}, {9, 1, true}, {9, 1, false}});
}

TEST(RecentItemsStorage, AFoundEntryTradesSlotsWithTheNewestAndBothAreStillFound) {
  TRecentItemsStaticStorage<SClientEntry> ring(4);
  for (int32_t id = 1; id <= 3; ++id) ring.InsertNew({id, 1});
  const int32_t found = ring.Find({1, 0});
  ASSERT_EQ(found, 0);
  // Ids 1, 2 and 3 sit in slots 0, 1 and 2, so this swaps 1 with 3 and leaves 2 alone; slot 3 is
  // still free, hence the newest is slot 2.
  ring.Exchange(found, ring.GetLastItemIndex());
  EXPECT_EQ(ring.GetItem(ring.GetLastItemIndex()).clientId, 1);
  EXPECT_EQ(ring.Find({1, 0}), 2);
  EXPECT_EQ(ring.Find({3, 0}), 0);
  EXPECT_EQ(ring.Find({2, 0}), 1);
  EXPECT_EQ(ring.Find({4, 0}), -1);
}

// The ring as a plain scan from the newest slot to the oldest: the indexed
// ring must answer the same slots and keep the same items in every slot.
class CScannedRing {
public:
  explicit CScannedRing(int32_t capacity) : m_items(static_cast<size_t>(capacity)) {}
  int32_t Find(int32_t id) const {
    const int32_t capacity = static_cast<int32_t>(m_items.size());
    int32_t slot = m_next;
    // Stopping after m_used slots keeps an unused slot, whose clientId is 0 by default, from
    // passing for id 0.
    for (int32_t n = 0; n < m_used; ++n) {
      // Adding the capacity first keeps the remainder from going negative: with capacity 5 and
      // slot 0 it gives 4.
      slot = (slot + capacity - 1) % capacity;
      if (m_items[static_cast<size_t>(slot)].clientId == id) return slot;
    }
    return -1;
  }
  void Log(int32_t id) {
    const int32_t capacity = static_cast<int32_t>(m_items.size());
    const int32_t slot = Find(id);
    if (slot < 0) {
      m_items[static_cast<size_t>(m_next)] = {id, 1};
      m_used = std::min(m_used + 1, capacity);
      m_next = (m_next + 1) % capacity;
      return;
    }
    const int32_t last = (m_next + capacity - 1) % capacity;
    std::swap(m_items[static_cast<size_t>(slot)], m_items[static_cast<size_t>(last)]);
    ++m_items[static_cast<size_t>(last)].seenCount;
  }
  std::vector<SClientEntry> m_items;
  int32_t m_next = 0;
  int32_t m_used = 0;
};

TEST(RecentItemsStorage, TheIndexAnswersWhatAScanFinds) {
  for (const int32_t capacity : {1, 2, 5, 33}) {
    // A fixed seed for each capacity makes a failing step come back on the next run.
    std::mt19937 random(static_cast<unsigned>(capacity));
    CScannedRing scanned(capacity);
    CFamiliarClientRequestsPool pool(capacity);
    for (int step = 0; step < 2000; ++step) {
      // Ids run from 0 to twice the capacity, 0 to 10 for a ring of 5, so there are more than fit
      // and both repeats and evictions occur.
      const int32_t id = static_cast<int32_t>(random() % static_cast<unsigned>(capacity * 2 + 1));
      scanned.Log(id);
      bool allowed = false;
      pool.LogClientRequest(id, 0, allowed);
      // The id was logged a moment ago and is held, so Find can't give -1 here.
      ASSERT_EQ(pool.GetClientSeenCount(id), scanned.m_items[static_cast<size_t>(scanned.Find(id))].seenCount)
          << "capacity " << capacity << " step " << step;
    }
    for (int32_t id = 0; id <= capacity * 2; ++id) {
      const int32_t slot = scanned.Find(id);
      EXPECT_EQ(pool.GetClientSeenCount(id), slot >= 0 ? scanned.m_items[static_cast<size_t>(slot)].seenCount : 0);
    }
  }
}

}  // namespace
