/*
 * Stores rows of gray pixels as linked, run-length coded fragments in one byte block and reads
 * them back. A writer puts its pixel codes behind the space kept for its header and fills in that
 * header last, once Finish finds that everything fits; the position Finish gives back is where the
 * next writer starts. DecodeStrip follows the links from offset 0, decodes each fragment and
 * pastes the pieces into one picture. A new block is all zeros, so the place after the last
 * fragment already reads as the end of the list.
 */
#include "pen/linecapture/rle_fragment.h"

#include "platform/files/byte_order.h"

#include <algorithm>
#include <limits>
#include <new>

std::unique_ptr<CFragmentBlock> CFragmentBlock::Create(size_t capacity) {
  std::unique_ptr<CFragmentBlock> block(new (std::nothrow) CFragmentBlock);
  if (!block) return nullptr;
  // At least one byte is requested, because calloc may return null for a size of 0, which would
  // look like running out of memory.
  block->bytes_.reset(static_cast<uint8_t*>(std::calloc(capacity == 0 ? 1 : capacity, 1)));
  if (!block->bytes_) return nullptr;
  block->capacity_ = capacity;
  return block;
}

bool CFragmentBlock::ReadFragment(uint32_t offset, RleFragment* out) const {
  if (static_cast<size_t>(offset) + kRleFragmentHeaderSize > capacity_) return false;
  const uint8_t* p = bytes_.get() + offset;
  out->next = GetLeU32(p);
  out->u = static_cast<int16_t>(GetLeU16(p + 4));
  out->v = static_cast<int16_t>(GetLeU16(p + 6));
  out->rows = static_cast<uint16_t>(GetLeU16(p + 8));
  out->rowLength = static_cast<uint16_t>(GetLeU16(p + 10));
  out->data = offset + kRleFragmentHeaderSize;
  return true;
}

// Reads codes until the header's pixel count is reached, so padding nibbles are not looked at and
// a fragment without pixels gives an empty result. The codes 3, 15, 4 yield one pixel of 3 and
// five whites.
bool CFragmentBlock::DecodePixels(const RleFragment& f, std::vector<uint8_t>* gray) const {
  const size_t total = static_cast<size_t>(f.rows) * f.rowLength;
  gray->clear();
  gray->reserve(total);
  size_t nibble = static_cast<size_t>(f.data) * 2;
  const size_t end = capacity_ * 2;
  auto next = [&](uint8_t* value) {
    if (nibble >= end) return false;
    const uint8_t byte = bytes_.get()[nibble / 2];
    *value = (nibble % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
    ++nibble;
    return true;
  };
  while (gray->size() < total) {
    uint8_t code;
    if (!next(&code)) return false;
    if (code < kGrayWhite) {
      gray->push_back(code);
      continue;
    }
    uint8_t run;
    if (!next(&run)) return false;
    // A run longer than the pixels still due is cut, so gray never outgrows rows x row length.
    const size_t count = std::min<size_t>(run + 1u, total - gray->size());
    gray->insert(gray->end(), count, kGrayWhite);
  }
  return true;
}

CRleFragmentWriter::CRleFragmentWriter(CFragmentBlock* block, uint32_t headerAt)
    : block_(block), headerAt_(headerAt), nibbleAt_((static_cast<size_t>(headerAt) + kRleFragmentHeaderSize) * 2) {}

void CRleFragmentWriter::PutNibble(uint8_t nibble) {
  if (nibbleAt_ / 2 >= block_->Capacity()) {
    overflow_ = true;
    return;
  }
  uint8_t& byte = block_->MutableData()[nibbleAt_ / 2];
  // Even positions are the low half of a byte, odd ones the high half; the other half is kept.
  byte = (nibbleAt_ % 2 == 0) ? static_cast<uint8_t>((byte & 0xF0) | nibble)
                              : static_cast<uint8_t>((byte & 0x0F) | (nibble << 4));
  ++nibbleAt_;
}

void CRleFragmentWriter::PutGray(uint8_t gray) {
  if (gray >= kGrayWhite) {
    // One code pair holds 16 whites at most, so a run is written out on reaching 16. 17 whites
    // become 15 15 and then, at the next gray or in Finish, 15 0.
    if (++pendingWhites_ == 16) {
      PutNibble(15);
      PutNibble(15);
      pendingWhites_ = 0;
    }
    return;
  }
  if (pendingWhites_ > 0) {
    PutNibble(15);
    PutNibble(static_cast<uint8_t>(pendingWhites_ - 1));
    pendingWhites_ = 0;
  }
  PutNibble(gray);
}

bool CRleFragmentWriter::Finish(int32_t u, int32_t v, uint32_t rows, uint32_t rowLength, uint32_t* next) {
  if (pendingWhites_ > 0) {
    PutNibble(15);
    PutNibble(static_cast<uint8_t>(pendingWhites_ - 1));
    pendingWhites_ = 0;
  }
  while (nibbleAt_ % 8 != 0) PutNibble(0);
  const bool fits = u >= std::numeric_limits<int16_t>::min() && u <= std::numeric_limits<int16_t>::max() &&
                    v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max() &&
                    rows <= 0xFFFF && rowLength <= 0xFFFF;
  // Failing here leaves the header bytes as they were, so in a fresh block the list still ends at
  // this position, whatever codes were written behind it.
  if (overflow_ || !fits || static_cast<size_t>(headerAt_) + kRleFragmentHeaderSize > block_->Capacity()) {
    return false;
  }
  if (rows == 0 || rowLength == 0) rows = rowLength = 0;
  *next = static_cast<uint32_t>(nibbleAt_ / 2);
  uint8_t* p = block_->MutableData() + headerAt_;
  PutLeU32(p, *next);
  PutLeU16(p + 4, static_cast<uint16_t>(u));
  PutLeU16(p + 6, static_cast<uint16_t>(v));
  PutLeU16(p + 8, rows);
  PutLeU16(p + 10, rowLength);
  return true;
}

uint8_t SGrayStrip::At(int32_t along, int32_t across) const {
  const int32_t r = along - alongMin, c = across - acrossMin;
  if (r < 0 || c < 0 || r >= alongCount || c >= acrossCount) return kGrayWhite;
  return gray[static_cast<size_t>(r) * acrossCount + c];
}

bool DecodeStrip(const CFragmentBlock& block, SGrayStrip* strip) {
  struct SPiece {
    RleFragment header;
    std::vector<uint8_t> gray;
  };
  std::vector<SPiece> pieces;
  int32_t alongMin = INT32_MAX, alongMax = INT32_MIN, acrossMin = INT32_MAX, acrossMax = INT32_MIN;
  uint32_t offset = 0;
  for (;;) {
    SPiece piece;
    if (!block.ReadFragment(offset, &piece.header)) return false;
    // Tested before the forward check, which would take the closing link of 0 for damage.
    if (piece.header.next == 0) break;
    if (piece.header.next <= offset) return false;  // links only move forward
    if (!block.DecodePixels(piece.header, &piece.gray)) return false;
    const uint32_t next = piece.header.next;
    // Empty fragments are passed over, so their u and v cannot stretch the picture's bounds.
    if (piece.header.rows > 0) {
      alongMin = std::min<int32_t>(alongMin, piece.header.u);
      alongMax = std::max<int32_t>(alongMax, piece.header.u + piece.header.rows - 1);
      acrossMin = std::min<int32_t>(acrossMin, piece.header.v);
      acrossMax = std::max<int32_t>(acrossMax, piece.header.v + piece.header.rowLength - 1);
      pieces.push_back(std::move(piece));
    }
    offset = next;
  }
  *strip = SGrayStrip{};
  if (pieces.empty()) return true;
  strip->alongMin = alongMin;
  strip->acrossMin = acrossMin;
  strip->alongCount = alongMax - alongMin + 1;
  strip->acrossCount = acrossMax - acrossMin + 1;
  strip->gray.assign(static_cast<size_t>(strip->alongCount) * strip->acrossCount, kGrayWhite);
  // Where fragments overlap, the later one in the list wins, with its whites too.
  for (const SPiece& p : pieces) {
    for (int32_t r = 0; r < p.header.rows; ++r) {
      for (int32_t k = 0; k < p.header.rowLength; ++k) {
        const size_t at = static_cast<size_t>(p.header.u + r - alongMin) * strip->acrossCount +
                          static_cast<size_t>(p.header.v + k - acrossMin);
        strip->gray[at] = p.gray[static_cast<size_t>(r) * p.header.rowLength + k];
      }
    }
  }
  return true;
}
