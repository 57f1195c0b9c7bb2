#pragma once
// The engine's byte streams: readers that hand out bytes in order, writers
// that take bytes, position manipulators for streams that can seek, and
// random-access readers that read at an offset. BReader also reads text
// (tokens, lines) out of any byte reader, one unit at a time.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"

#include <cstdint>

template <class T>
class IDelimitersMap {
public:
  virtual bool IsDelimiter(T c) const = 0;
  virtual ~IDelimitersMap() = default;
};

class BReader {
public:
  virtual ~BReader() = default;
  // The number of bytes read; 0 at the end of the data.
  virtual int ReadBytes(void* buffer, int count) = 0;
  // Readers that hold bytes in memory let the text readers scan them in
  // place: the bytes that the next ReadBytes would deliver without going to
  // the source (0 when there are none, the default), and taking count of
  // them as if they had been read.
  virtual int PeekBuffered(const unsigned char** data) {
    (void)data;
    return 0;
  }
  virtual void SkipBuffered(int count) { (void)count; }
  // Gives back the one byte that the last ReadBytes delivered, so that the
  // next read delivers it again; false (the default) when the reader cannot.
  virtual bool UnreadByte() { return false; }

  // Skips bytes of skip (and zero bytes), then collects bytes up to one of
  // stop; returns the stop byte, or 0 at the end (result keeps what was
  // collected).
  char ReadUntilDelimiter(const char* skip, TVO::BaseString<char>& result, const char* stop);
  // Whole multibyte characters; set membership is tested on the lead byte.
  char ReadUntilDelimiter(const char* skip, TVO::BaseString<char>& result, const char* stop,
                          const IMultiByteGuide& guide);
  char ReadUntilDelimiter(const IDelimitersMap<char>& skip, TVO::BaseString<char>& result,
                          const IDelimitersMap<char>& stop, const IMultiByteGuide& guide);
  // 4-byte wide characters in host order.
  wchar_t ReadUntilDelimiter(const wchar_t* skip, TVO::BaseString<wchar_t>& result, const wchar_t* stop);
  // One line without its end (LF, CR or CR LF); false at the end of the
  // data, the line then holding the last, unterminated text. After a CR the
  // next byte is taken as the LF of a CR LF pair; when it is not one, it is
  // given back to readers that can take it (buffered and memory readers),
  // and dropped by the others.
  bool ReadTextLine(TVO::BaseString<char>& line);
  bool ReadTextLine(TVO::BaseString<char>& line, const IMultiByteGuide& guide);
  // 0 when the expected text follows (after skip bytes), else the first
  // differing byte; the end of the data before any byte gives -1.
  int ExpectReadingString(const char* skip, const char* expected);
};

class BWriter {
public:
  enum WriterType : int32_t {
    unknown = 0,
    file = 1,
    memory = 2,
    communication = 3,
    display = 4,
    ignore = 5,
    complex = 6,
  };

  virtual int WriteBytes(const void* data, int count) = 0;
  virtual ~BWriter() = default;
  virtual WriterType GetWriterType() const = 0;
  virtual const wchar_t* GetWriterID() const = 0;

  bool WriteString(const char* text);
  // Throws CWriteFailureException when fewer bytes were written.
  void WriteBytesThrow(const void* data, int count);
  static const wchar_t* GetWriterTypeStr(WriterType type);
};

class CWriteFailureException {
public:
  CWriteFailureException(BWriter::WriterType type, const wchar_t* id) : m_type(type), m_id(id) {}
  explicit CWriteFailureException(const BWriter& writer)
      : m_type(writer.GetWriterType()), m_id(writer.GetWriterID()) {}

  BWriter::WriterType GetWriterType() const { return m_type; }
  const wchar_t* GetWriterID() const { return m_id.c_str(); }
  const wchar_t* GetWriterTypeStr() const { return BWriter::GetWriterTypeStr(m_type); }

private:
  BWriter::WriterType m_type;
  TVO::BaseString<wchar_t> m_id;
};

class BPositionManipulator {
public:
  virtual void SetPosition(long position) = 0;
  virtual int32_t GetPosition() = 0;
  virtual ~BPositionManipulator() = default;
};

class BPositionManipulator64 {
public:
  virtual void SetPosition(long long position) = 0;
  virtual int64_t GetPosition() = 0;
  virtual ~BPositionManipulator64() = default;
};

class BPositionBasedReader : public BReader, public BPositionManipulator {};
class BPositionBasedReader64 : public BReader, public BPositionManipulator64 {};

class BRandomAccessReader {
public:
  virtual unsigned Read(unsigned offset, void* buffer, unsigned count, int callerId) = 0;
  virtual unsigned GetSize() const = 0;
  virtual ~BRandomAccessReader() = default;
};

class BRandomAccessReader64 {
public:
  virtual unsigned Read(uint64_t offset, void* buffer, unsigned count, int callerId) = 0;
  virtual uint64_t GetSize() const = 0;
  // The count bytes at offset where the reader already holds them in
  // memory, valid as long as the reader is, so that they need not be
  // copied; null when it does not hold them in one piece (then Read).
  virtual const unsigned char* View(uint64_t offset, uint64_t count) {
    (void)offset;
    (void)count;
    return nullptr;
  }
  virtual ~BRandomAccessReader64() = default;
};
