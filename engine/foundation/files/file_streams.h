#pragma once
// Files as readers and writers. The descriptor level (BLLFile and the
// reader and buffered writer over it) has 64-bit positions and reports
// through results; the stdio level (FileStarReader, ReadAheadFileReader,
// TextFileReader, FileStarWriter, BFileWriter, BFilePortionReader) serves
// text and small files.
//
// Constructors that open a file throw a heap BWString* with an English
// message when the open fails (a heap BString* for failed seeks); the
// catcher deletes it.

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

// The reference-counted file through which glossary files are read.
class IBFileReader {
public:
  virtual ~IBFileReader() = default;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual bool GetFileSize(const wchar_t* path, long long& size) = 0;
  virtual long long GetSize() = 0;
  virtual int OpenFileForReading(const wchar_t* path) = 0;
  virtual int Read(void* buffer, unsigned count) = 0;
  virtual bool SetPosition(long long position) = 0;
  virtual long long GetPosition() = 0;
  virtual void Close() = 0;
  // Reads at a position; what the position is afterwards is left open.
  // The bytes read, or 0 or less when none could be.
  virtual int ReadAt(long long position, void* buffer, unsigned count) {
    return SetPosition(position) ? Read(buffer, count) : -1;
  }
};

class BLLFile : public IBFileReader {
public:
  enum UsageType : int32_t {
    read = 0,
    readWrite = 1,
    createOrTruncate = 2,
    createNew = 3,
  };
  enum OpenResult : int32_t {
    success = 0,
    accessDenied = 1,
    fileExists = 2,
    badParameter = 3,
    noHandle = 4,
    pathNotFound = 5,
    unknownError = 6,
  };

  BLLFile() = default;
  ~BLLFile() override;
  BLLFile(const BLLFile&) = delete;
  BLLFile& operator=(const BLLFile&) = delete;

  // Files created get the permissions 0700 before the creation mask.
  OpenResult Open(const wchar_t* path, UsageType usage);
  int OpenFileForReading(const wchar_t* path) override { return Open(path, read); }
  void Close() override;
  int Read(void* buffer, unsigned count) override;
  // One positioned read of the file; the file's position stays where it was.
  int ReadAt(long long position, void* buffer, unsigned count) override;
  int Write(const void* data, unsigned count);
  // In expected-position mode a seek to the cached position makes no call.
  bool SetPosition(long long position) override;
  long long GetPosition() override;
  long long SetEndPosition();
  // Cuts the file to size bytes or lengthens it with zero bytes.
  bool Truncate(long long size);
  // The file's permission bits.
  bool SetMode(uint32_t mode);
  long long GetSize() override;
  bool GetFileSize(const wchar_t* path, long long& size) override;
  void EnableExpectedFilePosition(bool on) { m_expectedPosition = on; }
  int AddRef() override { return ++m_count; }
  int Release() override;
  bool IsOpen() const { return m_file != nullptr; }
  // -1 when closed or when the file environment has no descriptors.
  int GetDescriptor() const { return m_file ? m_file->Descriptor() : -1; }

  static const char* GetEnglishErrorString(OpenResult result);

private:
  std::unique_ptr<IFile> m_file;
  int64_t m_position = 0;
  bool m_expectedPosition = false;
  int32_t m_count = 0;
};

class BLLFileReader : public BPositionBasedReader64 {
public:
  explicit BLLFileReader(const WString& path);
  ~BLLFileReader() override;
  int ReadBytes(void* buffer, int count) override;
  void SetPosition(long long position) override { m_file.SetPosition(position); }
  int64_t GetPosition() override { return m_file.GetPosition(); }
  long long GetSize() { return m_file.GetSize(); }

private:
  BLLFile m_file;
};

// Where the file streams report failures that have no caller to return
// them to (a failed flush while a writer is destroyed): code 0xC0B178A0
// with the writer's type text and path. The log installs its reporter at
// start-up; until then nothing is reported.
using FileFailureReporter = int (*)(int code, const wchar_t* type, const wchar_t* id);
void SetFileFailureReporter(FileFailureReporter reporter);
inline constexpr int kWritingFailedCode = static_cast<int>(0xC0B178A0u);

// Gathers small writes into writes of up to its capacity; a write larger
// than the capacity goes straight to the file.
class BufferedFileWriter : public BWriter, public BPositionManipulator64 {
public:
  BufferedFileWriter(const WString& path, int capacity);
  // Flushes and closes; a failed flush is reported (never thrown).
  ~BufferedFileWriter() override;
  BufferedFileWriter(const BufferedFileWriter&) = delete;
  BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return file; }
  const wchar_t* GetWriterID() const override { return m_path.c_str(); }
  void SetPosition(long long position) override;
  int64_t GetPosition() override;
  // False when the remaining bytes could not be written.
  bool Close();
  bool _Flush();

private:
  unsigned char* m_buffer = nullptr;
  int32_t m_used = 0;
  int32_t m_capacity;
  BLLFile m_file;
  WString m_path;
};

class FileStarReader : public BPositionBasedReader {
public:
  explicit FileStarReader(FILE* stream);
  explicit FileStarReader(const WString& path);
  explicit FileStarReader(const char* path);
  ~FileStarReader() override;
  FileStarReader(const FileStarReader&) = delete;
  FileStarReader& operator=(const FileStarReader&) = delete;

  int ReadBytes(void* buffer, int count) override;
  void SetPosition(long position) override;
  int32_t GetPosition() override;
  virtual long GetSize();
  void SetCloseUponDestruction(bool close) { m_close = close; }
  void Close();

protected:
  FILE* m_stream = nullptr;
  bool m_close = false;
};

class ReadAheadFileReader : public FileStarReader {
public:
  ReadAheadFileReader(const WString& path, int capacity);
  ReadAheadFileReader(const char* path, int capacity);
  ~ReadAheadFileReader() override;

  int ReadBytes(void* buffer, int count) override;
  int PeekBuffered(const unsigned char** data) override { return m_buffer.Peek(data); }
  void SkipBuffered(int count) override { m_buffer.Skip(count); }
  bool UnreadByte() override { return m_buffer.Unread(); }
  void SetPosition(long position) override;
  int32_t GetPosition() override;

private:
  CReadAheadBuffer m_buffer;
};

// Counts lines (line feeds) as it reads and can tell a UTF-8 mark.
class TextFileReader : public ReadAheadFileReader {
public:
  TextFileReader(const WString& path, bool* startsWithUtf8Mark);
  TextFileReader(const char* path, bool* startsWithUtf8Mark);

  bool IsStartingUTF8Header();
  int ReadBytes(void* buffer, int count) override;
  void SkipBuffered(int count) override;
  bool UnreadByte() override;
  void SetPosition(long position) override;
  int GetLineNumber() const { return m_lineIndex + 1; }

private:
  void CountLines(const unsigned char* bytes, int n);

  int32_t m_position = 0;
  int32_t m_lineIndex = 0;
  std::vector<int32_t> m_lineEnds;
};

class FileStarWriter : public BWriter {
public:
  FileStarWriter(const WString& path, const WString& mode);
  FileStarWriter(const char* path, const char* mode);
  ~FileStarWriter() override;
  FileStarWriter(const FileStarWriter&) = delete;
  FileStarWriter& operator=(const FileStarWriter&) = delete;

  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return file; }
  const wchar_t* GetWriterID() const override { return m_path.c_str(); }
  long GetPosition();
  void SetPosition(long position);
  void Close();
  bool WriteUTF8Header();
  static bool WriteUTF8Header(FILE* stream);
  bool WriteLEUnicodeHeader();
  static bool WriteLEUnicodeHeader(FILE* stream);

private:
  FILE* m_stream = nullptr;
  bool m_ownsStream = false;
  WString m_path;
};

// Never throws: a writer whose open failed writes nothing.
class BFileWriter : public BWriter {
public:
  explicit BFileWriter(const WString& path);
  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return file; }
  const wchar_t* GetWriterID() const override { return m_path.c_str(); }
  void Close();
  bool IsOpen() const { return m_open; }

private:
  BFile m_file;
  bool m_open = false;
  WString m_path;
};

class BFilePortionReader : public BRandomAccessReader {
public:
  BFilePortionReader(const BFile& file, unsigned start, unsigned size);
  unsigned Read(unsigned offset, void* buffer, unsigned count, int callerId) override;
  unsigned GetSize() const override { return m_size; }

private:
  const BFile* m_file;
  uint32_t m_start;
  uint32_t m_size;
};
