#pragma once
// Stores of variable-length records for the glossary compiler's external
// sort. CSerialRecordsStorage appends records to a masked file series in the
// scratch folder and their start offsets to a second scratch file, and reads
// them back one by one or in chunks of whole records within a byte budget.
// CThreadedRecordsBufferExchange lets a writer thread store the buffers the
// compiling thread has filled while it fills the next. CSerialRecordsMemoryStorage
// keeps records in one growing memory block.
//
// Offsets file: one 64-bit little-endian position per record, entry i at
// file offset 8 i; record i spans [offset i, offset i + 1) of the record
// series, the last one ends at the total bytes kept in memory.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/threads/thread_state_management.h"
#include "engine/glossary/storage/masked_temporary_file.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CThreadedRecordsBufferExchange;

namespace SerialRecordsCodes {
// The writer thread's failure codes, raised (as a thrown int) in the
// compiling thread at its next hand-over or at SetEndOfRecords. A long
// record that the compiling thread stores itself fails with them too, at once.
inline constexpr int kWritingFailed = static_cast<int>(0xC0B178A0u);  // "Writing failed to object: type=%ls ; id=%ls"
// Any other failure of the writer thread (allocation, a seek, anything
// unforeseen); it is traced as "Unhandled exception in s-r-w-t" first.
inline constexpr int kWriterThreadFailed = -2;
}  // namespace SerialRecordsCodes

class CSerialRecordsStorage {
public:
  // Both files go to the scratch folder (TemporaryStorage); throws a heap
  // BWString* when it is not usable.
  CSerialRecordsStorage(const TVO::BaseString<wchar_t>& title, bool withWriterThread);
  // The same in a folder of the caller's.
  CSerialRecordsStorage(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& title,
                        bool withWriterThread);
  // Finishes the writer thread's work, then deletes both files.
  virtual ~CSerialRecordsStorage();
  CSerialRecordsStorage(const CSerialRecordsStorage&) = delete;
  CSerialRecordsStorage& operator=(const CSerialRecordsStorage&) = delete;

  void AddRecord(const void* bytes, uint32_t length);
  void AddRecord(const CBufferPointer& record) { AddRecord(record.Get(), record.GetLength()); }
  // A block of records in the wanted order; offsets[i] starts record i.
  void AddSortedRecords(const void* bytes, uint32_t length, const std::vector<uint32_t>& offsets);
  void AddSortedRecords(const CBufferPointer& block, const std::vector<uint32_t>& offsets) {
    AddSortedRecords(block.Get(), block.GetLength(), offsets);
  }
  // The records of a block stored in the order of indices (one offset per index).
  void AddRecordsByIndicesOrder(const void* bytes, uint32_t length, const std::vector<uint32_t>& indices,
                                const std::vector<uint32_t>& offsets);
  void AddRecordsByIndicesOrder(const CBufferPointer& block, const std::vector<uint32_t>& indices,
                                const std::vector<uint32_t>& offsets) {
    AddRecordsByIndicesOrder(block.Get(), block.GetLength(), indices, offsets);
  }
  // Through the writer thread when there is one, else directly.
  void AddRecordDelayed(const void* bytes, uint32_t length);
  void AddRecordDelayed(const CBufferPointer& record) { AddRecordDelayed(record.Get(), record.GetLength()); }
  void AddSortedRecordsDelayed(const void* bytes, uint32_t length, const std::vector<uint32_t>& offsets);
  // A block of a buffer's length or more is shared with the writer thread,
  // not copied; a shorter one is copied like any other records.
  void AddSortedRecordsDelayed(const CBufferPointer& block, const std::vector<uint32_t>& offsets);
  void AddRecordsByIndicesOrderDelayed(const void* bytes, uint32_t length, const std::vector<uint32_t>& indices,
                                       const std::vector<uint32_t>& offsets);
  void AddRecordsByIndicesOrderDelayed(const CBufferPointer& block, const std::vector<uint32_t>& indices,
                                       const std::vector<uint32_t>& offsets) {
    AddRecordsByIndicesOrderDelayed(block.Get(), block.GetLength(), indices, offsets);
  }
  // Returns when every record handed to the writer thread is on disk.
  void SetEndOfRecords();
  void ExpectNumberOfRecords(int32_t) {}

  void AppendOffsets(const int64_t* offsets, int32_t count);
  // The offsets of records [first, first + count) (count shrinks at the
  // end); null and count 0 for a first outside the records.
  const int64_t* ReadOffsets(int32_t first, int32_t& count);
  // Record index's bytes; an empty buffer for an index outside the records.
  void GetRecord(int32_t index, CBufferPointer& record);
  // Whole records from first on that fit the budget (at least one), and
  // their offsets inside the chunk.
  void GetRecords(int32_t first, uint32_t budget, CBufferPointer& chunk, std::vector<uint32_t>& offsets);
  void LoadRecords(int32_t first, int32_t end, const int64_t* window, CBufferPointer& chunk,
                   std::vector<uint32_t>& offsets);

  const TVO::BaseString<wchar_t>& GetFileTitle() const { return m_title; }
  int32_t GetTotalNumRecords() const { return m_totalRecords; }
  uint64_t GetTotalBytes() const { return m_totalBytes; }
  bool HasWriterThread() const;

private:
  void ReadIntoWindow(int32_t at, int32_t entry, int32_t count);
  void ReadSeries(int64_t position, unsigned char* out, uint64_t length);

  std::unique_ptr<CEncryptedTemporaryFile> m_offsetsFile;
  std::unique_ptr<CSizeLimitedFileSeries> m_records;
  std::vector<int64_t> m_window;
  int32_t m_windowStart = 0;
  int32_t m_windowCount = 0;
  uint64_t m_totalBytes = 0;
  std::unique_ptr<CThreadedRecordsBufferExchange> m_exchange;
  TVO::BaseString<wchar_t> m_title;
  bool m_offsetsAtEnd = true;
  int32_t m_totalRecords = 0;
};

// One buffer of the exchange: the exchange's own block, into which records
// are copied, or a block shared with the caller.
struct SSerialRecordsBuffer {
  static constexpr uint32_t kSize = 1u << 20;
  struct alignas(64) SScratch {
    unsigned char bytes[kSize];
  };

  std::unique_ptr<SScratch> scratch;
  CBufferPointer shared;
  // The start of each record that begins here, counted from the buffer's
  // first byte; a record may go on into the next buffers, so an offset may
  // pass used.
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> indices;
  uint32_t used = 0;
  bool byIndices = false;
  bool ready = false;

  const unsigned char* Bytes() const {
    return shared.GetLength() > 0 ? shared.Get() : scratch ? scratch->bytes : nullptr;
  }
  bool HoldsRecords() const { return used > 0 || !offsets.empty(); }
};

// A ring of buffers between the compiling thread and the writer thread. The
// compiling thread copies records into its buffer and hands the buffer over
// when it is full; a record longer than the room left goes on in the next
// buffer, so buffers never grow. The writer stores the ready buffers in
// order. Records or a block given as bytes at least a buffer long are not
// copied: once the writer has stored what it was given, the compiling thread
// stores them itself (see StoreDirectly). The states: 0 the compiling thread
// may go on, 1 a buffer is ready (or the end was asked for), 2 the writer has
// left. The writer is a std::thread that the destructor joins.
class CThreadedRecordsBufferExchange {
public:
  static constexpr uint32_t kHandOverSize = SSerialRecordsBuffer::kSize;
  static constexpr int32_t kBuffers = 4;

  // Starts the writer thread; when it cannot be started every operation
  // stores directly.
  explicit CThreadedRecordsBufferExchange(CSerialRecordsStorage* storage);
  // Stores what is left (no writer failure is raised from here) and joins.
  virtual ~CThreadedRecordsBufferExchange();
  CThreadedRecordsBufferExchange(const CThreadedRecordsBufferExchange&) = delete;
  CThreadedRecordsBufferExchange& operator=(const CThreadedRecordsBufferExchange&) = delete;

  void AddRecord(const void* bytes, uint32_t length);
  void AddSortedRecords(const void* bytes, uint32_t length, const std::vector<uint32_t>& offsets);
  void AddRecordsByIndicesOrder(const void* bytes, uint32_t length, const std::vector<uint32_t>& indices,
                                const std::vector<uint32_t>& offsets);
  // Shares the block unless it is a short one in order; indices may be null.
  void AddRecords(const CBufferPointer& block, const std::vector<uint32_t>& offsets,
                  const std::vector<uint32_t>* indices);
  void MoveCurrentMemoryBufferToDisk();
  void SetEndOfRecords();
  bool IsThreadStarted() const { return m_threadStarted; }

  static void BufferExchangeThreadFunction(CThreadedRecordsBufferExchange* exchange);

private:
  void MainWriteThreadFunction();
  static int32_t Next(int32_t index) { return index + 1 < kBuffers ? index + 1 : 0; }
  // False when records are to be stored at once (no writer, or it has
  // finished); raises a failure of the writer seen before.
  bool UsesWriter();
  // Makes the buffers on first use, and hands the filling one over first
  // when offsets up to extent past its end would not fit in 32 bits.
  void PrepareToCopy(uint64_t extent);
  // Copies bytes into the buffers, handing each over as it fills.
  void CopyIn(const void* bytes, uint32_t length);
  // Hands the filling buffer to the writer (waking it at once when wake is
  // set) and waits until the next one is free.
  void HandOver(bool wake);
  // Waits until the writer has stored every buffer handed to it; false
  // when it failed instead.
  bool Drain();
  // Runs store on this thread once the writer has stored everything before;
  // a failure stops the exchange as a failure of the writer would.
  template <typename Store>
  void StoreDirectly(Store store);
  void RaiseError() const;

  CSerialRecordsStorage* m_storage;
  SSerialRecordsBuffer m_buffers[kBuffers];
  std::unique_ptr<CThreadStateManagement> m_states;
  bool m_endRequested = false;
  bool m_endDone = false;
  bool m_threadStarted = false;
  // Set by the compiling thread once it has seen the exchange stop on a failure.
  bool m_stopped = false;
  bool m_writerWaiting = false;
  // The count of ready buffers at which the writer wakes the compiling
  // thread, or -1 when that does not wait.
  int32_t m_wakeProducerAt = -1;
  int32_t m_readyCount = 0;
  int32_t m_producer = 0;
  int32_t m_writer = 0;
  int32_t m_error = 0;
  bool m_destroying = false;
  std::thread m_thread;
};

class CSerialRecordsMemoryStorage {
public:
  CSerialRecordsMemoryStorage();
  virtual ~CSerialRecordsMemoryStorage() = default;
  CSerialRecordsMemoryStorage(const CSerialRecordsMemoryStorage&) = delete;
  CSerialRecordsMemoryStorage& operator=(const CSerialRecordsMemoryStorage&) = delete;

  // Throws COutOfMemoryException when n records of the size cannot be held.
  void Reserve(uint32_t records, uint32_t recordSize);
  // Appends one record whole, or throws COutOfMemoryException and appends
  // nothing. Returns the length.
  uint32_t AddRecord(const void* bytes, uint32_t length);
  const std::vector<uint32_t>& GetRecordOffsets() const { return m_offsets; }
  const unsigned char* GetRecordByOffset(uint32_t offset) const { return m_writer->GetBuffer() + offset; }
  uint32_t GetBlockSize() const { return m_writer->GetPosition(); }

private:
  std::unique_ptr<CDynamicBufferWriter> m_writer;
  std::vector<uint32_t> m_offsets;
};
