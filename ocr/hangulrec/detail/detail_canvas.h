#pragma once

// Small character images drawn in code for the detail matching tests:
// filled rectangles, diagonals and rings on a white canvas.

#include "ocr/hangulrec/detail/detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace hangulrec_detail_test {

class CCanvas {
 public:
  CCanvas(int32_t w, int32_t h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h, 0) {
    info_.width = static_cast<int16_t>(w);
    info_.height = static_cast<int16_t>(h);
    info_.pImage = pixels_.data();
  }
  CCanvas(const CCanvas&) = delete;
  CCanvas& operator=(const CCanvas&) = delete;
  // Ink over the inclusive rectangle (clipped to the canvas).
  CCanvas& Fill(int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x) Dot(x, y);
    return *this;
  }
  // A line from (x0, y0) to (x1, y1), thick pixels across each step.
  CCanvas& Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thick) {
    const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t x = x0 + (x1 - x0) * k / std::max(n, 1), y = y0 + (y1 - y0) * k / std::max(n, 1);
      for (int32_t d = 0; d < thick; ++d) Dot(x + d, y);
    }
    return *this;
  }
  // A ring around (cx, cy) of outer radius r and the given thickness.
  CCanvas& Ring(double cx, double cy, double rx, double ry, double thick) {
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double inner = 1.0 - thick / std::min(rx, ry);
        if (d <= 1.0 && d >= inner) Dot(x, y);
      }
    return *this;
  }
  // The outline of a box, thick pixels wide, its corners rounded with the
  // given outer radius (0 for square corners).
  CCanvas& Box(int32_t l, int32_t t, int32_t r, int32_t b, int32_t thick, int32_t radius) {
    auto inside = [](int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b, int32_t rad) {
      if (x < l || x > r || y < t || y > b) return false;
      const int32_t cx = x < l + rad ? l + rad : x > r - rad ? r - rad : x;
      const int32_t cy = y < t + rad ? t + rad : y > b - rad ? b - rad : y;
      const int32_t dx = x - cx, dy = y - cy;
      return rad == 0 || dx * dx + dy * dy <= rad * rad;
    };
    const int32_t inner = std::max(radius - thick, 0);
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x)
        if (inside(x, y, l, t, r, b, radius) &&
            !inside(x, y, l + thick, t + thick, r - thick, b - thick, radius > 0 ? std::max(inner, 1) : 0))
          Dot(x, y);
    return *this;
  }
  CCanvas& Clear(int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x)
        if (x >= 0 && y >= 0 && x < w_ && y < h_) pixels_[static_cast<size_t>(y) * w_ + x] = 0;
    return *this;
  }
  void Dot(int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) pixels_[static_cast<size_t>(y) * w_ + x] = 1;
  }
  const CharInfo* Info() const { return &info_; }
  std::string Text() const {
    std::string s;
    for (int32_t y = 0; y < h_; ++y) {
      for (int32_t x = 0; x < w_; ++x) s += pixels_[static_cast<size_t>(y) * w_ + x] ? '#' : '.';
      s += '\n';
    }
    return s;
  }

 private:
  int32_t w_, h_;
  std::vector<uint8_t> pixels_;
  CharInfo info_{};
};

inline std::string BoxText(const _MYRECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}
inline std::string BoxText(const _STROKE& s) { return BoxText(hangulrec::detail::Box(s)); }

}  // namespace hangulrec_detail_test
