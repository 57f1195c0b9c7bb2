#pragma once

// The stitcher's output block: RleFragment records laid one after another.
// Header (little-endian): u32 offset of the next header (right after this
// fragment's data), s16 u (along position of the first row), s16 v (across
// position of each row's first pixel), u16 rows, u16 row length; then pixel
// codes, 8 nibbles a 32-bit word, lowest nibble first: 0..14 one pixel of that
// gray, 15 n a run of n + 1 whites. The list ends at a header whose link is 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

inline constexpr uint32_t kRleFragmentHeaderSize = 12;
inline constexpr uint8_t kGrayWhite = 15;

struct RleFragment {
  uint32_t next = 0;
  int16_t u = 0;
  int16_t v = 0;
  uint16_t rows = 0;
  uint16_t rowLength = 0;
  uint32_t data = 0;  // offset of the pixel codes
};

class CFragmentBlock {
 public:
  // A zeroed block; null when memory runs out.
  static std::unique_ptr<CFragmentBlock> Create(size_t capacity);

  size_t Capacity() const { return capacity_; }
  const uint8_t* Data() const { return bytes_.get(); }
  uint8_t* MutableData() { return bytes_.get(); }

  // Reads the header at offset; false when the header lies outside the block.
  bool ReadFragment(uint32_t offset, RleFragment* out) const;
  // Gray values (0 black .. 15 white) of the fragment, rows x row length of
  // them; false when its codes run past the block.
  bool DecodePixels(const RleFragment& fragment, std::vector<uint8_t>* gray) const;

 private:
  struct SFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // From calloc: a block of several megabytes comes as fresh zero pages, so
  // a pass pays only for the pages its fragments reach, not for zeroing all.
  std::unique_ptr<uint8_t, SFree> bytes_;
  size_t capacity_ = 0;
};

// Writes one fragment at a header position, pixel by pixel, bounds-checked.
class CRleFragmentWriter {
 public:
  CRleFragmentWriter(CFragmentBlock* block, uint32_t headerAt);

  void PutGray(uint8_t gray);
  // Flushes pending whites, pads the last word, writes the header and gives
  // the next header position. False when the block was too small.
  bool Finish(int32_t u, int32_t v, uint32_t rows, uint32_t rowLength, uint32_t* next);

 private:
  void PutNibble(uint8_t nibble);

  CFragmentBlock* block_;
  uint32_t headerAt_;
  size_t nibbleAt_;  // counted from the block start
  uint32_t pendingWhites_ = 0;
  bool overflow_ = false;
};

// The whole strip of a block decoded into one gray picture (tools and tests).
struct SGrayStrip {
  int32_t alongMin = 0;
  int32_t acrossMin = 0;
  int32_t alongCount = 0;
  int32_t acrossCount = 0;
  std::vector<uint8_t> gray;  // alongCount rows of acrossCount values; 15 where nothing was written

  uint8_t At(int32_t along, int32_t across) const;
};

// Walks the fragment list from offset 0; false on a damaged list.
bool DecodeStrip(const CFragmentBlock& block, SGrayStrip* strip);
