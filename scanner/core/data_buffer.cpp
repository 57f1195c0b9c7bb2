/*
 * Keeps one fixed block with two cursors: SetData, AddBuf and the set_ methods move the data end,
 * while the get_ methods and the seeks move the read position. Appending never disturbs reading,
 * so bytes can be written and then read back from where reading stood. The multi-byte calls go
 * through Get and Set, which consult the byte order on each call, so switching it affects later
 * calls only and leaves stored bytes alone.
 */
#include "scanner/core/data_buffer.h"

#include <cstring>

namespace Lumenta {

CDataBuffer::CDataBuffer() : m_buffer(new uint8_t[kSize]()) {}

bool CDataBuffer::SetDataEndianMode(int32_t mode) {
  if (mode != kBigEndian && mode != kLittleEndian) return false;
  m_order = mode;
  return true;
}

bool CDataBuffer::SetData(const uint8_t* bytes, int32_t length) {
  // memcpy must not be given a null pointer even for zero bytes, so an empty load skips the copy
  // but still sets the length to 0 and rewinds.
  if (length < 0 || length > kSize || (length && !bytes)) return false;
  if (length) std::memcpy(m_buffer.get(), bytes, static_cast<size_t>(length));
  m_dataLength = length;
  m_position = 0;
  return true;
}

bool CDataBuffer::AddBuf(const uint8_t* bytes, int32_t length) {
  // Subtracting from kSize avoids overflow in a sum: with 4000 bytes held, 96 more fit and 97 are
  // refused.
  if (length < 0 || length > kSize - m_dataLength || (length && !bytes)) return false;
  if (length) std::memcpy(m_buffer.get() + m_dataLength, bytes, static_cast<size_t>(length));
  m_dataLength += length;
  return true;
}

uint32_t CDataBuffer::Get(int count) {
  if (!HaveEnoughData(count)) return 0;
  uint32_t v = 0;
  const uint8_t* p = m_buffer.get() + m_position;
  for (int i = 0; i < count; ++i) {
    const uint32_t b = p[i];
    // Bytes 12 34 (hex) read with count 2 give 0x1234 in big-endian order and 0x3412 in
    // little-endian. The byte is widened to unsigned first, so a shift by 24 cannot run into a
    // sign bit.
    v |= m_order == kLittleEndian ? b << (8 * i) : b << (8 * (count - 1 - i));
  }
  m_position += count;
  return v;
}

uint8_t CDataBuffer::get_byte() { return static_cast<uint8_t>(Get(1)); }
uint16_t CDataBuffer::get_16() { return static_cast<uint16_t>(Get(2)); }
uint32_t CDataBuffer::get_32() { return Get(4); }

bool CDataBuffer::Set(uint32_t v, int count) {
  if (m_dataLength + count > kSize) return false;
  uint8_t* p = m_buffer.get() + m_dataLength;
  for (int i = 0; i < count; ++i) {
    const int shift = m_order == kLittleEndian ? 8 * i : 8 * (count - 1 - i);
    p[i] = static_cast<uint8_t>(v >> shift);
  }
  m_dataLength += count;
  return true;
}

bool CDataBuffer::set_byte(uint8_t b) { return Set(b, 1); }
bool CDataBuffer::set_16(uint16_t v) { return Set(v, 2); }
bool CDataBuffer::set_32(uint32_t v) { return Set(v, 4); }

bool CDataBuffer::SeekTo(int32_t position) {
  if (position < 1 || position >= m_dataLength) return false;
  m_position = position;
  return true;
}

bool CDataBuffer::SeekFromThisTo(int32_t offset) {
  // The sum is taken in 64 bits, so an extreme offset is refused by the range test instead of
  // overflowing.
  const int64_t target = static_cast<int64_t>(m_position) + offset;
  if (target < 1 || target >= m_dataLength) return false;
  m_position = static_cast<int32_t>(target);
  return true;
}

void CDataBuffer::Reset() {
  // Only the cursors are cleared; the old bytes stay in the block until overwritten.
  m_dataLength = 0;
  m_position = 0;
}

const uint8_t* CDataBuffer::GetData(bool fromCurrent, int32_t& length) const {
  if (fromCurrent) {
    length = m_dataLength - m_position;
    return m_buffer.get() + m_position;
  }
  length = m_dataLength;
  return m_buffer.get();
}

}  // namespace Lumenta
