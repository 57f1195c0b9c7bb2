/*
 * Implements a two-coordinate integer point that can be shifted by another point or by a size, and
 * compared with another point. The compound operators and the overloads of Offset end in the
 * Offset that takes two integers, while the binary operators build a new point and leave both
 * operands alone.
 */
#include "ocr/glyphcut/sdk_point.h"

CSDKPoint::CSDKPoint() : x(0), y(0) {}
CSDKPoint::CSDKPoint(int32_t x, int32_t y) : x(x), y(y) {}
CSDKPoint::CSDKPoint(const CSDKPoint& other) = default;
CSDKPoint::CSDKPoint(const CSDKtagSIZE& size) : x(size.cx), y(size.cy) {}
CSDKPoint::~CSDKPoint() = default;
CSDKPoint& CSDKPoint::operator=(const CSDKPoint& other) = default;

CSDKPoint& CSDKPoint::operator+=(const CSDKPoint& other) {
  Offset(other.x, other.y);
  return *this;
}
// The negated values are computed before either coordinate changes, so p -= p gives (0, 0).
CSDKPoint& CSDKPoint::operator-=(const CSDKPoint& other) {
  Offset(-other.x, -other.y);
  return *this;
}
CSDKPoint& CSDKPoint::operator+=(const CSDKtagSIZE& size) {
  Offset(size.cx, size.cy);
  return *this;
}
CSDKPoint& CSDKPoint::operator-=(const CSDKtagSIZE& size) {
  Offset(-size.cx, -size.cy);
  return *this;
}
void CSDKPoint::Offset(int32_t dx, int32_t dy) {
  x += dx;
  y += dy;
}
// Both coordinates are passed by value, so p.Offset(p) doubles the point.
void CSDKPoint::Offset(const CSDKPoint& other) { Offset(other.x, other.y); }
void CSDKPoint::Offset(const CSDKtagSIZE& size) { Offset(size.cx, size.cy); }
bool CSDKPoint::operator==(const CSDKPoint& other) const { return x == other.x && y == other.y; }
bool CSDKPoint::operator!=(const CSDKPoint& other) const { return !(*this == other); }
CSDKPoint CSDKPoint::operator+(const CSDKPoint& other) const { return {x + other.x, y + other.y}; }
CSDKPoint CSDKPoint::operator-(const CSDKPoint& other) const { return {x - other.x, y - other.y}; }
CSDKPoint CSDKPoint::operator+(const CSDKtagSIZE& size) const { return {x + size.cx, y + size.cy}; }
CSDKPoint CSDKPoint::operator-(const CSDKtagSIZE& size) const { return {x - size.cx, y - size.cy}; }
