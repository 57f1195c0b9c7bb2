// Touching characters in one wide block: the block's column profile gives
// cut columns, the best path over the pieces between them chooses the
// characters, and the line's blocks and record table are rebuilt with the
// pieces as blocks of their own.

#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <new>
#include <vector>

namespace kanjirec {

namespace {

using pixeltools::_MYRECT;

constexpr int32_t kUnread = 30000;  // the cost of a piece run the search did not recognize

// Where an old record goes in the table of nNew blocks, the wide block b
// having become count pieces; -1 when it has no place (it spanned b and
// other blocks, or its pieces together pass 6 blocks).
int32_t Moved(int32_t r, int32_t n, int32_t nNew, int32_t b, int32_t count) {
  const int32_t s = r % n, len = r / n + 1, e = s + len - 1;
  if (e < b) return (len - 1) * nNew + s;
  if (s > b) return (len - 1) * nNew + s + count - 1;
  if (s == b && len == 1 && count <= 6) return (count - 1) * nNew + b;
  return -1;
}

// Replaces block b, path entry pos, by the piece records; false when memory
// runs out (nothing changed then).
bool Rebuild(ParamStruct* p, int32_t pos, int32_t b, const std::vector<RECT_RECOG_RESULT>& pieces) {
  const int32_t n = p->nBlock, count = static_cast<int32_t>(pieces.size()), nNew = n - 1 + count;
  std::vector<RECT_RECOG_RESULT> records;
  std::vector<int16_t> words;
  try {
    records.resize(static_cast<size_t>(6) * nNew);
    words.assign(static_cast<size_t>(8) * nNew, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (RECT_RECOG_RESULT& r : records) {
    r.result = _RECOGRESULT{};
    r.result.wDistances[0] = 0xFFFF;
    r.result.dwReject = 1;
    r.lCost = 2 * 0xFFFF - 2000;
  }
  uint16_t* states = reinterpret_cast<uint16_t*>(words.data());
  for (int32_t r = 0; r < 6 * n; ++r) {
    const int32_t to = Moved(r, n, nNew, b, count);
    if (to < 0 || to >= 6 * nNew) continue;
    records[to] = p->pRecog[r];
    states[to] = p->pState[r];
  }
  for (int32_t j = 0; j < count; ++j) {
    records[b + j] = pieces[j];
    states[b + j] = 3;
  }
  // The new path: the entry of the wide block becomes its pieces.
  int16_t* out = words.data() + 7 * nNew;
  int32_t length = 0;
  for (int32_t i = 0; i < p->nOut; ++i) {
    if (i == pos) {
      for (int32_t j = 0; j < count; ++j) out[length++] = static_cast<int16_t>(b + j);
      continue;
    }
    out[length++] = static_cast<int16_t>(Moved(p->pOut[i], n, nNew, b, count));
  }
  // The blocks' sizes, gaps and shapes, the pieces in place of block b.
  for (int32_t k = n - 1; k > b; --k) {
    p->pBlkSize[k + count - 1] = p->pBlkSize[k];
    p->pBlkGap[k + count - 1] = p->pBlkGap[k];
    p->pBlkShape[k + count - 1] = p->pBlkShape[k];
  }
  const int16_t gapAfter = p->pBlkGap[b];
  for (int32_t j = 0; j < count; ++j) {
    const _MYRECT& box = pieces[j].rect;
    p->pBlkSize[b + j] = {BoxWidth(box), BoxHeight(box)};
    p->pBlkGap[b + j] = j + 1 < count ? static_cast<int16_t>(pieces[j + 1].rect.left - box.right - 1) : gapAfter;
    const _MYRECT* before = b + j > 0 ? &records[b + j - 1].rect : nullptr;
    p->pBlkShape[b + j] = BlockShape(box, before);
  }
  if (b > 0) p->pBlkGap[b - 1] = static_cast<int16_t>(pieces[0].rect.left - records[b - 1].rect.right - 1);
  if (b + count < nNew) p->pBlkShape[b + count] = BlockShape(records[b + count].rect, &pieces.back().rect);
  // The old tables go (the driver's own stay with the driver until its line ends).
  p->ownRecords.swap(records);
  p->ownWords.swap(words);
  p->nBlock = static_cast<int16_t>(nNew);
  p->pRecog = p->ownRecords.data();
  p->pState = reinterpret_cast<uint16_t*>(p->ownWords.data());
  p->pPath = p->ownWords.data() + 6 * nNew;
  p->pOut = p->ownWords.data() + 7 * nNew;
  p->nOut = static_cast<int16_t>(length);
  return true;
}

}  // namespace

bool ComputePRF(const uint8_t* image, int16_t width, int16_t height, SProfile* out) {
  try {
    out->height.assign(static_cast<size_t>(std::max<int16_t>(width, 0)), 0);
    out->flat.assign(static_cast<size_t>(std::max<int16_t>(width, 0)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t x = 0; x < width; ++x) {
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < height; ++y)
      if (image[static_cast<size_t>(y) * width + x] != 0) {
        if (first < 0) first = y;
        last = y;
      }
    out->height[x] = static_cast<int16_t>(first < 0 ? 0 : last - first + 1);
  }
  for (int32_t x = 0; x < width; ++x) {
    const int32_t px = out->height[x];
    int32_t sum = 0;
    if (x > 0) sum += out->height[x - 1] - px;
    if (x + 1 < width) sum += out->height[x + 1] - px;
    out->flat[x] = static_cast<float>(sum) / static_cast<float>(px + 1);
  }
  return true;
}

int32_t SearchCutPoint(const SProfile& profile, int16_t width, uint16_t height, std::vector<int16_t>* cuts) {
  cuts->assign(1, 0);
  for (int32_t x = 1; x < width; ++x)
    if (10 * profile.flat[x] >= 7) cuts->push_back(static_cast<int16_t>(x));
  if (width > 1 && cuts->back() != width - 1) cuts->push_back(static_cast<int16_t>(width - 1));
  const int32_t near = height / 8;
  const auto p = [&](size_t k) { return profile.height[(*cuts)[k]]; };
  size_t k = 0;
  while (k + 1 < cuts->size() && cuts->size() > 2) {
    const int32_t apart = (*cuts)[k + 1] - (*cuts)[k];
    if (apart > near && apart >= 3) {
      ++k;
      continue;
    }
    if (k == 0) {
      cuts->erase(cuts->begin() + 1);
    } else if (k + 2 == cuts->size()) {
      cuts->erase(cuts->begin() + static_cast<ptrdiff_t>(k));
      --k;
    } else if (p(k) < p(k + 1) - 2) {
      cuts->erase(cuts->begin() + static_cast<ptrdiff_t>(k + 1));
    } else {
      cuts->erase(cuts->begin() + static_cast<ptrdiff_t>(k));
      --k;
    }
  }
  return static_cast<int32_t>(cuts->size());
}

void SplitConnectChar(ParamStruct* p) {
  const int32_t width = p->nKanjiWidth;
  if (width <= 0) return;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int32_t b = p->pOut[i];
    if (b >= p->nBlock) continue;
    const _MYRECT box = p->pRecog[b].rect;
    const int32_t w = BoxWidth(box), h = BoxHeight(box);
    if (!(w > 17 * width / 10 && 15 * h < 10 * w)) continue;
    std::vector<RECT_RECOG_RESULT> pieces;
    try {
      const std::vector<uint8_t> image = GetRectImg(p, box);
      SProfile profile;
      std::vector<int16_t> cuts;
      const int16_t rows = static_cast<int16_t>(box.top - box.bottom + 1);
      if (image.empty() || !ComputePRF(image.data(), static_cast<int16_t>(w), rows, &profile) ||
          SearchCutPoint(profile, static_cast<int16_t>(w), static_cast<uint16_t>(rows), &cuts) < 3)
        continue;
      std::vector<int16_t> inner;
      for (size_t c = 1; c + 1 < cuts.size(); ++c) inner.push_back(static_cast<int16_t>(box.left + cuts[c]));
      const int32_t m = static_cast<int32_t>(inner.size()) + 1;
      std::vector<RECT_RECOG_RESULT> table(static_cast<size_t>(6) * m);
      std::vector<int16_t> path(static_cast<size_t>(m));
      const int32_t chosen = SearchBestPath(p, box, image.data(), table.data(), inner.data(),
                                            static_cast<int16_t>(inner.size()), path.data());
      if (chosen < 2 || p->nBlock - 1 + chosen > kMaxBlocks) continue;
      for (int32_t k = chosen - 1; k >= 0; --k) {
        RECT_RECOG_RESULT piece = table[path[k]];
        if (piece.lCost == kUnread) RecogBlock(p, &piece, width, 0, 1);
        piece.rect.wRectExtra = box.wRectExtra;
        pieces.push_back(piece);
      }
    } catch (const std::bad_alloc&) {
      continue;  // nothing was changed yet
    }
    if (Rebuild(p, i, b, pieces)) i += static_cast<int32_t>(pieces.size()) - 1;
  }
}

}  // namespace kanjirec
