#pragma once
// Stores of variable-length records for the glossary compiler's external
// sort. CSerialRecordsStorage appends records to a masked file series in the
// scratch folder and their start offsets to a second scratch file, and reads
// them back one by one or in chunks of whole records within a byte budget.
// CThreadedRecordsBufferExchange lets a writer thread store one memory
// buffer while the compiling thread fills the other. CSerialRecordsMemoryStorage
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
// compiling thread at its next hand-over or at SetEndOfRecords.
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
  // The block is shared with the writer thread, not copied.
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

struct SSerialRecordsBuffer {
  CBufferPointer buffer;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> indices;
  uint32_t used = 0;
  bool byIndices = false;
  bool ready = false;
};

// The double buffer between the compiling thread and the writer thread.
// The states: 0 a buffer was freed, 1 a buffer is ready (or the end was
// asked for), 2 the writer has left. The writer is a std::thread that the
// destructor joins.
class CThreadedRecordsBufferExchange {
public:
  static constexpr uint32_t kHandOverSize = 1u << 20;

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
  // Shares the block; indices may be null.
  void AddRecords(const CBufferPointer& block, const std::vector<uint32_t>& offsets,
                  const std::vector<uint32_t>* indices);
  void MoveCurrentMemoryBufferToDisk();
  void SetEndOfRecords();
  bool IsThreadStarted() const { return m_threadStarted; }

  static void BufferExchangeThreadFunction(CThreadedRecordsBufferExchange* exchange);

private:
  void MainWriteThreadFunction();
  static void AdvanceBuffer(int32_t& index) { index = 1 - index; }
  // Appends bytes to the producer buffer, growing it when needed.
  void Append(const void* bytes, uint32_t length);
  void RaiseError() const;

  CSerialRecordsStorage* m_storage;
  SSerialRecordsBuffer m_buffers[2];
  std::unique_ptr<CThreadStateManagement> m_states;
  bool m_endRequested = false;
  bool m_endDone = false;
  bool m_threadStarted = false;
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
