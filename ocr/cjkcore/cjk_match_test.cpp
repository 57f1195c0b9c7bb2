/*
 * Checks the matching steps on small hand-worked lists and on seeded random data, where a slow,
 * plain computation inside the test gives the expected answer. The distance tests build templates
 * as bytes, turn them into values through DequantiseTemplates and demand the same numbers from
 * TemplateDistance, from every summing path the processor can run, and from STemplates with and
 * without held values. The short list test does the same for lists filled while distances are
 * still being found. Fixed seeds make the random data repeat from run to run, so a failure comes
 * back.
 */
#include "ocr/cjkcore/cjk_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace cjkcore {
namespace {

// Both lists must have the same length and fit the result's arrays, since nothing is checked here.
// The rest of the result is zero. The second values start at 100, so they can't be mistaken for a
// code or a small distance when a test looks at whether they moved.
_RECOGRESULT ResultOf(std::vector<uint16_t> codes, std::vector<uint16_t> distances) {
  _RECOGRESULT r{};
  r.wCount = static_cast<uint16_t>(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    r.wCodes[i] = codes[i];
    r.wDistances[i] = distances[i];
    r.wSecond[i] = static_cast<uint16_t>(100 + i);
  }
  return r;
}

TEST(CjkMatchTest, InsertCandidateMovesOrInserts) {
  // One call of InsertCandidate with the list before and after it. In the first case code 3 moves
  // ahead of a first distance of 10 and gets 10 - 4 = 6; with a first distance of 2 the result is
  // held at 0 instead of wrapping round in 16 bits.
  struct SCase {
    const char* name;
    std::vector<uint16_t> codes, distances;
    uint16_t code;
    int16_t place;
    std::vector<uint16_t> wantCodes, wantDistances;
  };
  // Ten entries fill the list, so inserting code 99 must push out code 10 while the count stays at
  // ten.
  const std::vector<uint16_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<uint16_t> tenD = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  const SCase cases[] = {
      {"present later, to the front", {1, 2, 3}, {10, 20, 30}, 3, 0, {3, 1, 2}, {6, 10, 20}},
      {"present later, to place 1", {1, 2, 3}, {10, 20, 30}, 3, 1, {1, 3, 2}, {10, 20, 20}},
      {"present at the place", {1, 2, 3}, {10, 20, 30}, 2, 1, {1, 2, 3}, {10, 20, 30}},
      {"present before the place", {1, 2, 3}, {10, 20, 30}, 1, 2, {1, 2, 3}, {10, 20, 30}},
      {"absent, at the front", {1, 2}, {10, 20}, 9, 0, {9, 1, 2}, {6, 10, 20}},
      {"absent, at the end", {1, 2}, {10, 20}, 9, 2, {1, 2, 9}, {10, 20, 0}},
      {"absent into a full list", ten, tenD, 99, 0, {99, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {6, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"small distance stays at 0", {1, 2}, {2, 3}, 2, 0, {2, 1}, {0, 2}},
      {"place past the list", {1, 2}, {10, 20}, 9, 5, {1, 2}, {10, 20}},
      {"negative place", {1, 2}, {10, 20}, 9, -1, {1, 2}, {10, 20}},
  };
  for (const SCase& c : cases) {
    _RECOGRESULT r = ResultOf(c.codes, c.distances);
    InsertCandidate(&r, c.code, c.place);
    // Stops the test on a wrong count, because the entry by entry comparison below would then mean
    // little.
    ASSERT_EQ(r.wCount, c.wantCodes.size()) << c.name;
    for (size_t i = 0; i < c.wantCodes.size(); ++i) {
      EXPECT_EQ(r.wCodes[i], c.wantCodes[i]) << c.name << " " << i;
      EXPECT_EQ(r.wDistances[i], c.wantDistances[i]) << c.name << " " << i;
    }
  }
  // Moving a present code leaves the second values where they are.
  _RECOGRESULT r = ResultOf({1, 2, 3}, {10, 20, 30});
  InsertCandidate(&r, 3, 0);
  EXPECT_EQ(r.wSecond[0], 100);
  EXPECT_EQ(r.wSecond[2], 102);
}

TEST(CjkMatchTest, ShortListKeepsTiesInOrderAndDropsTheLast) {
  uint16_t entries[4], distances[4];
  int32_t count = 0;
  const std::pair<uint16_t, uint16_t> in[] = {{1, 50}, {2, 40}, {3, 50}, {4, 10}, {5, 60}, {6, 40}};
  // After four pairs the list is 4, 2, 1, 3 with distances 10, 40, 50, 50. Entry 5 at 60 lands
  // past the end and is refused; entry 6 at 40 goes behind entry 2, its equal, and pushes out
  // entry 3.
  for (auto [e, d] : in) InsertShortList(entries, distances, &count, 4, e, d);
  ASSERT_EQ(count, 4);
  const uint16_t wantEntries[] = {4, 2, 6, 1};
  const uint16_t wantDistances[] = {10, 40, 40, 50};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i], wantEntries[i]) << i;
    EXPECT_EQ(distances[i], wantDistances[i]) << i;
  }
}

TEST(CjkMatchTest, DistancesAndNearestVectors) {
  int16_t deq[256];
  // Byte 128 maps to 0, so a template of 128s is all zeros and the distance is the features' own
  // sum divided by 64.
  for (int i = 0; i < 256; ++i) deq[i] = static_cast<int16_t>((i - 128) * 100);
  std::vector<uint8_t> tmpl(64, 128);
  std::vector<int16_t> f(64, 0);
  EXPECT_EQ(TemplateDistance(f.data(), tmpl.data(), deq), 0);
  f[3] = 640;  // 640 >> 6
  EXPECT_EQ(TemplateDistance(f.data(), tmpl.data(), deq), 10);
  // The farthest possible template still fits the 16 bits.
  int16_t far[256];
  // Each feature then differs by 32767 + 32768 = 65535. The 64 of them sum to 4194240, which
  // shifted right by 6 is 65535 again, the largest value the return type holds.
  for (int i = 0; i < 256; ++i) far[i] = -32768;
  std::vector<int16_t> high(64, 32767);
  EXPECT_EQ(TemplateDistance(high.data(), tmpl.data(), far), 65535);

  // Abandoning partial sums finds what a full search finds, first on ties.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-300, 300);
  std::vector<int16_t> nodes(256 * 64);
  for (int16_t& v : nodes) v = static_cast<int16_t>(value(random));
  // Node 200 becomes a copy of node 17, so the two tie for any x and the lower index has to win.
  for (int k = 0; k < 64; ++k) nodes[200 * 64 + k] = nodes[17 * 64 + k];  // a tie
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<int16_t> x(64);
    for (int16_t& v : x) v = static_cast<int16_t>(value(random));
    // With x equal to node 17, both the nearest and the second nearest distance are 0, which tests
    // a search that stops early at its tightest limit.
    if (trial == 0) x.assign(nodes.begin() + 17 * 64, nodes.begin() + 18 * 64);
    int best = -1;
    uint32_t bestSum = UINT32_MAX;
    for (int n = 0; n < 256; ++n) {
      uint32_t sum = 0;
      for (int k = 0; k < 64; ++k) sum += static_cast<uint32_t>(std::abs(x[k] - nodes[n * 64 + k]));
      // The strict comparison keeps the first of equal nodes, the rule NearestVector is held to.
      if (sum < bestSum) bestSum = sum, best = n;
    }
    uint32_t got = 0, second = 0, secondSum = UINT32_MAX;
    for (int n = 0; n < 256; ++n) {
      uint32_t sum = 0;
      for (int k = 0; k < 64; ++k) sum += static_cast<uint32_t>(std::abs(x[k] - nodes[n * 64 + k]));
      // Leaves out the winner by index and not by distance, so a node that ties with it still
      // counts as the second nearest.
      if (n != best && sum < secondSum) secondSum = sum;
    }
    EXPECT_EQ(NearestVector(nodes.data(), 256, 64, x.data(), &got, &second), best);
    EXPECT_EQ(got, bestSum);
    EXPECT_EQ(second, secondSum);
  }
}

// Every summing path against the byte-by-byte reference: seeded random
// features and tables over small and full ranges, and the extremes.
TEST(CjkMatchTest, DequantisedDistancesEqualTheReference) {
  constexpr int32_t kCount = 300;
  std::mt19937 random(20261228);
  const EDistancePath paths[] = {EDistancePath::kPortable, EDistancePath::kSse2, EDistancePath::kAvx2};
  for (int round = 0; round < 6; ++round) {
    // Even rounds use the whole 16-bit range, where a difference can reach 65535 and would
    // overflow signed 16-bit arithmetic. Odd rounds stay within 600 either way, nearer to sums
    // that are told apart by small amounts.
    const int32_t span = round % 2 == 0 ? 32767 : 600;
    std::uniform_int_distribution<int> value(-span - (span == 32767 ? 1 : 0), span);
    std::vector<int16_t> deq(256);
    for (int16_t& v : deq) v = static_cast<int16_t>(value(random));
    // Fixes both ends of the table, so that template 0, all zero bytes, is as far as possible from
    // round 4's features of 32767.
    if (round == 4) deq[0] = -32768, deq[255] = 32767;
    std::vector<uint8_t> bytes(static_cast<size_t>(kCount) * 64);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() & 0xFF);
    // The farthest templates: every byte at one end of the table.
    for (int k = 0; k < 64; ++k) bytes[k] = 0, bytes[64 + k] = 255, bytes[128 + k] = static_cast<uint8_t>(k % 2 ? 0 : 255);
    std::vector<int16_t> f(64);
    for (int16_t& v : f) v = static_cast<int16_t>(value(random));
    if (round == 4) std::fill(f.begin(), f.end(), static_cast<int16_t>(32767));
    if (round == 5) std::fill(f.begin(), f.end(), static_cast<int16_t>(-32768));

    const std::vector<int16_t> values = DequantiseTemplates(bytes.data(), kCount, deq.data());
    // The comparisons below read 64 values for each template, so a short or empty result has to
    // end the test here.
    ASSERT_EQ(values.size(), bytes.size());
    std::vector<uint16_t> listed(kCount), want(kCount);
    // 7919 and 300 share no factor, so each template is listed exactly once, in a scattered order:
    // 0, 119, 238, 57 and so on. A path that ignored the list and read templates in sequence would
    // fail.
    for (int32_t i = 0; i < kCount; ++i) listed[i] = static_cast<uint16_t>((i * 7919) % kCount);  // out of order
    for (int32_t i = 0; i < kCount; ++i) want[i] = TemplateDistance(f.data(), bytes.data() + listed[i] * 64, deq.data());
    if (round == 4) {
      EXPECT_EQ(TemplateDistance(f.data(), bytes.data(), deq.data()), 65535);
    }
    for (EDistancePath path : paths) {
      // A path the processor can't run is passed over, so which paths are covered depends on the
      // machine.
      if (!DistancePathRuns(path)) continue;
      SCOPED_TRACE("round " + std::to_string(round) + ", path " + std::to_string(static_cast<int>(path)));
      // The filler is not zero, so an entry left unwritten does not pass for a distance of 0.
      std::vector<uint16_t> got(kCount, 0xABCD);
      ValueDistancesBy(path, f.data(), values.data(), listed.data(), listed.size(), got.data());
      EXPECT_EQ(got, want);
      for (int32_t t = 0; t < kCount; t += 37) {
        uint32_t sum = 0;
        // Summed in int and left unshifted, since L1Distance64By returns the full sum, up to 64 x
        // 65535, without the division by 64.
        for (int k = 0; k < 64; ++k) sum += static_cast<uint32_t>(std::abs(f[k] - values[t * 64 + k]));
        EXPECT_EQ(L1Distance64By(path, f.data(), values.data() + t * 64), sum) << t;
      }
    }
    // The recognizers' entry: the same with the values held or not.
    for (const STemplates& set : {STemplates{bytes.data(), deq.data(), values.data()}, STemplates{bytes.data(), deq.data(), nullptr}}) {
      std::vector<uint16_t> got(kCount);
      set.Distances(f.data(), listed.data(), listed.size(), got.data());
      EXPECT_EQ(got, want);
      EXPECT_EQ(set.Distance(f.data(), listed[5]), want[5]);
    }
  }
  EXPECT_TRUE(DistancePathRuns(BestDistancePath()));
  // A null source with a count of 3 must give an empty vector and not be read.
  EXPECT_TRUE(DequantiseTemplates(nullptr, 3, nullptr).empty());
}

// The short list made as the distances are found, with penalties, ties and
// templates given up half way, holds what the full distances put in it; a
// given-up template's bound lies between the list's last and its distance,
// so shorter lists made again from the bounds come out the same.
TEST(CjkMatchTest, ShortListAsFoundEqualsTheFullSearch) {
  constexpr int32_t kCount = 400;
  std::mt19937 random(83);
  std::uniform_int_distribution<int> value(-2000, 2000);
  std::vector<int16_t> deq(256);
  // Maps bytes to -2048 to 2032 in steps of 16. The near templates, bytes 96 to 159, come out at
  // -512 to 496, close to features within 250 of zero; the far ones start at 832.
  for (int i = 0; i < 256; ++i) deq[i] = static_cast<int16_t>((i - 128) * 16);
  // Only template 7 uses this byte. Its distance is at least 32767 - 250 = 32517, and the penalty
  // of 65000 takes it past 65535, so the cap is exercised.
  deq[255] = 32767;
  std::vector<uint8_t> bytes(static_cast<size_t>(kCount) * 64);
  for (size_t i = 0; i < bytes.size(); ++i)  // near templates and, every other one, far ones
    bytes[i] = static_cast<uint8_t>((i / 64) % 2 == 0 ? 96 + random() % 64 : 180 + random() % 70);
  for (int t = 0; t < kCount; t += 9)  // equal templates: equal distances
    std::copy(bytes.begin() + 64 * 5, bytes.begin() + 64 * 6, bytes.begin() + 64 * t);
  for (int k = 0; k < 64; ++k) bytes[64 * 7 + k] = 255;  // far past the rest, and capped with a penalty
  const std::vector<int16_t> values = DequantiseTemplates(bytes.data(), kCount, deq.data());
  std::vector<int16_t> f(64);
  for (int16_t& v : f) v = static_cast<int16_t>(value(random) / 8);
  std::vector<uint16_t> listed(kCount);
  // 7 and 400 share no factor, so this too lists each template once, out of order.
  for (int32_t i = 0; i < kCount; ++i) listed[i] = static_cast<uint16_t>((i * 7) % kCount);
  // The last two ranges overlap from 200 to 249. The first match counts, so template 220 gets 40,
  // not 7 and not 47.
  const SPenalty penalties[] = {{0, 10, 65000}, {100, 250, 40}, {200, 300, 7}};
  const auto penaltyOf = [&](uint32_t t) -> uint32_t {
    for (const SPenalty& p : penalties)
      if (t >= p.from && t < p.to) return p.add;
    return 0;
  };
  std::vector<uint16_t> exact(kCount);
  // The full distances with penalty and cap, the answer that lists built with early stopping must
  // agree with. The sum is taken in 32 bits before the cap, so it can't wrap.
  for (int32_t i = 0; i < kCount; ++i)
    exact[i] = static_cast<uint16_t>(std::min<uint32_t>(
        TemplateDistance(f.data(), bytes.data() + listed[i] * 64, deq.data()) + penaltyOf(listed[i]), 0xFFFF));
  // Builds the expected list from complete distances by plain insertion in listing order, which
  // also settles the order of ties.
  const auto listFrom = [&](const std::vector<uint16_t>& d, int32_t capacity) {
    std::vector<uint16_t> e(16), dist(16);
    int32_t n = 0;
    for (int32_t i = 0; i < kCount; ++i) InsertShortList(e.data(), dist.data(), &n, capacity, listed[i], d[i]);
    e.resize(n), dist.resize(n);
    return std::make_pair(e, dist);
  };
  // Covers a list that can hold nothing, one whose last entry is also its best, and one of 15 that
  // takes time to fill before templates can be given up.
  for (const int32_t capacity : {0, 1, 15}) {
    const auto want = listFrom(exact, capacity);
    std::vector<STemplates> sets;
    for (EDistancePath path : {EDistancePath::kPortable, EDistancePath::kSse2, EDistancePath::kAvx2}) {
      if (!DistancePathRuns(path)) continue;
      SCOPED_TRACE("capacity " + std::to_string(capacity) + ", path " + std::to_string(static_cast<int>(path)));
      std::vector<uint16_t> e(16), dist(16), out(kCount);
      int32_t n = 0;
      ShortListBy(path, f.data(), values.data(), listed.data(), listed.size(), penalties, 3, out.data(),
                  {e.data(), dist.data(), &n, capacity});
      e.resize(n), dist.resize(n);
      EXPECT_EQ(e, want.first);
      EXPECT_EQ(dist, want.second);
      int32_t givenUp = 0;
      for (int32_t i = 0; i < kCount; ++i) {
        // A given-up template may report less than its distance but not more, otherwise a shorter
        // list made from these values could lose an entry that belongs in it.
        EXPECT_LE(out[i], exact[i]) << i;
        givenUp += out[i] < exact[i] ? 1 : 0;
      }
      // The other paths are not required to stop early. Here more than 100 of the 400 templates
      // must be given up, so the test can't pass without using the shortcut.
      if (path == EDistancePath::kAvx2 && capacity > 0) {
        EXPECT_GT(givenUp, kCount / 4);  // the case the early stop is for
      }
      // Rebuilds lists of 1, 8 and 15 entries from the bounds when the capacity is 15, and of 1
      // when it is 1.
      for (int32_t shorter = 1; shorter <= capacity; shorter += 7) EXPECT_EQ(listFrom(out, shorter), listFrom(exact, shorter));
    }
    // Runs the public entry with and without held values. Only the lists are compared, not the
    // distances written beside them.
    for (const STemplates& set : {STemplates{bytes.data(), deq.data(), values.data()}, STemplates{bytes.data(), deq.data(), nullptr}}) {
      std::vector<uint16_t> e(16), dist(16), out(kCount);
      int32_t n = 0;
      set.DistancesIntoShortList(f.data(), listed.data(), listed.size(), penalties, 3, out.data(),
                                 {e.data(), dist.data(), &n, capacity});
      e.resize(n), dist.resize(n);
      EXPECT_EQ(std::make_pair(e, dist), want);
    }
  }
}

}  // namespace
}  // namespace cjkcore
