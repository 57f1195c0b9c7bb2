#pragma once
// The compiled glossary's output file: a buffered writer over a file that
// takes the output's place only when committed, and writers of its own for
// sections written on other threads.

#include "platform/files/atomic_file.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The output: a buffered writer over a file that takes the output's place
// only when committed.
class CLookupOutputFile : public BWriter, public BPositionManipulator64 {
public:
  CLookupOutputFile(const TVO::BaseString<wchar_t>& path, int capacity);
  // A writer with a buffer of its own into the same file from a position on:
  // a section written on another thread while the file's writer writes what
  // comes before it. Flushed by FlushThrow; a failure of either fails both.
  CLookupOutputFile(CLookupOutputFile& file, uint64_t position, int capacity);
  ~CLookupOutputFile() override;
  CLookupOutputFile(const CLookupOutputFile&) = delete;
  CLookupOutputFile& operator=(const CLookupOutputFile&) = delete;

  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return file; }
  const wchar_t* GetWriterID() const override { return m_path.c_str(); }
  // Writes what is buffered first.
  void SetPosition(long long position) override;
  int64_t GetPosition() override { return m_position + m_used; }
  // Writes what is buffered; throws CWriteFailureException.
  void FlushThrow();
  // Writes the rest, syncs and moves the file over the output; throws.
  void Commit();
  // Removes the unfinished file.
  void Abandon();

private:
  bool Flush();
  bool WriteOut(const void* data, size_t count);

  TVO::BaseString<wchar_t> m_path;
  // The file and the lock that its writers take around every call on it;
  // the file's own writer owns both.
  std::unique_ptr<CAtomicFileWriter> m_ownFile;
  std::mutex m_ownLock;
  CAtomicFileWriter* m_file;
  std::mutex* m_lock;
  std::vector<unsigned char> m_buffer;
  size_t m_used = 0;
  uint64_t m_position = 0;  // of the buffer's first byte
  // The span written since the system was last asked to start writing it
  // to the disk (empty when both are equal).
  uint64_t m_pendingFrom = 0;
  uint64_t m_pendingTo = 0;
  bool m_failed = false;
};
