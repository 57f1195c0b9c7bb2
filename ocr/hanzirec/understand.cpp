// The last corrections of a line: characters re-labelled by their
// neighbours, size and position (Understand), and on traditional lines the
// check of each character against the usual predecessors of the next one
// (CheckByForePhrase). Neither changes the segmentation.

#include "ocr/hanzirec/classifier.h"
#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace hanzirec {

namespace {

using pixeltools::_MYRECT;

// A rule by the neighbours' codes alone: code becomes to when the previous
// code is one of before or the next one of after (with negate: when neither
// is). Codes as stored, lead byte low.
struct SWordRule {
  uint16_t code, to;
  uint16_t before[3], after[5];
  bool negate;
};

// The rules of Big5 lines by neighbouring words.
constexpr SWordRule kBig5WordRules[] = {
    {0xDDB0, 0xA1B6, {0xC5AA, 0xC9AE}, {0xB5B1}, false},                         // 問 → 間 after 空 時, before 接
    {0xA1B6, 0xDDB0, {}, {0x44C3}, false},                                       // 間 → 問 before 題
    {0x4AA4, 0x48A4, {}, {0xFBAD}, false},                                       // 入 → 人 before 員
    {0x41AD, 0x6EAD, {0xB1AA, 0xB8C0, 0xF8C2}, {0xCBA7, 0xBAAF, 0x78BE, 0xE0BF, 0x42B6}, true},  // 耍 → 要
};
// The same for GB lines.
constexpr SWordRule kGbWordRules[] = {
    {0xCACE, 0xE4BC, {0xD5BF, 0xB1CA}, {0xD3BD}, false},  // 问 → 间 after 空 时, before 接
    {0xE4BC, 0xCACE, {}, {0xE2CC}, false},                // 间 → 问 before 题
    {0xEBC8, 0xCBC8, {}, {0xB1D4}, false},                // 入 → 人 before 员
    {0xA6D5, 0xF2D7, {}, {0xECCC, 0xD5C8}, false},        // 咋 → 昨 before 天 日
};
static_assert(sizeof kBig5WordRules / sizeof kBig5WordRules[0] == 4, "four Big5 word rules");
static_assert(sizeof kGbWordRules / sizeof kGbWordRules[0] == 4, "four GB word rules");

// The codes of both sets that the shape rules name, GB and Big5 side by side.
struct SBothSets {
  uint16_t gb, big5;
  uint16_t Of(bool gb_) const { return gb_ ? gb : big5; }
};
constexpr SBothSets kGong{0xA4B9, 0x75A4};     // 工
constexpr SBothSets kComma2{0xAFA1, 0xA6A1};   // ’
constexpr SBothSets kDunHao{0xA2A1, 0x42A1};   // 、
constexpr SBothSets kYue{0xBBD4, 0xEAA4};      // 曰
constexpr SBothSets kRi{0xD5C8, 0xE9A4};       // 日
constexpr SBothSets kYi{0xBBD2, 0x40A4};       // 一
constexpr SBothSets kEr{0xFEB6, 0x47A4};       // 二
constexpr SBothSets kShi{0xAECA, 0x51A4};      // 十
constexpr uint16_t kBig5CornerOpen = 0x75A1, kBig5CornerClose = 0x76A1;

bool In(uint16_t c, std::initializer_list<uint16_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }
bool TwoByte(uint16_t c) { return c >= 0x100; }
bool Latin(uint16_t c) { return c < 0x100 && std::isalpha(c) != 0; }

struct SBox {
  int32_t top, bottom, w, h;
};
SBox BoxOfRecord(const RECT_RECOG_RESULT& r) {
  return {std::max(r.rect.top, r.rect.bottom), std::min(r.rect.top, r.rect.bottom), BoxWidth(r.rect),
          BoxHeight(r.rect)};
}

// Puts code first: a present code changes places with the first, an absent
// one is inserted; an empty result keeps its rejected distance.
void PutFirst(_RECOGRESULT& r, uint16_t code) {
  const bool empty = r.wCount == 0;
  InsertCand(&r, code, 0);
  if (empty) r.wDistances[0] = 0xFFFF;
}

class CUnderstand {
 public:
  explicit CUnderstand(ParamStruct* p) : p_(p), gb_(p->bGB != 0), vertical_(p->Vertical()) {}

  void Run() {
    for (int32_t i = 0; i < p_->nOut; ++i) {
      const uint16_t to = NewCode(i);
      if (to != 0) PutFirst(Rec(i).result, to);
    }
  }

 private:
  RECT_RECOG_RESULT& Rec(int32_t i) const { return p_->pRecog[p_->pOut[i]]; }
  uint16_t Code(int32_t i) const {
    if (i < 0 || i >= p_->nOut) return 0;
    const _RECOGRESULT& r = Rec(i).result;
    return r.wCount > 0 ? r.wCodes[0] : 0;
  }
  uint16_t Second(int32_t i) const { return Rec(i).result.wCount >= 2 ? Rec(i).result.wCodes[1] : 0; }
  // Elongated along the line.
  bool Along(const SBox& b) const { return vertical_ ? 10 * b.h >= 15 * b.w : 10 * b.w >= 15 * b.h; }
  // The reference of a mark: the previous record, else the next one. Whether
  // this top is nearer the reference's top than its middle; -1 without one.
  int32_t NearTop(int32_t i, uint16_t P, uint16_t N) const {
    int32_t ref = -1;
    if (P != 0) ref = i - 1;
    else if (N != 0) ref = i + 1;
    if (ref < 0) return -1;
    const SBox r = BoxOfRecord(Rec(ref)), b = BoxOfRecord(Rec(i));
    return std::abs(b.top - r.top) < std::abs(b.top - (r.top + r.bottom) / 2) ? 1 : 0;
  }

  uint16_t Big5Only(int32_t i, uint16_t c, uint16_t P, uint16_t N, bool* named) {
    *named = true;
    const SBox b = BoxOfRecord(Rec(i));
    const int32_t F = static_cast<int32_t>(p_->fCharSize);
    if (c == 'r') {
      bool open = TwoByte(N) && (TwoByte(P) || P == 0 || P == ':' || P == ',');
      if (!open && p_->nKanjiHeight > 0 && i + 1 < p_->nOut) {
        const SBox n = BoxOfRecord(Rec(i + 1));
        open = n.top < b.top && b.h <= n.h && b.bottom > n.bottom + 5 && (b.top >= n.top + 5 || !In(N, {'p', 'g', 'y', 'q'}));
      }
      if (!open) return 0;
      pending_ = i;
      return kBig5CornerOpen;
    }
    if (c == 'J') {
      const bool afterNext = i + 2 >= p_->nOut || TwoByte(Code(i + 2));
      bool close = ((TwoByte(P) || In(P, {'?', '!', ','})) && (TwoByte(N) || N == 0 || N == 0x60)) ||
                   (pending_ >= 0 && (TwoByte(N) || (In(N, {',', '.'}) && afterNext)));
      if (!close && p_->nKanjiHeight > 0 && i > 0) {
        const SBox q = BoxOfRecord(Rec(i - 1));
        close = q.bottom > b.bottom && (3 * b.h < 2 * F || (b.h <= q.h && q.bottom > b.bottom + 5));
      }
      if (!close) return 0;
      pending_ = -1;
      return kBig5CornerClose;
    }
    if (c == kBig5CornerOpen) {
      pending_ = i;
      return 0;
    }
    if (c == kBig5CornerClose) {
      pending_ = -1;
      return 0;
    }
    if (c == 0x77A1 || c == 0x78A1) return vertical_ ? 0 : kYi.big5;  // ﹁ ﹂
    if (c == 0xACA1) return NearTop(i, P, N) == 0 ? 0x7AA1 : 0;      // ′ → 』
    *named = false;
    return 0;
  }

  uint16_t NewCode(int32_t i) {
    const uint16_t c = Code(i), P = Code(i - 1), N = Code(i + 1);
    if (c == 0) return 0;
    if (!gb_) {
      bool named = false;
      const uint16_t to = Big5Only(i, c, P, N, &named);
      if (named) return to;
    }
    const SBox b = BoxOfRecord(Rec(i));
    const int32_t along = vertical_ ? b.h : b.w, across = vertical_ ? b.w : b.h;
    const int32_t F = static_cast<int32_t>(p_->fCharSize);
    const int32_t KH = p_->nKanjiHeight, KW = p_->nKanjiWidth;
    if (c == 0x27 || c == ',' || c == kComma2.Of(gb_) || (!gb_ && c == 0x41A1)) {
      const int32_t near = NearTop(i, P, N);
      return near < 0 ? 0 : near == 1 ? 0x27 : ',';
    }
    if (c == 'I') {
      const _RECOGRESULT& r = Rec(i).result;
      const bool gong = std::find(r.wCodes, r.wCodes + std::min<int32_t>(r.wCount, 10), kGong.Of(gb_)) !=
                        r.wCodes + std::min<int32_t>(r.wCount, 10);
      return 5 * along > 4 * across && gong ? kGong.Of(gb_) : 0;
    }
    if (gb_ && c == '^') return 2 * b.h < F ? 0xA3A1 : 0;
    if (gb_ && c == 'F') return !(P != 0 && P < 0x100) && !(N != 0 && N < 0x100) ? 0xC2CF : 0;
    if (c == kDunHao.Of(gb_)) return P == '.' || N == '.' ? '.' : 0;
    if (!gb_ && c == 'h') return 10 * b.h < 12 * b.w ? 0xB0AC : 0;
    if (!gb_ && c == 0x4BA4) return p_->nOrient == 0 && p_->nRotated == 0 && (Latin(P) || Latin(N)) ? 'A' : 0;
    for (const SWordRule& rule : gb_ ? kGbWordRules : kBig5WordRules) {
      if (rule.code != c) continue;
      const bool before = P != 0 && std::find(std::begin(rule.before), std::end(rule.before), P) != std::end(rule.before);
      const bool after = N != 0 && std::find(std::begin(rule.after), std::end(rule.after), N) != std::end(rule.after);
      return (rule.negate ? !before && !after : before || after) ? rule.to : 0;
    }
    if (gb_ && (c == 0xFBD9 || c == 0xDFE3)) return 0xCBC1;  // 冫 氵 → 了
    if (!gb_ && (c == 0x71A1 || c == 0x72A1)) return Second(i);
    if (c == kYue.Of(gb_)) return (vertical_ ? b.w > b.h : b.w < b.h) ? kRi.Of(gb_) : 0;
    if (c == kYi.Of(gb_)) {
      if (!Along(b)) return Second(i);
      return !vertical_ && 10 * b.w < 6 * KH && b.w <= 29 && P != 0 && P < 0x100 ? '-' : 0;
    }
    if (c == kEr.Of(gb_)) return !vertical_ && 2 * b.h < KH ? '=' : 0;
    if (c == '~') {
      if (!Along(b)) return Second(i);
      return along > 30 && (TwoByte(P) || TwoByte(N)) ? kYi.Of(gb_) : 0;
    }
    if (c == '+') return 5 * b.h > 4 * std::max(KW, KH) ? kShi.Of(gb_) : 0;
    if (gb_ && c == '"') return !Latin(P) && TwoByte(N) ? 0xB1A1 : 0;
    return 0;
  }

  ParamStruct* p_;
  bool gb_, vertical_;
  int32_t pending_ = -1;
};

// Whether a phrase row lists code (lead byte first, ended by a zero byte).
bool RowLists(const uint8_t* row, uint16_t code) {
  for (int32_t k = 0; k < 36 && row[2 * k] != 0; ++k)
    if ((row[2 * k] | row[2 * k + 1] << 8) == code) return true;
  return false;
}

}  // namespace

void Understand(ParamStruct* p) {
  if (p->nBlock <= 0) return;
  CUnderstand(p).Run();
}

void CheckByForePhrase(ParamStruct* p) {
  const bool gb = p->bGB != 0;
  const int32_t set = gb ? 2 : 1, last = gb ? 6767 : 5400;
  const auto index = [&](uint16_t c) {
    const int32_t k = ChinaCodeToSeq(c, set);
    return k >= 0 && k <= last ? k : -1;
  };
  const auto row = [&](uint16_t c, int32_t fore) -> const uint8_t* {
    const int32_t k = index(c);
    const uint8_t* base = k >= 0 ? GetForeBackWords(c, fore, set) : nullptr;
    return base != nullptr ? base + static_cast<size_t>(k) * 72 : nullptr;
  };
  const auto codeAt = [p](int32_t i) {
    const _RECOGRESULT& r = p->pRecog[p->pOut[i]].result;
    return r.wCount > 0 ? r.wCodes[0] : uint16_t{0};
  };
  uint16_t p2 = 0, p1 = 0;
  for (int32_t i = 0; i + 1 < p->nOut; ++i) {
    RECT_RECOG_RESULT& rec = p->pRecog[p->pOut[i]];
    _RECOGRESULT& r = rec.result;
    const uint16_t c = codeAt(i), n = codeAt(i + 1);
    uint16_t chosen = 0;
    const uint8_t* p1Back = row(p1, 0);
    bool confirmed = p1Back != nullptr && RowLists(p1Back, c);
    if (confirmed) {
      const uint8_t* p2Back = row(p2, 0);
      confirmed = index(p2) < 0 || p2Back == nullptr || !RowLists(p2Back, p1);
    }
    if (!confirmed && index(n) >= 0) {
      const uint8_t* fore = row(n, 1);
      if (fore != nullptr && !RowLists(fore, c)) {
        const int32_t w = BoxWidth(rec.rect), h = BoxHeight(rec.rect);
        const bool along = p->Vertical() ? 10 * h >= 15 * w : 10 * w >= 15 * h;
        const uint16_t yi = gb ? 0xBBD2 : 0x40A4;
        for (int32_t k = 1; k < std::min<int32_t>(r.wCount, 10); ++k) {
          if (r.wDistances[0] < 9 * r.wDistances[k] / 10) break;
          const uint16_t cand = r.wCodes[k];
          if (cand == yi && !along) continue;
          if (RowLists(fore, cand)) {
            chosen = cand;
            break;
          }
        }
      }
    }
    if (chosen != 0) PutFirst(r, chosen);
    p2 = p1;
    p1 = chosen != 0 ? chosen : c;
  }
}

}  // namespace hanzirec
