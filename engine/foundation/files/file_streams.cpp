/*
 * Moves bytes between memory and files through readers and writers that differ in how they buffer
 * and track their position. BLLFile wraps an IFile and keeps a copy of the position, and
 * BufferedFileWriter gathers small writes in front of it. The FileStarReader family works on stdio
 * streams, each layer resting on the one below: ReadAheadFileReader adds a buffer, TextFileReader
 * a record of line ends that has to stay in step with each read, skip and seek. Most constructors
 * that take a path throw when the open fails, while BFileWriter keeps the outcome in m_open.
 */
#include "engine/foundation/files/file_streams.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>


namespace {

constexpr int kTextReadAhead = 0x100000;
constexpr int kForwardPiece = 4096;

std::atomic<FileFailureReporter> g_reporter{nullptr};

// Throws a pointer to a heap object, so a handler has to catch BString* and delete it.
[[noreturn]] void ThrowNarrow(const char* text) {
  throw new BString(text);
}

BWString WidePath(const char* path) {
  return BWString(path, kDefaultCodePage);
}

const char* VerbOf(char mode) {
  return mode == 'a' ? "append to" : mode == 'w' ? "create" : "open";
}

// Open passes on errno from the narrowing of the path as well as from the open itself, hence
// EILSEQ beside EINVAL.
BLLFile::OpenResult ResultOf(int error) {
  switch (error) {
    case EACCES:
      return BLLFile::accessDenied;
    case EEXIST:
      return BLLFile::fileExists;
    case EINVAL:
    case EILSEQ:
      return BLLFile::badParameter;
    case EMFILE:
      return BLLFile::noHandle;
    case ENOENT:
      return BLLFile::pathNotFound;
    default:
      return BLLFile::unknownError;
  }
}

}  // namespace

// Null turns reporting off. The pointer is atomic, so it can be changed while writers are being
// destroyed on other threads.
void SetFileFailureReporter(FileFailureReporter reporter) {
  g_reporter.store(reporter);
}

BLLFile::~BLLFile() {
  Close();
}

BLLFile::OpenResult BLLFile::Open(const wchar_t* path, UsageType usage) {
  // A second open would otherwise leak the first descriptor.
  Close();
  std::string narrow;
  if (!NarrowFilePath(path, narrow)) {
    return ResultOf(errno);
  }
  // createNew adds "x", so an existing file is refused and comes back as fileExists, while
  // createOrTruncate empties it. readWrite needs the file to exist.
  const char* mode = "rb";
  switch (usage) {
    case readWrite:
      mode = "r+b";
      break;
    case createOrTruncate:
      mode = "w+b";
      break;
    case createNew:
      mode = "w+xb";
      break;
    default:
      break;
  }
  m_file = FileEnvironment().Open(narrow, mode, 0700);
  if (!m_file) {
    return ResultOf(errno);
  }
  m_position = 0;
  return success;
}

void BLLFile::Close() {
  if (m_file) {
    m_file->Close();
    m_file.reset();
    m_position = 0;
  }
}

int BLLFile::Read(void* buffer, unsigned count) {
  if (!m_file) {
    errno = EBADF;
    return -1;
  }
  const int64_t n = m_file->Read(buffer, count);
  // m_position advances by the bytes really read, so a short read stays correct and a failure's -1
  // doesn't move it back.
  if (n > 0) {
    m_position += n;
  }
  return static_cast<int>(n);
}

// Reads at an absolute offset without touching m_position, so it can be mixed with sequential
// reads.
int BLLFile::ReadAt(long long position, void* buffer, unsigned count) {
  if (!m_file) {
    errno = EBADF;
    return -1;
  }
  if (position < 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(m_file->ReadAt(static_cast<uint64_t>(position), buffer, count));
}

int BLLFile::Write(const void* data, unsigned count) {
  if (!m_file) {
    errno = EBADF;
    return -1;
  }
  const int64_t n = m_file->Write(data, count);
  if (n > 0) {
    m_position += n;
  }
  return static_cast<int>(n);
}

bool BLLFile::SetPosition(long long position) {
  // With m_expectedPosition set, m_position is taken as the truth and a seek to the current place
  // is skipped. That holds only while each move of the file goes through this class.
  if (m_expectedPosition && position == m_position) {
    return true;
  }
  int64_t result = -1;
  if (m_file && m_file->Seek(position, SEEK_SET, &result) == 0) {
    m_position = result;
  }
  return result == position;
}

long long BLLFile::GetPosition() {
  if (m_expectedPosition) {
    return m_position;
  }
  int64_t at = -1;
  return m_file && m_file->Seek(0, SEEK_CUR, &at) == 0 ? at : -1;
}

// Besides reporting the end this moves there, so the next Write appends.
long long BLLFile::SetEndPosition() {
  int64_t result = -1;
  if (m_file && m_file->Seek(0, SEEK_END, &result) == 0) {
    m_position = result;
  }
  return result;
}

bool BLLFile::Truncate(long long size) {
  return m_file && size >= 0 && m_file->Truncate(static_cast<uint64_t>(size)) == 0;
}

bool BLLFile::SetMode(uint32_t mode) { return m_file && m_file->SetMode(mode) == 0; }

long long BLLFile::GetSize() {
  SFileInfo info;
  return m_file && m_file->Stat(info) == 0 ? static_cast<long long>(info.size) : -1;
}

bool BLLFile::GetFileSize(const wchar_t* path, long long& size) {
  return UnicodeServices::GetFileSize64(path, size);
}

int BLLFile::Release() {
  // The count is copied to a local because the member is gone after delete this. An object
  // released down to zero must have come from new.
  const int count = --m_count;
  if (count == 0) {
    delete this;
  }
  return count;
}

const char* BLLFile::GetEnglishErrorString(OpenResult result) {
  // Indexed by the enum value, so the texts must keep the order of OpenResult, and the range check
  // below relies on pathNotFound being the last one listed.
  static const char* const kTexts[] = {"success",           "access denied",      "file already exists",
                                       "bad parameter",     "no handle for file", "path not found"};
  return result >= 0 && result <= pathNotFound ? kTexts[result] : "unknown error";
}

BLLFileReader::BLLFileReader(const WString& path) {
  const BLLFile::OpenResult result = m_file.Open(path.c_str(), BLLFile::read);
  if (result != BLLFile::success) {
    ThrowFormattedText(L"Failed to open file \"%ls\" for reading: %s", path.c_str(), BLLFile::GetEnglishErrorString(result));
  }
}

BLLFileReader::~BLLFileReader() {
  m_file.Close();
}

int BLLFileReader::ReadBytes(void* buffer, int count) {
  return count > 0 ? m_file.Read(buffer, static_cast<unsigned>(count)) : 0;
}

BufferedFileWriter::BufferedFileWriter(const WString& path, int capacity)
    : m_capacity(capacity > 0 ? capacity : 0), m_path(path) {
  // With capacity 0 no buffer exists, and WriteBytes sends each write straight to the file.
  if (m_capacity > 0) {
    m_buffer = new (std::nothrow) unsigned char[static_cast<size_t>(m_capacity)];
    if (m_buffer == nullptr) {
      ThrowFormattedText(L"Not enough memoty while allocating %d bytes buffer", capacity);
    }
  }
  const BLLFile::OpenResult result = m_file.Open(path.c_str(), BLLFile::createOrTruncate);
  if (result != BLLFile::success) {
    // The destructor doesn't run for an object whose constructor throws, so the buffer has to be
    // freed here.
    delete[] m_buffer;
    ThrowFormattedText(L"Failed to open file \"%ls\" for writing: %s", path.c_str(), BLLFile::GetEnglishErrorString(result));
  }
}

BufferedFileWriter::~BufferedFileWriter() {
  if (!Close()) {
    // A destructor can't return the failure, so it goes to the reporter. It is loaded once into a
    // local, so the pointer tested is the one called. A writer closed earlier has an empty buffer
    // and isn't reported again.
    if (FileFailureReporter reporter = g_reporter.load()) {
      reporter(kWritingFailedCode, GetWriterTypeStr(file), m_path.c_str());
    }
  }
  delete[] m_buffer;
}

bool BufferedFileWriter::_Flush() {
  if (m_used == 0) {
    return true;
  }
  const int written = m_file.IsOpen() ? m_file.Write(m_buffer, static_cast<unsigned>(m_used)) : -1;
  // A short write counts as a failure too. The buffer is emptied either way, so the return value
  // is the one sign that bytes didn't reach the file.
  const bool all = written == m_used;
  m_used = 0;
  return all;
}

int BufferedFileWriter::WriteBytes(const void* data, int count) {
  if (count <= 0) {
    return 0;
  }
  // With capacity 8 and 6 bytes held, a write of 4 would make 10, so the 6 go out first and the 4
  // are then stored. The sum is taken in 64 bits so that a large count can't overflow it.
  if (m_used + static_cast<int64_t>(count) > m_capacity && !_Flush()) {
    return 0;
  }
  // Too big for the buffer even when empty, so it goes directly to the file. The flush above keeps
  // it behind the bytes written earlier. A failure's -1 becomes 0, as callers get a byte count.
  if (count > m_capacity) {
    return m_file.IsOpen() ? std::max(m_file.Write(data, static_cast<unsigned>(count)), 0) : 0;
  }
  memcpy(m_buffer + m_used, data, static_cast<size_t>(count));
  m_used += count;
  return count;
}

void BufferedFileWriter::SetPosition(long long position) {
  // Held bytes belong at the old position, so they have to go out before the seek.
  _Flush();
  m_file.SetPosition(position);
}

int64_t BufferedFileWriter::GetPosition() {
  // Held bytes count as written: with 100 in the file and 6 in the buffer this gives 106.
  return m_file.GetPosition() + m_used;
}

bool BufferedFileWriter::Close() {
  // The flush needs the file open, so it comes before the close.
  const bool flushed = _Flush();
  m_file.Close();
  return flushed;
}

FileStarReader::FileStarReader(FILE* stream) : m_stream(stream) {}

FileStarReader::FileStarReader(const WString& path) : m_stream(UnicodeServices::FileStarOpen(path, L"rb")), m_close(true) {
  if (m_stream == nullptr) {
    ThrowFormattedText(L"Failed to open file \"%ls\"", path.c_str());
  }
}

FileStarReader::FileStarReader(const char* path)
    : m_stream(FileEnvironment().OpenStream(path != nullptr ? path : "", "rb", 0666)), m_close(true) {
  if (m_stream == nullptr) {
    ThrowFormattedText(L"Failed to open file \"%ls\"", WidePath(path).c_str());
  }
}

FileStarReader::~FileStarReader() {
  // m_close is set by the constructors that open a path, so a stream they opened is closed here.
  if (m_close && m_stream != nullptr) {
    fclose(m_stream);
  }
}

int FileStarReader::ReadBytes(void* buffer, int count) {
  return count > 0 ? static_cast<int>(fread(buffer, 1, static_cast<size_t>(count), m_stream)) : 0;
}

void FileStarReader::SetPosition(long position) {
  if (fseek(m_stream, position, SEEK_SET) != 0) {
    ThrowNarrow("Failed to seek");
  }
}

int32_t FileStarReader::GetPosition() {
  return static_cast<int32_t>(ftell(m_stream));
}

long FileStarReader::GetSize() {
  // The size is found by seeking to the end, and the old place is restored afterwards.
  // ReadAheadFileReader depends on that, since it works out its position from ftell.
  const long here = ftell(m_stream);
  if (fseek(m_stream, 0, SEEK_END) != 0) {
    ThrowNarrow("Failed to seek to end of file");
  }
  const long end = ftell(m_stream);
  if (fseek(m_stream, here, SEEK_SET) != 0) {
    ThrowNarrow("Failed to seek to previous position");
  }
  return end;
}

void FileStarReader::Close() {
  // Closes the stream whatever m_close says, so one passed in by the caller is closed as well.
  if (m_stream != nullptr) {
    fclose(m_stream);
  }
  m_stream = nullptr;
  m_close = false;
}

ReadAheadFileReader::ReadAheadFileReader(const WString& path, int capacity)
    : FileStarReader(path), m_buffer(std::max(capacity, 1)) {}

ReadAheadFileReader::ReadAheadFileReader(const char* path, int capacity)
    : FileStarReader(path), m_buffer(std::max(capacity, 1)) {}

ReadAheadFileReader::~ReadAheadFileReader() = default;

int ReadAheadFileReader::ReadBytes(void* buffer, int count) {
  return m_buffer.Read(buffer, count, true, [this](unsigned char* to, int n) {
    return static_cast<int>(fread(to, 1, static_cast<size_t>(n), m_stream));
  });
}

int32_t ReadAheadFileReader::GetPosition() {
  // The stream stands at the end of the buffered bytes, ahead of the reader. With 4096 bytes
  // buffered from offset 0 and 10 consumed: 4096 - 4096 + 10 = 10.
  return static_cast<int32_t>(ftell(m_stream) - m_buffer.Valid() + m_buffer.Consumed());
}

void ReadAheadFileReader::SetPosition(long position) {
  const long s = ftell(m_stream);
  const long b = s - m_buffer.Valid();
  // The buffer covers offsets b up to but not including s, and a target in there just moves the
  // cursor. The place s itself has no buffered byte, so it takes the real seek, after which the
  // old bytes must be dropped.
  if (b <= position && position < s) {
    m_buffer.MoveTo(static_cast<int>(position - b));
    return;
  }
  FileStarReader::SetPosition(position);
  m_buffer.Drop();
}

TextFileReader::TextFileReader(const WString& path, bool* startsWithUtf8Mark)
    : ReadAheadFileReader(path, kTextReadAhead) {
  // With a null pointer the mark isn't looked for, and it then comes out as the first bytes read.
  if (startsWithUtf8Mark != nullptr) {
    *startsWithUtf8Mark = IsStartingUTF8Header();
  }
}

TextFileReader::TextFileReader(const char* path, bool* startsWithUtf8Mark)
    : ReadAheadFileReader(path, kTextReadAhead) {
  if (startsWithUtf8Mark != nullptr) {
    *startsWithUtf8Mark = IsStartingUTF8Header();
  }
}

bool TextFileReader::IsStartingUTF8Header() {
  unsigned char mark[3];
  // A mark that is found stays consumed, so reading goes on at offset 3. Otherwise, also for a
  // file shorter than three bytes, the rewind undoes the read and any line ends counted in it.
  if (ReadBytes(mark, 3) == 3 && memcmp(mark, szUtfByteSequence, 3) == 0) {
    return true;
  }
  SetPosition(0);
  return false;
}

int TextFileReader::ReadBytes(void* buffer, int count) {
  const int n = ReadAheadFileReader::ReadBytes(buffer, count);
  CountLines(static_cast<const unsigned char*>(buffer), n);
  return n;
}

void TextFileReader::SkipBuffered(int count) {
  const unsigned char* bytes = nullptr;
  PeekBuffered(&bytes);
  // Counted before the skip, while the peeked pointer still shows these bytes. count must not
  // exceed what PeekBuffered reports, because that many bytes are scanned.
  CountLines(bytes, count);
  ReadAheadFileReader::SkipBuffered(count);
}

bool TextFileReader::UnreadByte() {
  if (!ReadAheadFileReader::UnreadByte()) {
    return false;
  }
  const unsigned char* next = nullptr;
  // The byte given back is now the next one. If it is a line feed, its line isn't finished any
  // more; its entry in m_lineEnds stays and is matched again on the next read.
  if (PeekBuffered(&next) > 0 && *next == '\n') {
    --m_lineIndex;
  }
  --m_position;
  return true;
}

// Keeps two facts in step: m_lineIndex is the number of line feeds before m_position, and
// m_lineEnds holds their offsets. Reading "ab\ncd\n" from the start gives the offsets 2 and 5,
// index 2 and position 6.
void TextFileReader::CountLines(const unsigned char* bytes, int n) {
  const unsigned char* end = bytes + n;
  for (const unsigned char* p = bytes; p < end;) {
    const auto* lineFeed = static_cast<const unsigned char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lineFeed == nullptr) {
      break;
    }
    const int32_t at = m_position + static_cast<int32_t>(lineFeed - bytes);
    // After a seek back the same line feeds are met again; overwriting their entries instead of
    // appending keeps the list free of duplicates.
    if (static_cast<size_t>(m_lineIndex) < m_lineEnds.size()) {
      m_lineEnds[static_cast<size_t>(m_lineIndex)] = at;
    } else {
      m_lineEnds.push_back(at);
    }
    ++m_lineIndex;
    p = lineFeed + 1;
  }
  m_position += n;
}

void TextFileReader::SetPosition(long position) {
  const auto p = static_cast<int32_t>(position);
  if (p > m_position) {
    bool passed = false;
    // Hops over known line ends without reading. With ends at 2 and 5, going from 0 to 4 moves to
    // 3, then to 6, with the index at 2.
    while (static_cast<size_t>(m_lineIndex) < m_lineEnds.size() && m_position < p) {
      m_position = m_lineEnds[static_cast<size_t>(m_lineIndex)] + 1;
      ++m_lineIndex;
      passed = true;
    }
    if (m_position < p) {
      // Beyond every line end seen: read forward so that each byte is counted.
      ReadAheadFileReader::SetPosition(m_position);
      unsigned char piece[kForwardPiece];
      while (m_position < p) {
        const int want = std::min<int>(kForwardPiece, p - m_position);
        // The end of the file comes before the target: the reader stays at the end, with position
        // and line index matching what was read.
        if (ReadBytes(piece, want) <= 0) {
          return;
        }
      }
    } else if (passed && p < m_position) {
      // The last hop went past the target, so that line isn't finished: 4 lies before 6, and the
      // index goes back to 1.
      --m_lineIndex;
    }
  } else {
    // Going back drops each line end at or after the target. With ends at 2 and 5, position 3
    // gives index 1, but position 2 gives 0, as the line feed at 2 is still to be read.
    while (m_lineIndex > 0 && m_lineEnds[static_cast<size_t>(m_lineIndex - 1)] >= p) {
      --m_lineIndex;
    }
  }
  ReadAheadFileReader::SetPosition(p);
  m_position = p;
}

FileStarWriter::FileStarWriter(const WString& path, const WString& mode)
    : m_stream(UnicodeServices::FileStarOpen(path, mode)), m_ownsStream(true), m_path(path) {
  if (m_stream == nullptr) {
    // The first letter of the mode picks the verb, so "ab" reads "Failed to append to file". An
    // empty mode passes 0 and falls to "open".
    ThrowFormattedText(L"Failed to %s file: %ls", VerbOf(mode.empty() ? 0 : static_cast<char>(mode[0])), path.c_str());
  }
}

FileStarWriter::FileStarWriter(const char* path, const char* mode)
    : m_stream(FileEnvironment().OpenStream(path != nullptr ? path : "", mode, 0666)), m_ownsStream(true) {
  if (m_stream == nullptr) {
    ThrowFormattedText(L"Failed to %s file: %ls", VerbOf(mode[0]), WidePath(path).c_str());
  }
}

FileStarWriter::~FileStarWriter() {
  if (m_ownsStream && m_stream != nullptr) {
    fclose(m_stream);
  }
}

int FileStarWriter::WriteBytes(const void* data, int count) {
  return count > 0 && m_stream != nullptr ? static_cast<int>(fwrite(data, 1, static_cast<size_t>(count), m_stream))
                                          : 0;
}

long FileStarWriter::GetPosition() {
  return ftell(m_stream);
}

void FileStarWriter::SetPosition(long position) {
  if (fseek(m_stream, position, SEEK_SET) != 0) {
    ThrowNarrow("Failed to seek");
  }
}

void FileStarWriter::Close() {
  if (m_stream != nullptr) {
    fclose(m_stream);
  }
  m_stream = nullptr;
  m_ownsStream = false;
}

bool FileStarWriter::WriteUTF8Header() {
  return WriteBytes(szUtfByteSequence, 3) == 3;
}

bool FileStarWriter::WriteUTF8Header(FILE* stream) {
  return fwrite(szUtfByteSequence, 1, 3, stream) == 3;
}

bool FileStarWriter::WriteLEUnicodeHeader() {
  // The byte order mark U+FEFF with its low byte first, as UTF-16 little endian stores it.
  static const unsigned char kMark[2] = {0xFF, 0xFE};
  return WriteBytes(kMark, 2) == 2;
}

bool FileStarWriter::WriteLEUnicodeHeader(FILE* stream) {
  static const unsigned char kMark[2] = {0xFF, 0xFE};
  return fwrite(kMark, 1, 2, stream) == 2;
}

BFileWriter::BFileWriter(const WString& path) : m_path(path) {
  // The folders on the way to the file are made first, since the open wouldn't create them.
  // WriteBytes returns 0 while m_open is false.
  if (BFile::CreateDirectoryPathForFile(path, nullptr)) {
    m_open = m_file.Open(path, L"wb");
  }
}

int BFileWriter::WriteBytes(const void* data, int count) {
  return m_open && count > 0 ? m_file.Write(data, 1, static_cast<unsigned long>(count)) : 0;
}

void BFileWriter::Close() {
  m_file.Close();
  m_open = false;
}

BFilePortionReader::BFilePortionReader(const BFile& file, unsigned start, unsigned size)
    : m_file(&file), m_start(start), m_size(size) {}

unsigned BFilePortionReader::Read(unsigned offset, void* buffer, unsigned count, int callerId) {
  // Offsets are relative to the portion. Seeking on each read lets several portions share one
  // BFile in turn, though each read moves the file's own position. The test against m_size also
  // keeps the subtraction below from wrapping around.
  if (offset >= m_size || m_file->Seek(static_cast<int>(m_start + offset), SEEK_SET) != 0) {
    return 0;
  }
  // The count is cut at the portion's end: size 100, offset 90 and count 20 read 10 bytes.
  const int n = m_file->Read(buffer, 1, std::min(count, m_size - offset), callerId);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

BFilePortionReader* BFile::CreatePortionReader(unsigned offset, unsigned size) const {
  // The caller owns the reader and has to delete it. It keeps a pointer to this file, so the file
  // must outlive it.
  return new BFilePortionReader(*this, offset, size);
}
