#pragma once

// Test support: a Japanese line state over given boxes, with a chosen first
// path, readings scripted by box and the path checker, for the rule tests
// and the rules' fuzz target.

#include "ocr/cjkcore/cjk_path_check.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kanjirec {

using pixeltools::_BNODE;
using pixeltools::_MYRECT;

struct SReading {
  uint16_t code;
  uint16_t distance;
};

// A line state over boxes with a chosen first path and scripted readings.
class CRuleState {
 public:
  CRuleState(const std::vector<_MYRECT>& boxes, int32_t orientation, int32_t rotated = 0) {
    int32_t width = 8, height = 8;
    for (const _MYRECT& b : boxes) width = std::max<int32_t>(width, b.right + 4), height = std::max<int32_t>(height, b.top + 4);
    header_[0] = 40;
    for (int i = 0; i < 4; ++i) header_[4 + i] = static_cast<uint8_t>(width >> (8 * i)), header_[8 + i] = static_cast<uint8_t>(height >> (8 * i));
    header_[12] = 1;
    header_[14] = 1;
    bits_.assign(static_cast<size_t>(cjkcore::RowBytes(width)) * height, 0xFF);
    list_.Constructor(400, 100);
    _MYRECT all{0, static_cast<int16_t>(height - 1), static_cast<int16_t>(width - 1), 0, 0};
    _BNODE* group = list_.RequestGroup(nullptr, nullptr, all);
    line_ = list_.RequestLine(group, nullptr, nullptr, all);
    _BNODE* prev = nullptr;
    for (const _MYRECT& b : boxes) prev = list_.RequestCharacter(line_, prev, nullptr, b);
    p_ = std::make_unique<ParamStruct>();
    p_->pLine = line_;
    p_->pBlist = &list_;
    p_->image = _BITMAPPTR{header_, palette_, bits_.data()};
    p_->nOrient = orientation;
    p_->nRotated = rotated;
    p_->bVertical = rotated == 0 && (orientation == 1 || orientation == 3) ? 1 : 0;
    p_->nBlock = kanjirec::GetLineInfo(p_.get());
    const int32_t n = p_->nBlock;
    records_.assign(static_cast<size_t>(6) * n, RECT_RECOG_RESULT{});
    words_.assign(static_cast<size_t>(8) * n, 0);
    for (RECT_RECOG_RESULT& r : records_) r.result.wDistances[0] = 0xFFFF, r.lCost = 2 * 0xFFFF - 2000;
    for (int32_t i = 0; i < n; ++i) records_[i].rect = boxes[i];
    p_->pRecog = records_.data();
    p_->pState = reinterpret_cast<uint16_t*>(words_.data());
    p_->pPath = words_.data() + 6 * n;
    p_->pOut = words_.data() + 7 * n;
    p_->fCharSize = 30;
    p_->classify = [this](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint16_t* codes) {
      std::memset(&r, 0, sizeof r);
      SReading read = fallback_;
      if (auto it = readings_.find({box.left, box.right}); it != readings_.end()) read = it->second;
      r.wCount = 2;
      r.wCodes[0] = read.code;
      r.wDistances[0] = read.distance;
      r.wCodes[1] = 'x';
      r.wDistances[1] = 6000;
      if (codes != nullptr) {
        bool listed = false;
        for (const uint16_t* c = codes; *c != 0; ++c) listed = listed || *c == read.code;
        if (!listed) r.wCodes[0] = codes[0], r.wDistances[0] = 5000;
      }
      ++reads_;
      return true;
    };
  }
  ~CRuleState() { list_.Destructor(); }

  // Inks a box of the line image (rows bottom-up, as the boxes count them).
  void Ink(const _MYRECT& box) {
    const int32_t rowBytes = cjkcore::RowBytes(header_[4] | header_[5] << 8);
    for (int32_t y = box.bottom; y <= box.top; ++y)
      for (int32_t x = box.left; x <= box.right; ++x)
        bits_[static_cast<size_t>(y) * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  // Reads the box of blocks first to last as code.
  void Read(int32_t first, int32_t last, uint16_t code, uint16_t distance = 900) {
    readings_[{records_[first].rect.left, records_[last].rect.right}] = {code, distance};
  }
  void Otherwise(uint16_t code, uint16_t distance) { fallback_ = {code, distance}; }
  // The first path: runs of the given block counts, recognized and taken.
  // False when the lengths do not cover the blocks once.
  bool Path(const std::vector<int32_t>& lengths) {
    const int32_t n = p_->nBlock;
    int32_t block = 0;
    p_->nOut = 0;
    for (int32_t len : lengths) {
      if (len < 1 || len > 6 || block + len > n) return false;
      const int32_t record = (len - 1) * n + block;
      _MYRECT box = records_[block].rect;
      for (int32_t b = block + 1; b < block + len; ++b) {
        box.top = std::max(box.top, records_[b].rect.top);
        box.bottom = std::min(box.bottom, records_[b].rect.bottom);
      }
      box.right = records_[block + len - 1].rect.right;
      records_[record].rect = box;
      kanjirec::RecogBlock(p_.get(), &records_[record], 30, 0, 1);
      p_->pState[record] = 3;
      p_->pOut[p_->nOut++] = static_cast<int16_t>(record);
      block += len;
    }
    checker_.Snapshot(p_->pState, n);
    return block == n;
  }
  void Sizes(int16_t kanjiWidth, int16_t kanjiHeight) { p_->nKanjiWidth = kanjiWidth, p_->nKanjiHeight = kanjiHeight; }
  // Runs a step and checks the path after it.
  // Runs a step; what the path checker found wrong after it ("" sound).
  std::string Run(void (*step)(ParamStruct*)) {
    step(p_.get());
    return Check();
  }
  std::string Check() { return checker_.Check(p_->pOut, p_->nOut, p_->pRecog, p_->pState, p_->nBlock); }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < p_->nOut; ++i) out.push_back(p_->pRecog[p_->pOut[i]].result.wCodes[0]);
    return out;
  }
  std::vector<int32_t> Lengths() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < p_->nOut; ++i) out.push_back(p_->pOut[i] / p_->nBlock + 1);
    return out;
  }
  const RECT_RECOG_RESULT& At(int32_t pos) const { return p_->pRecog[p_->pOut[pos]]; }
  ParamStruct* operator->() { return p_.get(); }
  ParamStruct* get() { return p_.get(); }
  int reads_ = 0;

 private:
  pixeltools::_BLIST list_{};
  _BNODE* line_ = nullptr;
  uint8_t header_[40] = {};
  uint8_t palette_[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits_;
  std::unique_ptr<ParamStruct> p_;
  std::vector<RECT_RECOG_RESULT> records_;
  std::vector<int16_t> words_;
  std::map<std::pair<int16_t, int16_t>, SReading> readings_;
  SReading fallback_{J(0x8EA6), 900};
  cjkcore::CPathChecker checker_;
};

inline _MYRECT Box(int16_t left, int16_t bottom, int16_t w, int16_t h) {
  return _MYRECT{left, static_cast<int16_t>(bottom + h - 1), static_cast<int16_t>(left + w - 1), bottom, 0};
}
// Boxes of w x h from left, gap apart, bottom row 5.
inline std::vector<_MYRECT> Row(int32_t count, int16_t left, int16_t w, int16_t h, int16_t gap) {
  std::vector<_MYRECT> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(Box(static_cast<int16_t>(left + i * (w + gap)), 5, w, h));
  return out;
}

}  // namespace kanjirec
