#include "engine/foundation/io/threaded_read_ahead_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

CThreadedReadAheadReader::CThreadedReadAheadReader(std::unique_ptr<BReader> source, int bufferSize,
                                                   int bufferCount)
    : m_source(std::move(source)),
      m_pieces(static_cast<size_t>(std::max(bufferCount, 1))),
      m_pieceSize(std::max(bufferSize, 1)) {
  // Left uninitialised: a piece is read only up to the length the source
  // filled, and clearing a megabyte of pieces per file opened costs more
  // than reading a small file.
  for (SPiece& piece : m_pieces) {
    piece.bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(m_pieceSize));
  }
  m_thread = std::thread(&CThreadedReadAheadReader::ReadSource, this);
}

CThreadedReadAheadReader::~CThreadedReadAheadReader() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_freed.notify_one();
  m_thread.join();
}

void CThreadedReadAheadReader::ReadSource() {
  const size_t ring = m_pieces.size();
  for (;;) {
    size_t number = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_freed.wait(lock, [&] { return m_stop || m_produced - m_consumed < ring; });
      if (m_stop) {
        return;
      }
      number = m_produced;
    }
    // The piece is the thread's alone until it is counted as produced.
    SPiece& piece = m_pieces[number % ring];
    int got = 0;
    bool ended = false;
    std::exception_ptr failure;
    try {
      while (got < m_pieceSize) {
        const int read = m_source->ReadBytes(piece.bytes.get() + got, m_pieceSize - got);
        if (read <= 0) {
          ended = true;
          break;
        }
        got += read;
      }
    } catch (...) {
      failure = std::current_exception();
      ended = true;
    }
    piece.length = got;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (got > 0) {
        ++m_produced;
      }
      m_ended = ended;
      // Handed over, not shared: the reader that rethrows it then holds the
      // only reference, and this thread never frees an exception the
      // reading thread may still be looking at.
      m_failure = std::move(failure);
    }
    m_filled.notify_one();
    if (ended) {
      return;
    }
  }
}

bool CThreadedReadAheadReader::NextPiece() {
  if (m_finished) {
    return false;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_holding) {
    ++m_consumed;
    m_holding = false;
    m_freed.notify_one();
  }
  m_filled.wait(lock, [&] { return m_produced > m_consumed || m_ended; });
  if (m_produced > m_consumed) {
    const SPiece& piece = m_pieces[m_consumed % m_pieces.size()];
    m_read = piece.bytes.get();
    m_end = m_read + piece.length;
    m_holding = true;
    return true;
  }
  m_finished = true;
  if (m_failure) {
    std::rethrow_exception(std::exchange(m_failure, nullptr));
  }
  return false;
}

int CThreadedReadAheadReader::ReadBytes(void* buffer, int count) {
  auto* out = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    if (m_read == m_end && !NextPiece()) {
      break;
    }
    const int n = static_cast<int>(std::min<std::ptrdiff_t>(count - done, m_end - m_read));
    memcpy(out + done, m_read, static_cast<size_t>(n));
    m_read += n;
    done += n;
  }
  return done;
}
