#pragma once
// Scratch files of the glossary compiler. CEncryptedTemporaryFile is one
// scratch file, created when the object is built and deleted when it is
// destroyed, whose bytes may be masked on disk with a 4-byte value that
// only the object knows. The masking keeps the bytes from being read at a
// glance by someone who opens the file; it is not encryption and protects
// nothing from anyone who tries. CSizeLimitedFileSeries is one logical
// stream spread over a series of such files ("parts"), each holding at most
// a fixed number of bytes, created as writing proceeds.
//
// Both create their files exclusively with mode 0600 and never open or
// truncate a file that exists already. Failures are thrown as a heap
// BWString* naming the step; short transfers are not failures (they return
// the count; callers that need every byte use WriteBytesThrow).

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MaskedFileMessages {
inline constexpr const wchar_t kFailedOpen[] = L"Failed to open file: \"%ls\" - %hs";
inline constexpr const wchar_t kFailedSeek[] = L"Failed to seek to position: %d";
inline constexpr const wchar_t kFailedSeekEnd[] = L"Failed to seek to end of file";
inline constexpr const wchar_t kBadSeriesSeek[] = L"Bug: seeking to this position is not supported.";
// A part limit of 0 would divide by zero.
inline constexpr const wchar_t kBadPartLimit[] = L"Invalid part size limit of a file series: 0";
}  // namespace MaskedFileMessages

// The English text of a BLLFile open result.
const char* GetOpenResultText(BLLFile::OpenResult result);

class CEncryptedTemporaryFile : public BWriter, public BPositionBasedReader64 {
public:
  static constexpr int kChunk = 1 << 20;

  // Creates the file at path (which must not exist), mode 0600, open for
  // reading and writing.
  CEncryptedTemporaryFile(const TVO::BaseString<wchar_t>& path, bool masked);
  // The same, but null (and nothing thrown) when the path exists already.
  static std::unique_ptr<CEncryptedTemporaryFile> CreateUnlessExists(const TVO::BaseString<wchar_t>& path,
                                                                     bool masked);
  // Closes and deletes the file.
  ~CEncryptedTemporaryFile() override;
  CEncryptedTemporaryFile(const CEncryptedTemporaryFile&) = delete;
  CEncryptedTemporaryFile& operator=(const CEncryptedTemporaryFile&) = delete;

  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return file; }
  const wchar_t* GetWriterID() const override { return m_path.c_str(); }
  int ReadBytes(void* buffer, int count) override;
  // Seeking to the current position does nothing.
  void SetPosition(long long position) override;
  int64_t GetPosition() override { return m_position; }
  // Moves to the end of the file; its size.
  long long SetEndPosition();
  // The file's size without moving. Only this object writes the file (it
  // made it), so the size is kept as it writes instead of asked of the
  // system on every call.
  long long GetSize() const { return m_size; }

  const TVO::BaseString<wchar_t>& GetPath() const { return m_path; }
  bool IsMasked() const { return m_masked; }
  // Masks (or unmasks: the same operation) count bytes whose first byte
  // lies at the given file offset, copying them from source to destination
  // (which may be the same place) in one pass.
  void EncodeOrDecode(const unsigned char* source, unsigned char* destination, int64_t offset, int count) const;

private:
  struct SExists {};
  CEncryptedTemporaryFile(const TVO::BaseString<wchar_t>& path, bool masked, SExists* exists);
  void SetEncryptionBuffer();

  // Masked writes go out through this buffer, a quarter of a read chunk:
  // every open scratch file holds one, and a build keeps many open. Made on
  // the first masked write and never cleared, so a file only read, or not
  // masked, costs no memory for it.
  static constexpr int kWorkChunk = kChunk / 4;
  struct alignas(64) SWorkBuffer {
    unsigned char bytes[kWorkChunk];
  };

  TVO::BaseString<wchar_t> m_path;
  BLLFile m_file;
  int64_t m_position = 0;
  int64_t m_size = 0;
  std::unique_ptr<SWorkBuffer> m_work;
  bool m_masked;
  unsigned char m_mask[4] = {};
};

class CSizeLimitedFileSeries : public BWriter, public BPositionBasedReader64 {
public:
  static constexpr uint64_t s_qwDefaultMaximalFileSizeLimit = 0x100000000ull;

  // Parts are named folder + "SLFS_" + title + "_" + series number (6 hex
  // digits or more) + "_" + part number (4 or more, from 1) + ".tmp".
  // Throws kBadPartLimit for a limit of 0.
  CSizeLimitedFileSeries(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& title, bool masked,
                         uint64_t partLimit = s_qwDefaultMaximalFileSizeLimit);
  ~CSizeLimitedFileSeries() override;
  CSizeLimitedFileSeries(const CSizeLimitedFileSeries&) = delete;
  CSizeLimitedFileSeries& operator=(const CSizeLimitedFileSeries&) = delete;

  // Creates the next part. A name that exists already draws a new series
  // number for this and later parts.
  CEncryptedTemporaryFile* AddFile();
  // Deletes every part.
  void DeleteFiles();

  int WriteBytes(const void* data, int count) override;
  int ReadBytes(void* buffer, int count) override;
  int64_t GetPosition() override { return m_position; }
  // Throws kBadSeriesSeek before 0 or beyond the end.
  void SetPosition(long long position) override;
  long long SetEndPosition();
  WriterType GetWriterType() const override { return file; }
  // The part last written, or the title before any write.
  const wchar_t* GetWriterID() const override;

  int64_t GetEnd() const { return m_end; }
  size_t GetNumberOfParts() const { return m_parts.size(); }
  const CEncryptedTemporaryFile& GetPart(size_t index) const { return *m_parts[index]; }

private:
  bool m_masked;
  TVO::BaseString<wchar_t> m_title;
  TVO::BaseString<wchar_t> m_folder;
  uint64_t m_partLimit;
  int64_t m_position = 0;
  int64_t m_end = 0;
  uint32_t m_seriesNumber;
  int32_t m_currentPart = -1;
  std::vector<std::unique_ptr<CEncryptedTemporaryFile>> m_parts;
};
