#pragma once
// The compiler front end's scratch file: a masked temporary file that
// gathers the many small writes of parked definitions and embedded files
// into large ones and answers the small reads of the writer's read-back
// from a window of the file. Parking a definition writes five pieces and
// reading it back reads as many, twice; unbuffered, each was a system call.
//
// Writes are kept until Flush (or a read, or 1 MiB of them); the base
// class's GetSize and SetEndPosition do not see them, so callers flush
// before they ask (SeekToEnd does).

#include "engine/glossary/storage/masked_temporary_file.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBufferedScratchFile : public CEncryptedTemporaryFile {
public:
  static constexpr size_t kWriteBuffer = 1 << 20;
  static constexpr int kReadWindow = 1 << 16;

  // As the base: creates the file (which must not exist), masked.
  explicit CBufferedScratchFile(const TVO::BaseString<wchar_t>& path)
      : CEncryptedTemporaryFile(path, true), m_window(new unsigned char[kReadWindow]) {}

  // Keeps the bytes; all of them (a failure shows at Flush).
  int WriteBytes(const void* data, int count) override;
  int ReadBytes(void* buffer, int count) override;
  void SetPosition(long long position) override;
  int64_t GetPosition() override { return m_position; }
  // Writes what is kept; throws CWriteFailureException when it cannot.
  void Flush();
  // Flushes and moves to the end; the file's size.
  long long SeekToEnd();

private:
  int64_t m_position = 0;
  std::vector<unsigned char> m_pending;
  int64_t m_pendingStart = 0;
  std::unique_ptr<unsigned char[]> m_window;
  int64_t m_windowStart = 0;
  int m_windowLength = 0;
};
