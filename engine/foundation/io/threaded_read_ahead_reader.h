#pragma once
// A reader that reads its source on a thread of its own, into a ring of
// buffers ahead of the caller, so that the source's work (decompression, for
// one) overlaps with what the caller does with the bytes.
//
// The caller gets the source's bytes in order and then the end, just as it
// would reading the source directly: every read is whole unless the source
// has ended, and an exception the source throws is thrown to the caller when
// it has read every byte that came before it.

#include "engine/foundation/io/stream_interfaces.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CThreadedReadAheadReader : public BReader {
public:
  // Starts the thread (std::system_error when it cannot be started). The
  // source is read in pieces of bufferSize bytes, at most bufferCount of them
  // ahead of the caller.
  CThreadedReadAheadReader(std::unique_ptr<BReader> source, int bufferSize, int bufferCount);
  // Stops the thread after the piece it is reading.
  ~CThreadedReadAheadReader() override;
  CThreadedReadAheadReader(const CThreadedReadAheadReader&) = delete;
  CThreadedReadAheadReader& operator=(const CThreadedReadAheadReader&) = delete;

  int ReadBytes(void* buffer, int count) override;

private:
  void ReadSource();
  // Hands the piece being read back to the thread and waits for the next
  // one; false at the end of the source.
  bool NextPiece();

  struct SPiece {
    std::unique_ptr<unsigned char[]> bytes;
    int length = 0;
  };

  std::unique_ptr<BReader> m_source;
  std::vector<SPiece> m_pieces;
  const int m_pieceSize;

  std::mutex m_mutex;
  std::condition_variable m_filled;
  std::condition_variable m_freed;
  // Under m_mutex: pieces filled by the thread and pieces handed back by the
  // caller (both count from the start; a piece's slot is its number modulo
  // the ring size), whether the source has ended and what it threw.
  size_t m_produced = 0;
  size_t m_consumed = 0;
  bool m_ended = false;
  bool m_stop = false;
  std::exception_ptr m_failure;

  // The caller's side: the unread bytes of the piece it holds.
  const unsigned char* m_read = nullptr;
  const unsigned char* m_end = nullptr;
  bool m_holding = false;
  bool m_finished = false;

  std::thread m_thread;
};
