/*
 * Moves bytes between memory blocks, readers and writers, and frames reply data in a shared
 * buffer. The readers and the fixed writer work on blocks owned by the caller, which must outlive
 * them; the growing writer and CBufferPointer own theirs. Short counts report the end of data or
 * of room, and TransformReaderWriter relies on that to stop. CBufferPointer holders share one
 * block through the count in its first byte, so its methods give up or split the old block before
 * they change anything.
 */
#include "engine/foundation/io/memory_streams.h"

#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

BufferReader::BufferReader(const void* data, int length)
    : m_data(static_cast<const unsigned char*>(data)), m_length(length > 0 ? length : 0) {}

int BufferReader::ReadBytes(void* buffer, int count) {
  if (count <= 0 || m_position < 0 || m_position >= m_length) {
    return 0;
  }
  // Both positions were checked above, so the subtraction is positive: at position 8 of 10, a
  // request for 4 copies 2.
  const int n = std::min(count, m_length - m_position);
  const unsigned char* from = m_data + m_position;
  // Records are read field by field, most fields 1 to 8 bytes long: copies
  // of those sizes are inlined instead of a library call per field.
  switch (n) {
    case 1: memcpy(buffer, from, 1); break;
    case 2: memcpy(buffer, from, 2); break;
    case 4: memcpy(buffer, from, 4); break;
    case 8: memcpy(buffer, from, 8); break;
    default: memcpy(buffer, from, static_cast<size_t>(n)); break;
  }
  m_position += n;
  return n;
}

// The position does not move: the caller uses up bytes through SkipBuffered, which adds its count
// unchecked and so must not be given more than the number returned here. With nothing left, *data
// is not set.
int BufferReader::PeekBuffered(const unsigned char** data) {
  if (m_position < 0 || m_position >= m_length) {
    return 0;
  }
  *data = m_data + m_position;
  return m_length - m_position;
}

// Standing exactly at the end is allowed, so the last byte read can be put back; at the start
// there is nothing to put back.
bool BufferReader::UnreadByte() {
  if (m_position <= 0 || m_position > m_length) {
    return false;
  }
  --m_position;
  return true;
}

// Clamping happens before the cast to 32 bits. Negative positions become -1, which the read
// methods treat as outside the block, and large ones become the length.
void BufferReader::SetPosition(long position) {
  m_position = static_cast<int32_t>(std::clamp<long>(position, -1, m_length));
}

BufferReader64::BufferReader64(const void* data, int length) : m_reader(data, length), m_length(length) {}

void BufferReader64::SetPosition(long long position) {
  // The range is tested in 64 bits first. Cut to 32 bits, 0x100000005 would become 5 and read
  // valid but wrong bytes. Negative positions also go to the end here, not to -1.
  m_reader.SetPosition(position >= 0 && position <= m_length ? static_cast<long>(position) : m_length);
}

CStaticBufferWriter::CStaticBufferWriter(void* data, unsigned long capacity)
    : m_data(static_cast<unsigned char*>(data)), m_capacity(static_cast<uint32_t>(capacity)) {}

int CStaticBufferWriter::WriteBytes(const void* data, int count) {
  if (count <= 0) {
    return 0;
  }
  // m_written never passes m_capacity, so the unsigned difference cannot wrap. With 4 bytes of
  // room, a write of 5 stores 4 and returns 4.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), m_capacity - m_written);
  memcpy(m_data + m_written, data, n);
  m_written += n;
  return static_cast<int>(n);
}

CDynamicBufferWriter::~CDynamicBufferWriter() {
  free(m_buffer);
}

bool CDynamicBufferWriter::Reserve(unsigned long size) {
  if (m_capacity >= size) {
    return true;
  }
  if (size > UINT32_MAX) {
    return false;
  }
  // realloc leaves the old block alone when it fails, so the result is held apart until it is
  // known to be good; the bytes already written survive a refusal.
  auto* grown = static_cast<unsigned char*>(realloc(m_buffer, size));
  if (grown == nullptr) {
    return false;
  }
  m_buffer = grown;
  m_capacity = static_cast<uint32_t>(size);
  return true;
}

int CDynamicBufferWriter::WriteBytes(const void* data, int count) {
  if (count <= 0) {
    return 0;
  }
  const unsigned long needed = static_cast<unsigned long>(m_position) + static_cast<unsigned long>(count);
  // Doubling keeps repeated small writes from reallocating each time: 10 bytes at position 10 of a
  // 10-byte block need 20 and reserve 40. If the double cannot be had, the exact size is tried,
  // and after that just the part that fits is written.
  if (needed > m_capacity && !Reserve(2 * needed) && !Reserve(needed)) {
    count = static_cast<int>(m_capacity - m_position);
  }
  if (count > 0) {
    memcpy(m_buffer + m_position, data, static_cast<size_t>(count));
    m_position += static_cast<uint32_t>(count);
  }
  return count;
}

void CDynamicBufferWriter::SetPosition(unsigned long position) {
  // Limited to the capacity, not to the bytes written, so a position can stand past the last
  // write.
  m_position = static_cast<uint32_t>(std::min<unsigned long>(position, m_capacity));
}

CBufferPointer::CBufferPointer(const void* data, unsigned long length) {
  Create(length);
  if (length > 0) {
    memcpy(m_data, data, length);
  }
}

CBufferPointer::CBufferPointer(const CBufferPointer& other) {
  Attach(other);
}

CBufferPointer& CBufferPointer::operator=(const CBufferPointer& other) {
  // Equal data pointers mean the same block or two empty buffers. Skipping them also keeps
  // self-assignment from freeing the block it is about to share.
  if (m_data != other.m_data) {
    Detach();
    Reset();
    Attach(other);
  }
  return *this;
}

CBufferPointer::~CBufferPointer() {
  Detach();
}

namespace {

// A block's length is kept in 32 bits; a larger request would come back with
// a length that wrapped, so it is refused as memory that cannot be had.
void RefuseLengthBeyond32Bits(unsigned long n) {
  if (n > UINT32_MAX) {
    throw COutOfMemoryException(n, n);
  }
}

}  // namespace

// Does not release a block already held, so callers detach first. Fields change only after the
// allocation succeeds, which leaves a buffer that was empty still empty when this throws.
void CBufferPointer::Create(unsigned long n) {
  if (n == 0) {
    Reset();
    return;
  }
  RefuseLengthBeyond32Bits(n);
  // The extra byte holds the count, so the data starts one byte past the address malloc returned
  // and lacks its alignment.
  auto* block = static_cast<unsigned char*>(malloc(n + 1));
  if (block == nullptr) {
    throw COutOfMemoryException();
  }
  block[0] = 1;
  m_block = block;
  m_data = block + 1;
  m_length = static_cast<uint32_t>(n);
}

void CBufferPointer::Attach(const CBufferPointer& other) {
  if (other.m_block == nullptr) {
    Reset();
    return;
  }
  // One more holder would wrap the count byte to 0, so the 256th gets a block of its own with a
  // count of 1.
  if (other.m_block[0] == 255) {
    Create(other.m_length);
    memcpy(m_data, other.m_data, other.m_length);
    return;
  }
  ++other.m_block[0];
  m_block = other.m_block;
  m_data = other.m_data;
  m_length = other.m_length;
}

// While other holders remain, this one's fields still point at the block; callers must follow with
// Reset or overwrite them.
void CBufferPointer::Detach() {
  if (m_block == nullptr) {
    return;
  }
  if (--m_block[0] == 0) {
    free(m_block);
    Reset();
  }
}

void CBufferPointer::Reset() {
  m_data = nullptr;
  m_length = 0;
  m_block = nullptr;
}

unsigned char* CBufferPointer::Allocate(unsigned long n) {
  Detach();
  Reset();
  Create(n);
  return m_data;
}

unsigned char* CBufferPointer::Reallocate(unsigned long n) {
  if (n == 0) {
    Clear();
    return nullptr;
  }
  if (m_block == nullptr) {
    Create(n);
  } else if (m_block[0] < 2) {
    RefuseLengthBeyond32Bits(n);
    // A sole holder can resize in place; the count byte moves along with the data.
    auto* block = static_cast<unsigned char*>(realloc(m_block, n + 1));
    if (block == nullptr) {
      throw COutOfMemoryException();
    }
    m_block = block;
    m_data = block + 1;
    m_length = static_cast<uint32_t>(n);
  } else {
    const unsigned char* shared = m_data;
    const uint32_t keep = std::min<uint32_t>(static_cast<uint32_t>(n), m_length);
    // The old bytes stay readable through shared because the count was at least 2, so another
    // holder still keeps the block. Going from 6 bytes to 3 copies 3.
    --m_block[0];
    Reset();
    Create(n);
    memcpy(m_data, shared, keep);
  }
  return m_data;
}

unsigned char* CBufferPointer::ReallocateIfNecessary(unsigned long n) {
  return m_length < n ? Reallocate(n) : m_data;
}

// The old block may be freed before the copy, so data must not point into this buffer.
unsigned char* CBufferPointer::Assign(const void* data, unsigned long n) {
  Detach();
  Reset();
  Create(n);
  if (n > 0) {
    memcpy(m_data, data, n);
  }
  return m_data;
}

// The length never shrinks: assigning "XY" to a buffer holding "abcdef" leaves 6 bytes, "XYcdef".
unsigned char* CBufferPointer::AssignReallocateIfNecessary(const void* data, unsigned long n) {
  // A shared block is never written: make it private first.
  if (m_block != nullptr && m_block[0] > 1) {
    Reallocate(std::max<unsigned long>(n, m_length));
  }
  ReallocateIfNecessary(n);
  if (n > 0) {
    memcpy(m_data, data, n);
  }
  return m_data;
}

void CBufferPointer::Clear() {
  Detach();
  Reset();
}

bool CBufferPointer::operator==(const CBufferPointer& other) const {
  // Two empty buffers match on their null pointers, so memcmp is not called with null.
  return m_length == other.m_length && (m_data == other.m_data || memcmp(m_data, other.m_data, m_length) == 0);
}

void UInt32ToFourBytesBE(unsigned value, void* out) {
  auto* p = static_cast<unsigned char*>(out);
  for (int i = 3; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

void UInt32ToFourBytesLE(unsigned value, void* out) { PutLeU32(static_cast<uint8_t*>(out), value); }

unsigned FourBytesLEToUInt32(const void* in) { return GetLeU32(static_cast<const uint8_t*>(in)); }

void QWordToEightBytesBE(unsigned long long value, void* out) { PutBeU64(static_cast<uint8_t*>(out), value); }

unsigned long long EightBytesBEToQWord(const void* in) { return GetBeU64(static_cast<const uint8_t*>(in)); }

// A read of zero or less ends the copy as done, so a negative result from the reader is not told
// apart from the end.
int TransformReaderWriter(BReader& reader, BWriter& writer) {
  constexpr int kTransfer = 1048576;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kTransfer]);
  if (!buffer) {
    return 2;
  }
  for (;;) {
    const int n = reader.ReadBytes(buffer.get(), kTransfer);
    if (n <= 0) {
      return 0;
    }
    if (writer.WriteBytes(buffer.get(), n) != n) {
      return 1;
    }
  }
}

void CreateReplyStreamBuffer(const unsigned char* data, int length, bool withPrefix, char blockType,
                             CBufferPointer& result) {
  char header[64];
  const int headerLength = snprintf(header, sizeof header, "%s%c%c%0*d%c", withPrefix ? "TVO:" : "", blockType, ':',
                                    8, length, ':');
  TVO_CRASH_GUARD(guard, L"::CRSB dlen=%d rlen=%d", length, headerLength + length + 1);
  const int dataLength = length > 0 ? length : 0;
  // For "abc" with the prefix, the header "TVO:X:00000003:" is 15 bytes, and 3 data bytes and the
  // closing colon make 19. No terminating zero is stored, so readers must use GetLength.
  unsigned char* out = result.Allocate(static_cast<unsigned long>(headerLength + dataLength + 1));
  memcpy(out, header, static_cast<size_t>(headerLength));
  if (dataLength > 0) {
    memcpy(out + headerLength, data, static_cast<size_t>(dataLength));
  }
  out[headerLength + dataLength] = ':';
}
