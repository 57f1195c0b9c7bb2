// The driver: which candidate is promoted, when the pair decides, and how
// candidates move.

#include "ocr/hangulrec/detail/detail.h"

#include "ocr/hangulrec/detail/detail_canvas.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace hangulrec_detail_test {
namespace {

using hangulrec::detail::DetailMatchWith;
using hangulrec::detail::InsertCandidate;
using hangulrec::detail::SExplain;

constexpr uint16_t kGa = 0xA1B0, kGya = 0xBCB0, kHa = 0xCFC7, kGwi = 0xCDB1, kKeo = 0xBFC4, kJa = 0xDAC0,
                   kNa = 0xAAB3, kGo = 0xEDB0, kHanja = 0xE9EC;

// Component records of the syllables a case names; every other record has
// no known layout.
class CRecords {
 public:
  CRecords() : bytes_(static_cast<size_t>(kHangulClasses) * 6, 0) {}
  CRecords& Set(uint16_t code, const std::vector<uint8_t>& record) {
    const int16_t seq = ChinaCodeToSeq(code);
    EXPECT_GE(seq, 0);
    std::copy(record.begin(), record.end(), bytes_.begin() + seq * 6);
    return *this;
  }
  const uint8_t* Data() const { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

OcrRecogResult Result(std::initializer_list<uint16_t> codes) {
  OcrRecogResult r{};
  for (uint16_t c : codes) {
    r.wCodes[r.wCount] = c;
    r.wSecond[r.wCount] = static_cast<uint16_t>(100 + r.wCount);
    r.wDistances[r.wCount] = static_cast<uint16_t>(500 + 10 * r.wCount);
    ++r.wCount;
  }
  return r;
}

std::vector<uint16_t> Codes(const OcrRecogResult& r) { return {r.wCodes, r.wCodes + r.wCount}; }

// 가 drawn: ㄱ left of a stem with one right tick (the analysis of layout
// 21 reads ㄱ, ㅏ).
void DrawGa(CCanvas* c) { c->Fill(3, 8, 20, 10).Fill(18, 8, 20, 34).Fill(30, 2, 32, 37).Fill(33, 18, 38, 20); }

class DetailDriverTest : public ::testing::Test {
 protected:
  DetailDriverTest() : canvas_(40, 40) { DrawGa(&canvas_); }
  void Run(OcrRecogResult* r) { DetailMatchWith(canvas_.Info(), records_.Data(), r, &explain_); }
  CCanvas canvas_;
  CRecords records_;
  SExplain explain_;
};

TEST_F(DetailDriverTest, AnAgreeingCandidateIsPromotedJustAheadOfTheBest) {
  records_.Set(kGa, {21, 40, 1}).Set(kGya, {21, 40, 0});
  OcrRecogResult r = Result({kGya, kGa, kGo});
  Run(&r);
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{kGa, kGya, kGo})) << explain_.text;
  EXPECT_EQ(r.wDistances[0], 496);
  EXPECT_EQ(r.wDistances[1], 500);
  EXPECT_EQ(r.wDistances[2], 520);
  EXPECT_EQ(r.wSecond[0], 100);  // second values stay where they are
  EXPECT_NE(explain_.text.find("layout 21: 40 1"), std::string::npos) << explain_.text;
  // Already first: nothing moves.
  OcrRecogResult again = Result({kGa, kGya});
  Run(&again);
  EXPECT_EQ(Codes(again), (std::vector<uint16_t>{kGa, kGya}));
  EXPECT_EQ(again.wDistances[0], 500);
}

TEST_F(DetailDriverTest, LatinAndHanjaResultsAreUntouched) {
  records_.Set(kGa, {21, 40, 1});
  for (uint16_t first : {uint16_t{'A'}, kHanja}) {
    OcrRecogResult r = Result({first, kGa});
    const OcrRecogResult before = r;
    Run(&r);
    EXPECT_EQ(Codes(r), Codes(before));
    EXPECT_EQ(r.wDistances[0], before.wDistances[0]);
  }
}

TEST_F(DetailDriverTest, TheBestCandidatesHieutSkipsTheAnalysis) {
  // 가 would agree, but with ㅎ first only the pair may change the order,
  // and ㅎ against ㄱ is no pair it decides.
  records_.Set(kHa, {21, 53, 1}).Set(kGa, {21, 40, 1});
  OcrRecogResult r = Result({kHa, kGa});
  Run(&r);
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{kHa, kGa}));
  EXPECT_EQ(explain_.text.find("layout"), std::string::npos) << explain_.text;
}

TEST_F(DetailDriverTest, KeptOrders) {
  struct SCase {
    const char* name;
    uint16_t best;
    std::vector<uint8_t> bestRecord;
    uint16_t second;
  };
  // The second candidate's record is what the image shows (ㄱ ㅏ).
  const SCase cases[] = {
      {"귀 keeps its place before 커", kGwi, {31, 40, 23, 2}, kKeo},
      {"ㅈ seen as ㄱ keeps its place", kJa, {21, 48, 1}, kGa},
  };
  for (const SCase& k : cases) {
    CRecords records;
    records.Set(k.best, k.bestRecord).Set(k.second, {21, 40, 1});
    OcrRecogResult r = Result({k.best, k.second});
    SExplain explain;
    DetailMatchWith(canvas_.Info(), records.Data(), &r, &explain);
    EXPECT_EQ(Codes(r), (std::vector<uint16_t>{k.best, k.second})) << k.name << "\n" << explain.text;
  }
  // The same candidates with another best are promoted.
  records_.Set(kNa, {21, 41, 1}).Set(kGa, {21, 40, 1}).Set(kGo, {31, 40, 23, 2});
  OcrRecogResult r = Result({kNa, kGa});
  Run(&r);
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{kGa, kNa}));
  r = Result({kGo, kGa});
  Run(&r);
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{kGa, kGo}));
}

TEST_F(DetailDriverTest, OnlyTwoCandidatesOfOneLayoutDifferingOnceAreCompared) {
  // Nothing agrees with this image in these layouts.
  struct SCase {
    std::vector<uint8_t> r1, r2;
    const char* reason;
  };
  const SCase cases[] = {
      {{22, 41, 20}, {21, 41, 2}, "layouts 22 and 21 differ"},
      {{21, 41, 2}, {21, 42, 3}, "2 components differ"},
  };
  for (const SCase& k : cases) {
    CRecords records;
    records.Set(kNa, k.r1).Set(kGo, k.r2);
    OcrRecogResult r = Result({kNa, kGo});
    SExplain explain;
    DetailMatchWith(canvas_.Info(), records.Data(), &r, &explain);
    EXPECT_EQ(Codes(r), (std::vector<uint16_t>{kNa, kGo}));
    EXPECT_NE(explain.text.find(k.reason), std::string::npos) << explain.text;
  }
}

TEST(DetailInsertTest, MovesOrInsertsACandidate) {
  OcrRecogResult r = Result({1, 2, 3, 4});
  InsertCandidate(&r, 3, 0);
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{3, 1, 2, 4}));
  EXPECT_EQ(r.wDistances[0], 496);
  EXPECT_EQ(r.wDistances[1], 500);
  EXPECT_EQ(r.wDistances[2], 510);
  EXPECT_EQ(r.wDistances[3], 530);
  InsertCandidate(&r, 1, 1);  // already at or above the place
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{3, 1, 2, 4}));
  InsertCandidate(&r, 9, 1);
  EXPECT_EQ(Codes(r), (std::vector<uint16_t>{3, 9, 1, 2, 4}));
  EXPECT_EQ(r.wDistances[1], 496);
  EXPECT_EQ(r.wSecond[1], 0);
  EXPECT_EQ(r.wSecond[2], 101);

  OcrRecogResult full = Result({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  InsertCandidate(&full, 11, 0);
  EXPECT_EQ(full.wCount, 10);
  EXPECT_EQ(Codes(full), (std::vector<uint16_t>{11, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A best distance below 4 stays at 0 rather than wrapping.
  OcrRecogResult close = Result({1, 2});
  close.wDistances[0] = 2;
  InsertCandidate(&close, 2, 0);
  EXPECT_EQ(close.wDistances[0], 0);
}

}  // namespace
}  // namespace hangulrec_detail_test
