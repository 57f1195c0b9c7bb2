#pragma once

// A small byte reader and writer over a 4096-byte buffer, in either byte
// order, used to parse bitmap headers. A read that needs more bytes than
// remain answers 0 without moving: callers check HaveEnoughData first, so a
// short header is refused rather than read as zeros.

#include <cstdint>
#include <memory>

namespace Lumenta {

class CDataBuffer {
public:
  static constexpr int32_t kSize = 4096;
  enum : int32_t { kBigEndian = 0, kLittleEndian = 1 };

  CDataBuffer();
  bool SetDataEndianMode(int32_t mode);
  // Copies length bytes and rewinds; false (nothing copied) above 4096.
  bool SetData(const uint8_t* bytes, int32_t length);
  bool AddBuf(const uint8_t* bytes, int32_t length);
  uint8_t get_byte();
  uint16_t get_16();
  uint32_t get_32();
  bool set_byte(uint8_t b);
  bool set_16(uint16_t v);
  bool set_32(uint32_t v);
  // For 1 <= position < length.
  bool SeekTo(int32_t position);
  bool SeekFromThisTo(int32_t offset);
  void Reset();
  // The buffer from its start, or from the read position; length gets the
  // bytes to the end.
  const uint8_t* GetData(bool fromCurrent, int32_t& length) const;
  bool HaveEnoughData(int32_t n) const { return n >= 0 && m_dataLength - m_position >= n; }
  int32_t GetBufferSize() const { return kSize; }
  int32_t GetPosition() const { return m_position; }

private:
  uint32_t Get(int count);
  bool Set(uint32_t v, int count);

  std::unique_ptr<uint8_t[]> m_buffer;
  int32_t m_order = kBigEndian;
  int32_t m_position = 0;
  int32_t m_dataLength = 0;
};

}  // namespace Lumenta
