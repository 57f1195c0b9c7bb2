// The detail matching driver: after the classifier has written its
// candidates, a result whose best candidate is a Hangul syllable is checked
// against the strokes of the image. The first candidate whose components
// agree with the image is promoted; when none agrees, the two best are
// compared on the one component in which they differ.

#include "ocr/hangulrec/detail/detail.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hangulrec::detail {
namespace {

// The low byte of a code is the KS X 1001 lead byte, so B1 CD is written 0xCDB1.
constexpr uint16_t kGwi = 0xCDB1;  // 귀 (KS X 1001 B1 CD)
constexpr uint16_t kKeo = 0xBFC4;  // 커 (KS X 1001 C4 BF)

// Folds both failures, a code without a sequence number and one past the Hangul classes, into -1,
// so a caller needs one sign test before it multiplies the result by 6 to index the records.
int32_t HangulSeq(uint16_t code) {
  const int16_t seq = ChinaCodeToSeq(code);
  return seq >= 0 && seq < kHangulClasses ? seq : -1;
}

void Say(SExplain* explain, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A null explain makes this a no-op, and the void result lets callers leave with "return Say(...)"
// on one line. A message longer than 511 characters is cut, not overflowed.
void Say(SExplain* explain, const char* format, ...) {
  if (explain == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  explain->text += line;
  explain->text += '\n';
}

// Writes t component codes separated by blanks, so the bytes 40 and 1 become "40 1".
std::string Codes(const uint8_t* p, int32_t t) {
  std::string s;
  char part[8];
  for (int32_t k = 0; k < t; ++k) {
    std::snprintf(part, sizeof part, k == 0 ? "%u" : " %u", static_cast<unsigned>(p[k]));
    s += part;
  }
  return s;
}

// The vertical stroke A of the comparison regions.
bool StemA(INFO* info, const _MYRECT& search, int32_t a, int32_t bV, _MYRECT* out, CStrokeList* list) {
  // Kind 3 walks the vertical strokes from the last back to the first and takes the first with at
  // least a rows inside search. Mode 1 keeps to the built strokes, however small a is.
  const _MYRECT whole = Rect(0, 0, info->W() - 1, info->H() - 1);
  return SearchStroke(info, whole, search, 3, nullptr, nullptr, a, bV, 2, out, list, 1) != 0;
}

// Kind 1 walks the horizontal strokes from the last back, so calling again with bottom set to
// B.top - 1 finds the next bar above B. When that leaves bottom above y, the search rejects the
// inverted rectangle and the result is false.
bool Bar(INFO* info, int32_t y, int32_t bottom, int32_t a, int32_t bH, _MYRECT* out, CStrokeList* list) {
  const _MYRECT whole = Rect(0, 0, info->W() - 1, info->H() - 1);
  return SearchStroke(info, whole, Rect(0, y, info->W() - 1, bottom), 1, nullptr, nullptr, a, bH, 2, out, list, 1) != 0;
}

// The region of the initial when a vertical vowel stands right of it.
bool InitialRegion(INFO* info, int32_t a, const uint8_t* r2, int32_t vowelAt, int32_t bV, _MYRECT* region,
                   CStrokeList* list) {
  // The initial is taken to end one column left of the vowel's stem. With H = 40 layout 21 asks
  // for a stem of 30 rows, and a stem found at column 30 gives columns 0 to 29.
  const int32_t W = info->W(), H = info->H();
  _MYRECT A, D;
  if (!StemA(info, Rect(0, 0, W - 1, H - 1), a, bV, &A, list)) return false;
  int32_t cut = A.left - 1;
  // A vowel code above 4 needs a second stem further left, at least two thirds as long (20 rows
  // for 30), and the region then ends before that one. Reading r2 alone is enough, because this
  // function is called only when the differing component is not the vowel, so r1 holds the same
  // code.
  if (r2[vowelAt] > 4) {
    if (!StemA(info, Rect(0, 0, A.left - 2, H - 1), a * 2 / 3, bV, &D, list)) return false;
    cut = D.left - 1;
  }
  *region = Rect(0, 0, cut, H - 1);
  return true;
}

bool WidestBarRegion(INFO* info, int32_t bH, _MYRECT* region, CStrokeList* list) {
  const int32_t W = info->W(), H = info->H();
  const _MYRECT whole = Rect(0, 0, W - 1, H - 1);
  // Looks for bars from the middle band upwards; for H = 40 the band is rows 12 to 28.
  _MYRECT s = Rect(0, H * 3 / 10, W - 1, H * 7 / 10), b, widest{};
  int32_t limit = 0, best = 0;
  while (SearchStroke(info, whole, s, 1, nullptr, nullptr, W / 2, bH, 2, &b, list, 1) != 0) {
    // The strict comparison keeps the lower of two equally wide bars. limit remembers the search
    // bottom at which the widest bar was found, so the region ends either at the band's end or
    // just above the next bar below.
    if (RectW(b) > best) best = RectW(b), widest = b, limit = s.bottom;
    // The found bar never reaches below s.bottom, so this shrinks the band by at least one row
    // each time. The loop ends at the latest when the band is inverted.
    s.bottom = static_cast<int16_t>(b.top - 1);
  }
  // The bar has to span the image but for two columns: 38 of 40. The region then starts up to five
  // rows above it, to take in what stands on the bar.
  if (best == 0 || best < W - 2) return false;
  *region = Rect(0, std::max(widest.top - 5, 0), W - 1, limit);
  return true;
}

// The region of the vertical vowel of layout 33, above the final.
bool VowelRegion33(INFO* info, const uint8_t* r1, int32_t bH, int32_t bV, _MYRECT* region, CStrokeList* list) {
  // Finds the stem of the vowel, then decides by the final's code where the final begins. A final
  // code not listed below leaves the cut at the stem's bottom row.
  const int32_t W = info->W(), H = info->H(), tH = info->tH;
  _MYRECT A, B, C, D, E;
  if (!StemA(info, Rect(0, 0, W - 1, H - 1), H * 3 / 8, bV, &A, list)) return false;
  int32_t cut = A.bottom;
  // The greatest thickness accepted for a single bar: 6 rows for tH = 3, 5 rows for tH = 2.
  const int32_t thick = std::max<int32_t>(tH, 3) + tH;
  // A stem that ends within the upper 40 percent is taken to stop before the final, so its bottom
  // is a good enough cut. A longer one may have run into the final, and the final's own bars must
  // be found.
  if (A.bottom * 10 > 4 * H) {
    // Both records share this code, since the function is called only when component 2 is the one
    // that differs.
    const int32_t f = r1[3];
    if (f == 40) {
      if (!Bar(info, H * 4 / 10, H - 1, W / 2, bH, &B, list) || RectH(B) > thick || 2 * RectW(B) < W) return false;
      cut = B.top - 1;
    } else if (f == 41) {
      // Here the bar is optional: without a fitting one the cut stays at the stem's bottom, and
      // the test against A.bottom lets the bar only shorten the region.
      if (Bar(info, H * 7 / 10, H - 1, W / 2, bH, &B, list) && RectH(B) <= thick && 2 * RectW(B) >= W &&
          B.top <= A.bottom)
        cut = B.top - 1;
    } else if (f == 44 || f == 45 || f == 47) {
      if (!Bar(info, H * 4 / 10, H - 1, W / 3, bH, &B, list)) return false;
      if (!Bar(info, H * 4 / 10, B.top - 1, W / 3, bH, &C, list)) return false;
      // B is the lower bar and C the upper one. They must line up within 5 columns at both ends,
      // and C must not start in the top third, where it would be unlikely to belong to the final.
      if (std::abs(B.left - C.left) > 5 || std::abs(B.right - C.right) > 5 || C.top * 3 < H) return false;
      if (f != 45) {
        cut = C.top - 1;
      } else {
        const _MYRECT whole = Rect(0, 0, W - 1, H - 1), s = Rect(0, H * 4 / 10, W - 1, H - 1);
        // Looks for a vertical stroke within 2 rows of either bar that rises above C. One that
        // enters from above the band is clipped to its first row, so the test on D.top turns it
        // away. With C.top = 26 and B.top = 34, D.top = 20 passes (6 < 8) and the cut is 19;
        // without such a stroke and with tH = 3 it is 22.
        if (SearchStroke(info, whole, s, 2, &B, &C, RectH(s) / 2, bV, 2, &D, list, 1) != 0 && D.top > H * 4 / 10 &&
            C.top - D.top < B.top - C.top)
          cut = D.top - 1;
        else
          cut = C.top - std::max<int32_t>(tH, 2) - 1;
      }
    } else if (f == 43) {
      // Three stacked bars are needed, each searched for above the last; the region ends above the
      // topmost, E.
      if (!Bar(info, H * 4 / 10, H - 1, W / 3, bH, &B, list) || !Bar(info, H * 4 / 10, B.top - 1, W / 3, bH, &C, list) ||
          !Bar(info, H * 4 / 10, C.top - 1, W / 3, bH, &E, list) || RectH(E) > thick)
        return false;
      cut = E.top - 1;
    }
  }
  *region = Rect(0, 0, W - 1, cut);
  return true;
}

void DetailMatchByDifComponent(INFO* info, OcrRecogResult* result, const uint8_t* records, SExplain* explain) {
  if (result->wCount < 2) return Say(explain, "pair: fewer than two candidates");
  const int32_t s1 = HangulSeq(result->wCodes[0]), s2 = HangulSeq(result->wCodes[1]);
  if (s1 < 0 || s2 < 0) return Say(explain, "pair: the second candidate is not a Hangul syllable");
  // A record is six bytes: the layout first, then one code for each component. The tens digit of
  // the layout is the number of components.
  const uint8_t* r1 = records + static_cast<size_t>(s1) * 6;
  const uint8_t* r2 = records + static_cast<size_t>(s2) * 6;
  // A known layout has at most five components, so the loop over j stays inside the six bytes.
  if (r1[0] != r2[0] || CacheSlot(r1[0]) < 0) return Say(explain, "pair: layouts %u and %u differ", r1[0], r2[0]);
  const int32_t t = r1[0] / 10;
  int32_t k = -1, differing = 0;
  // k ends as the last differing index, which is the only one once differing is known to be 1.
  // Records 21 40 1 and 21 40 0 give k = 2.
  for (int32_t j = 1; j <= t; ++j)
    if (r1[j] != r2[j]) ++differing, k = j;
  if (differing != 1) return Say(explain, "pair: %d components differ", differing);
  const int32_t W = info->W(), H = info->H();
  const int32_t bV = W >= 40 && info->tV > 3 ? 2 : 1, bH = H >= 40 && info->tH > 3 ? 2 : 1;
  const _MYRECT whole = Rect(0, 0, W - 1, H - 1);
  CStrokeList list;
  _MYRECT region = whole;
  bool ok = true;
  // Chooses the part of the image that holds component k. Where no case narrows it, as for layout
  // 22 or the vowel of layout 21, the whole image is compared. Layouts 41, 42 and 51 have no
  // region, and the order stays.
  switch (r1[0]) {
    case 21: ok = k == 2 || InitialRegion(info, H * 3 / 4, r2, 2, bV, &region, &list); break;
    case 22: break;
    case 31: ok = k == 3 || InitialRegion(info, H * 3 / 4, r2, 3, bV, &region, &list); break;
    case 32:
      // The initial's and final's regions overlap on purpose of tolerance: for H = 40 they are
      // rows 0 to 20 and 16 to 39.
      if (k == 1) region = Rect(0, 0, W - 1, H / 2);
      else if (k == 2) ok = WidestBarRegion(info, bH, &region, &list);
      else region = Rect(0, H * 4 / 10, W - 1, H - 1);
      break;
    case 33:
      if (k == 1) ok = InitialRegion(info, H * 3 / 8, r2, 2, bV, &region, &list);
      else if (k == 2) ok = VowelRegion33(info, r1, bH, bV, &region, &list);
      else region = Rect(0, H * 4 / 10, W - 1, H - 1);
      break;
    case 43: ok = k == 2 && WidestBarRegion(info, bH, &region, &list); break;
    default: ok = false;
  }
  if (!ok) return Say(explain, "pair: component %d (%u/%u): no region to compare", k, r1[k], r2[k]);
  const int32_t favours = CompareComponent(info, region, r1, r2, k);
  Say(explain, "pair: component %d (%u against %u) over (%d,%d)-(%d,%d): %s", k, r1[k], r2[k], region.left,
      region.top, region.right, region.bottom, favours ? "the second is favoured, swapped" : "order kept");
  // The codes differ, so the second candidate is found at index 1 and changes places with the
  // first.
  if (favours) InsertCandidate(result, result->wCodes[1], 0);
}

void ExplainStrokes(const INFO& info, SExplain* explain) {
  if (explain == nullptr) return;
  Say(explain, "image %dx%d, tH %d, tV %d, diagonal widths %d %d", info.W(), info.H(), info.tH, info.tV, info.t2,
      info.t3);
  for (int32_t y = 0; y < info.H(); ++y) {
    std::string row = "  ";
    for (int32_t x = 0; x < info.W(); ++x) row += info.Ink(x, y) ? '#' : '.';
    Say(explain, "%s", row.c_str());
  }
  static const char* const kFamilies[4] = {"horizontal", "vertical", "down-right", "up-right"};
  for (int32_t d = 0; d < 4; ++d) {
    std::string line = std::string(kFamilies[d]) + ":";
    for (const _STROKE& s : info.strokes[d]) {
      // Each stroke is formatted apart and joined to one line per family; Say cuts that line if it
      // grows too long.
      char part[64];
      std::snprintf(part, sizeof part, " #%u (%d,%d)-(%d,%d)", static_cast<unsigned>(s.number), s.left, s.top, s.right,
                    s.bottom);
      line += part;
    }
    if (info.strokes[d].empty()) line += " none";
    Say(explain, "%s", line.c_str());
  }
}

}  // namespace

// Gives the first of t neighbouring cells in the 30-byte cache of DetailMatchWith. Layout 33 gets
// 3 * 2 + 4 = 10, cells 10 to 12, and layout 51 gets 25, cells 25 to 29. The ranges do not
// overlap, so a new layout needs its own base and a larger cache.
int32_t CacheSlot(uint8_t layout) {
  static constexpr uint8_t kLayouts[] = {21, 22, 31, 32, 33, 41, 42, 43, 51};
  if (std::find(std::begin(kLayouts), std::end(kLayouts), layout) == std::end(kLayouts)) return -1;
  static constexpr int32_t kBase[6] = {0, 0, 0, 4, 13, 25};
  const int32_t t = layout / 10, u = layout % 10;
  return t * (u - 1) + kBase[t];
}

// A code already listed below pos moves up; one at or above pos stays; an unlisted one is
// inserted, and a full list of ten then loses its last entry.
void InsertCandidate(OcrRecogResult* result, uint16_t code, int32_t pos) {
  const int32_t count = std::min<int32_t>(result->wCount, 10);
  if (pos < 0 || pos >= 10) return;
  // The promoted candidate ranks just ahead of the one it passes; a
  // distance below 4 stays at 0 rather than wrapping.
  auto ahead = [](uint16_t d) { return static_cast<uint16_t>(d >= 4 ? d - 4 : 0); };
  for (int32_t i = 0; i < count; ++i) {
    if (result->wCodes[i] != code) continue;
    if (i <= pos) return;
    // Codes and distances shift down together, while wSecond stays with its position. Moving 3 to
    // the front of 1 2 3 4 with distances 500 510 520 530 gives 3 1 2 4 with 496 500 510 530.
    for (int32_t j = i; j > pos; --j) {
      result->wCodes[j] = result->wCodes[j - 1];
      result->wDistances[j] = result->wDistances[j - 1];
    }
    result->wCodes[pos] = code;
    if (pos == 0) result->wDistances[0] = ahead(result->wDistances[1]);
    return;
  }
  if (pos > count) pos = count;
  // With ten entries the shift starts at index 8, so the write to j + 1 stops at index 9. An empty
  // list gives -1 and no shift.
  const int32_t last = count - 1 == 9 ? 8 : count - 1;
  for (int32_t j = last; j >= pos; --j) {
    result->wCodes[j + 1] = result->wCodes[j];
    result->wSecond[j + 1] = result->wSecond[j];
    result->wDistances[j + 1] = result->wDistances[j];
  }
  const int32_t grown = count < 10 ? count + 1 : 10;
  result->wCount = static_cast<uint16_t>(grown);
  result->wCodes[pos] = code;
  result->wSecond[pos] = 0;
  // An entry placed last has none after it to take a distance from and gets 0.
  result->wDistances[pos] = pos + 1 < grown ? ahead(result->wDistances[pos + 1]) : 0;
}

void DetailMatchWith(const CharInfo* character, const uint8_t* records, OcrRecogResult* result, SExplain* explain) {
  // The upper bound matters as much as the zero: the loops below index the candidate arrays by
  // wCount.
  if (result->wCount == 0 || result->wCount > 10) return Say(explain, "no candidates");
  if (HangulSeq(result->wCodes[0]) < 0) return Say(explain, "the best candidate is not a Hangul syllable");
  if (records == nullptr || character == nullptr) return Say(explain, "no component records");
  INFO info;
  // Code that receives info can add to the same text; null keeps it silent.
  info.explain = explain != nullptr ? &explain->text : nullptr;
  if (!BuildInfo(character, &info)) return Say(explain, "the image cannot be described as strokes");
  ExplainStrokes(info, explain);
  uint8_t cache[30];
  // 0xFF in a layout's first cell means that it has not been analysed yet.
  std::memset(cache, 0xFF, sizeof cache);
  const uint8_t* r0 = nullptr;
  for (int32_t i = 0; i < result->wCount; ++i) {
    const uint16_t code = result->wCodes[i];
    const int32_t seq = HangulSeq(code);
    if (seq < 0) continue;
    const uint8_t* r = records + static_cast<size_t>(seq) * 6;
    const int32_t slot = CacheSlot(r[0]);
    if (slot < 0) continue;  // an unknown layout never indexes the cache
    const int32_t t = r[0] / 10;
    if (i == 0) {
      // ㅎ is read too unreliably by the strokes: only the pair decides.
      if (r[1] == 53) {
        Say(explain, "the best candidate's initial is ㅎ: no analysis");
        // This leaves the loop but not the function, so the pair comparison at the end still runs.
        break;
      }
      r0 = r;
    }
    // Candidates of one layout share a single analysis. If it leaves 0xFF in the first cell, the
    // next candidate of that layout tries again.
    if (cache[slot] == 0xFF) {
      AnalyzeCharComp(&info, r, cache + slot);
      Say(explain, "layout %u: %s", r[0], cache[slot] == 0xFF ? "not analysed" : Codes(cache + slot, t).c_str());
    }
    if (std::memcmp(r + 1, cache + slot, static_cast<size_t>(t)) != 0) continue;
    // Agreement of the best candidate ends the matter: neither later candidates nor the pair
    // comparison can change the order.
    if (i == 0) return Say(explain, "candidate 1 agrees: order kept");
    if (r[0] == r0[0]) {
      // Component j of a record is compared with cell slot + j - 1, since the cache holds no
      // layout byte. A best record 21 48 1 over an image read as 40 1 therefore keeps its place.
      const int32_t t0 = r0[0] / 10;
      for (int32_t j = 1; j <= t0; ++j)
        if (r0[j] == 48) {
          // The strokes of ㅈ are often read as ㄱ or ㅊ: the best stays.
          if (cache[slot + j - 1] == 40 || cache[slot + j - 1] == 49)
            return Say(explain, "candidate %d agrees, but the best has ㅈ where the image shows %u: order kept", i + 1,
                       cache[slot + j - 1]);
          break;
        }
    } else if (result->wCodes[0] == kGwi && code == kKeo) {
      return Say(explain, "candidate %d (커) agrees, but the best is 귀: order kept", i + 1);
    }
    Say(explain, "candidate %d agrees: promoted", i + 1);
    InsertCandidate(result, code, 0);
    return;
  }
  // Reached when no candidate agreed, or when the best one's initial stopped the analysis.
  DetailMatchByDifComponent(&info, result, records, explain);
}

}  // namespace hangulrec::detail

namespace hangulrec {

// With TVO_HANGULREC_EXPLAIN set and not empty, every character's
// decision is written to standard error (the host's --explain).
void DetailMatch(_MY_GLOBAL* global, OcrRecogResult* result) {
  const char* on = std::getenv("TVO_HANGULREC_EXPLAIN");
  if (on == nullptr || *on == '\0') return detail::DetailMatchWith(global->pInfo, global->pComponents, result, nullptr);
  detail::SExplain explain;
  auto list = [&](const char* label) {
    explain.text += label;
    char part[24];
    // The bound of 10 holds even for a count that DetailMatchWith refuses.
    for (int32_t i = 0; i < result->wCount && i < 10; ++i) {
      std::snprintf(part, sizeof part, " %04X:%u", result->wCodes[i], result->wDistances[i]);
      explain.text += part;
    }
    explain.text += '\n';
  };
  list("candidates:");
  detail::DetailMatchWith(global->pInfo, global->pComponents, result, &explain);
  list("after:");
  // The candidates before, the reasons and the candidates after are gathered first, then written
  // in one call.
  std::fputs(explain.text.c_str(), stderr);
}

}  // namespace hangulrec
