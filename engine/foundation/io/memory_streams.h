#pragma once
// Readers and writers over memory, the shared byte buffer that glossary
// data travels in, the byte-order helpers of the file formats, a copy loop
// from any reader to any writer, and the framing of a reply block.

#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>

// Reads a block it does not own. Positions outside the block read nothing.
class BufferReader : public BPositionBasedReader {
public:
  BufferReader(const void* data, int length);
  int ReadBytes(void* buffer, int count) override;
  int PeekBuffered(const unsigned char** data) override;
  void SkipBuffered(int count) override { m_position += count; }
  bool UnreadByte() override;
  void SetPosition(long position) override;
  int32_t GetPosition() override { return m_position; }

private:
  const unsigned char* m_data;
  int32_t m_position = 0;
  int32_t m_length;
};

// The same with 64-bit positions; a position beyond 2 GiB or outside the
// block stands at the end (reads nothing) instead of wrapping.
class BufferReader64 : public BPositionBasedReader64 {
public:
  BufferReader64(const void* data, int length);
  int ReadBytes(void* buffer, int count) override { return m_reader.ReadBytes(buffer, count); }
  void SetPosition(long long position) override;
  int64_t GetPosition() override { return m_reader.GetPosition(); }

private:
  BufferReader m_reader;
  int32_t m_length;
};

class CStaticBufferWriter : public BWriter {
public:
  CStaticBufferWriter(void* data, unsigned long capacity);
  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return memory; }
  const wchar_t* GetWriterID() const override { return L"SBW"; }
  uint32_t GetWritten() const { return m_written; }

private:
  unsigned char* m_data;
  uint32_t m_written = 0;
  uint32_t m_capacity;
};

// A growing block from the C heap; it doubles what it needs when it grows.
class CDynamicBufferWriter : public BWriter {
public:
  CDynamicBufferWriter() = default;
  ~CDynamicBufferWriter() override;
  CDynamicBufferWriter(const CDynamicBufferWriter&) = delete;
  CDynamicBufferWriter& operator=(const CDynamicBufferWriter&) = delete;

  bool Reserve(unsigned long size);
  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return memory; }
  const wchar_t* GetWriterID() const override { return L"DBW"; }
  unsigned char* GetBuffer() const { return m_buffer; }
  uint32_t GetPosition() const { return m_position; }
  uint32_t GetCapacity() const { return m_capacity; }
  void SetPosition(unsigned long position);

private:
  unsigned char* m_buffer = nullptr;
  uint32_t m_position = 0;
  uint32_t m_capacity = 0;
};

// A counted, copy-sharing byte buffer: one count byte before the data; a
// copy shares the block until the count would pass 255.
class CBufferPointer {
public:
  struct DummyAllocator {};

  CBufferPointer() = default;
  CBufferPointer(const void* data, unsigned long length);
  CBufferPointer(const CBufferPointer& other);
  CBufferPointer& operator=(const CBufferPointer& other);
  virtual ~CBufferPointer();

  unsigned char* Get() const { return m_data; }
  uint32_t GetLength() const { return m_length; }
  unsigned char* Allocate(unsigned long n);
  unsigned char* Reallocate(unsigned long n);
  unsigned char* ReallocateIfNecessary(unsigned long n);
  unsigned char* Assign(const void* data, unsigned long n);
  unsigned char* AssignReallocateIfNecessary(const void* data, unsigned long n);
  void Clear();
  bool operator==(const CBufferPointer& other) const;
  unsigned char* Allocate(DummyAllocator*, unsigned long n) { return Allocate(n); }
  unsigned char* Reallocate(DummyAllocator*, unsigned long n) { return Reallocate(n); }
  // The count of holders of the block (0 when empty).
  int GetShareCount() const { return m_block != nullptr ? m_block[0] : 0; }

private:
  void Create(unsigned long n);
  void Attach(const CBufferPointer& other);
  void Detach();
  void Reset();

  unsigned char* m_data = nullptr;
  uint32_t m_length = 0;
  unsigned char* m_block = nullptr;
};

void UInt32ToFourBytesBE(unsigned value, void* out);
void UInt32ToFourBytesLE(unsigned value, void* out);
unsigned FourBytesLEToUInt32(const void* in);
void QWordToEightBytesBE(unsigned long long value, void* out);
unsigned long long EightBytesBEToQWord(const void* in);

// 0 done, 1 the writer wrote short, 2 no transfer buffer.
int TransformReaderWriter(BReader& reader, BWriter& writer);

// [TVO:]type:%08d(length):data: into result.
void CreateReplyStreamBuffer(const unsigned char* data, int length, bool withPrefix, char blockType,
                             CBufferPointer& result);
