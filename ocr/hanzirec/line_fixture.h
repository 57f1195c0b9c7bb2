/*
 * Builds a blank one-bit page and a block tree of one line over given boxes, and answers the
 * classifier from a table keyed by a box's left and right side, so a test decides what a block or
 * a joined run reads. A test scripts the readings first, then either sends the tree through the
 * whole driver, or builds a line state over a chosen segmentation, runs one rule on it and lets
 * the path checker judge the result. That state points into arrays held by the same object, so it
 * is valid only as long as the object lives.
 */
#pragma once

// Test support: a Chinese line over given boxes in a block tree, with
// readings scripted by box and the path checker, for the line and rule
// tests and the line fuzz target.

#include "ocr/cjkcore/cjk_path_check.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hanzirec {

// The first candidate the scripted classifier gives; a distance over 2000 also marks the result
// rejected.
struct SScripted {
  uint16_t code;
  uint16_t distance;
};

class CHanziLine {
 public:
  CHanziLine(const std::vector<pixeltools::_MYRECT>& boxes, int32_t orientation, bool gb, int32_t rotated = 0) {
    int32_t width = 8, height = 8;
    // Either side of a box may be the larger one, so both are compared, and four spare columns and
    // rows stay past the outermost box. A box ending at column 11 and row 14 gives a page of 15 x
    // 18.
    for (const auto& b : boxes)
      width = std::max<int32_t>(width, std::max(b.left, b.right) + 4),
      height = std::max<int32_t>(height, std::max(b.top, b.bottom) + 4);
    header_[0] = 40;
    for (int i = 0; i < 4; ++i)
      header_[4 + i] = static_cast<uint8_t>(width >> (8 * i)), header_[8 + i] = static_cast<uint8_t>(height >> (8 * i));
    header_[12] = 1;
    header_[14] = 1;
    // Set bits select palette entry 1, white: the page has no ink, and results come from the box
    // geometry and the script.
    bits_.assign(static_cast<size_t>(cjkcore::RowBytes(width)) * height, 0xFF);
    list_.Constructor(400, 100);
    const pixeltools::_MYRECT all{0, static_cast<int16_t>(height - 1), static_cast<int16_t>(width - 1), 0, 0};
    pixeltools::_BNODE* group = list_.RequestGroup(nullptr, nullptr, all);
    line_ = list_.RequestLine(group, nullptr, nullptr, all);
    pixeltools::_BNODE* prev = nullptr;
    for (const auto& b : boxes) prev = list_.RequestCharacter(line_, prev, nullptr, b);
    orientation_ = orientation;
    rotated_ = rotated;
    gb_ = gb;
    // The function captures this, so a copied object would still answer from the first one;
    // copying is therefore disabled. Box heights are not part of the key: two boxes over the same
    // columns get the same reading.
    classify = [this](const pixeltools::_MYRECT& box, CharInfo& info, _RECOGRESULT& r, const uint16_t*) {
      r = _RECOGRESULT{};
      SScripted read = fallback_;
      if (auto it = readings_.find({box.left, box.right}); it != readings_.end()) read = it->second;
      r.wCount = 2;
      r.wCodes[0] = read.code;
      r.wDistances[0] = read.distance;
      r.wCodes[1] = 'x';
      r.wDistances[1] = 6000;
      r.dwReject = read.distance > 2000 ? 1 : 0;
      lastInfo = info;
      ++reads;
      return true;
    };
  }
  ~CHanziLine() { list_.Destructor(); }
  CHanziLine(const CHanziLine&) = delete;
  CHanziLine& operator=(const CHanziLine&) = delete;

  void Read(int16_t left, int16_t right, uint16_t code, uint16_t distance = 900) {
    readings_[{left, right}] = {code, distance};
  }
  void Otherwise(uint16_t code, uint16_t distance) { fallback_ = {code, distance}; }
  _BITMAPPTR Image() { return _BITMAPPTR{header_, palette_, bits_.data()}; }
  pixeltools::_BNODE* Line() { return line_; }
  pixeltools::_BLIST* List() { return &list_; }
  // Reads the line through the driver.
  void ReadAll(bool failMergeScratch = false) {
    ReadLine(Image(), &list_, line_, orientation_, rotated_, 0x03D0, 1, 1, gb_ ? 1 : 0, 0, classify, failMergeScratch);
  }
  std::vector<pixeltools::_MYRECT> Boxes() const {
    std::vector<pixeltools::_MYRECT> out;
    for (pixeltools::_BNODE* c = line_->child; c != nullptr; c = c->next) out.push_back(c->rect);
    return out;
  }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> out;
    for (pixeltools::_BNODE* c = line_->child; c != nullptr; c = c->next) out.push_back(c->wCandNum > 0 ? c->wCandCode[0] : 0);
    return out;
  }

  // A line state for a rule over a chosen first path (runs of the given
  // block counts, recognized and taken); false when they do not cover the
  // blocks once.
  bool Path(const std::vector<int32_t>& lengths) {
    // GetLineInfo must run before the arrays are sized, because it counts the blocks. Unlike
    // ReadLine, this does not turn the boxes of a rotated line.
    p_ = std::make_unique<ParamStruct>();
    p_->pLine = line_;
    p_->pBlist = &list_;
    p_->image = Image();
    p_->nOrient = orientation_;
    p_->nRotated = rotated_;
    p_->bGB = gb_ ? 1 : 0;
    p_->wCharSet = 0x03D0;
    p_->classify = classify;
    p_->nBlock = GetLineInfo(p_.get());
    const int32_t n = p_->nBlock;
    records_.assign(static_cast<size_t>(6) * n, RECT_RECOG_RESULT{});
    states_.assign(static_cast<size_t>(6) * n, 0);
    path_.assign(n, 0);
    out_.assign(n, 0);
    for (RECT_RECOG_RESULT& r : records_) r.result.wDistances[0] = 0xFFFF, r.lCost = 0xFFFF;
    int32_t i = 0;
    for (pixeltools::_BNODE* c = line_->child; c != nullptr; c = c->next) records_[i++].rect = c->rect;
    p_->pRecog = records_.data();
    p_->pState = states_.data();
    p_->pPath = path_.data();
    p_->pOut = out_.data();
    p_->fCharSize = 30;
    int32_t block = 0;
    for (const int32_t len : lengths) {
      if (len < 1 || len > 6 || block + len > n) return false;
      // Records are grouped by run length. With 5 blocks, a run of 2 from block 1 is record (2 -
      // 1) * 5 + 1 = 6, so the lengths {1, 2, 1, 1} give records 0, 6, 3 and 4.
      const int32_t record = (len - 1) * n + block;
      pixeltools::_MYRECT box = records_[block].rect;
      // Rows count upward, so the union takes the larger top and the smaller bottom. Left and
      // right come from the first and last block, which relies on boxes given from left to right.
      for (int32_t b = block + 1; b < block + len; ++b) {
        box.top = std::max(box.top, records_[b].rect.top);
        box.bottom = std::min(box.bottom, records_[b].rect.bottom);
      }
      box.right = records_[block + len - 1].rect.right;
      records_[record].rect = box;
      RecogBlock(p_.get(), &records_[record], 30, 0, 1);
      p_->pState[record] = 3;
      p_->pOut[p_->nOut++] = static_cast<int16_t>(record);
      block += len;
    }
    // Has to follow the last state written here and precede the rule, so that the checker knows
    // the states the rule started from.
    checker_.Snapshot(p_->pState, n);
    return block == n;
  }
  std::string Run(void (*step)(ParamStruct*)) {
    step(p_.get());
    return Check();
  }
  std::string Check() { return checker_.Check(p_->pOut, p_->nOut, p_->pRecog, p_->pState, p_->nBlock); }
  std::vector<uint16_t> PathCodes() const {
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

  // Path copies this function into the state, so a replacement has no effect on a state already
  // built.
  ClassifyFn classify;
  CharInfo lastInfo{};
  // Classifier calls since construction, including those Path makes; a test takes the count after
  // Path to see whether a rule read anything.
  int32_t reads = 0;

 private:
  pixeltools::_BLIST list_{};
  pixeltools::_BNODE* line_ = nullptr;
  uint8_t header_[40] = {};
  uint8_t palette_[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits_;
  int32_t orientation_ = 0, rotated_ = 0;
  bool gb_ = true;
  std::unique_ptr<ParamStruct> p_;
  std::vector<RECT_RECOG_RESULT> records_;
  std::vector<uint16_t> states_;
  std::vector<int16_t> path_, out_;
  std::map<std::pair<int16_t, int16_t>, SScripted> readings_;
  SScripted fallback_{0xD0D6, 900};  // 中 (GB D6 D0)
  cjkcore::CPathChecker checker_;
};

// Sides are inclusive: HBox(40, 5, 14, 30) covers columns 40 to 53 and rows 5 to 34.
inline pixeltools::_MYRECT HBox(int16_t left, int16_t bottom, int16_t w, int16_t h) {
  return pixeltools::_MYRECT{left, static_cast<int16_t>(bottom + h - 1), static_cast<int16_t>(left + w - 1), bottom, 0};
}
// count boxes of w x h from left, gap apart, bottom row 5.
inline std::vector<pixeltools::_MYRECT> HRow(int32_t count, int16_t left, int16_t w, int16_t h, int16_t gap) {
  std::vector<pixeltools::_MYRECT> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(HBox(static_cast<int16_t>(left + i * (w + gap)), 5, w, h));
  return out;
}

}  // namespace hanzirec
