#pragma once

// The point class of the segmentation library, exported for the libraries
// that hold positions in it: x and y as 32-bit integers, with a size (cx,
// cy) that adds to and subtracts from it.

#include <cstdint>

#define GLYPHCUT_CLASS __attribute__((visibility("default")))

struct CSDKtagSIZE {
  int32_t cx;
  int32_t cy;
};

class GLYPHCUT_CLASS CSDKPoint {
 public:
  CSDKPoint();
  CSDKPoint(int32_t x, int32_t y);
  CSDKPoint(const CSDKPoint& other);
  explicit CSDKPoint(const CSDKtagSIZE& size);
  virtual ~CSDKPoint();
  CSDKPoint& operator=(const CSDKPoint& other);

  CSDKPoint& operator+=(const CSDKPoint& other);
  CSDKPoint& operator-=(const CSDKPoint& other);
  CSDKPoint& operator+=(const CSDKtagSIZE& size);
  CSDKPoint& operator-=(const CSDKtagSIZE& size);
  void Offset(int32_t dx, int32_t dy);
  void Offset(const CSDKPoint& other);
  void Offset(const CSDKtagSIZE& size);
  bool operator==(const CSDKPoint& other) const;
  bool operator!=(const CSDKPoint& other) const;
  CSDKPoint operator+(const CSDKPoint& other) const;
  CSDKPoint operator-(const CSDKPoint& other) const;
  CSDKPoint operator+(const CSDKtagSIZE& size) const;
  CSDKPoint operator-(const CSDKtagSIZE& size) const;

  int32_t x;
  int32_t y;
};
