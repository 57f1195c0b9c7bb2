#include "engine/glossary/storage/serial_records_storage.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/storage/storage_errors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr int kPiece = 1 << 30;
constexpr int32_t kOffsetBytes = 8;
constexpr int kOffsetsPerWrite = 4096;

using GlossaryStorageErrors::Throw;

void WriteAll(BWriter& writer, const void* bytes, uint64_t length) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  while (length > 0) {
    const int piece = static_cast<int>(std::min<uint64_t>(length, kPiece));
    writer.WriteBytesThrow(in, piece);
    in += piece;
    length -= static_cast<uint64_t>(piece);
  }
}

bool ReadAll(BReader& reader, void* buffer, uint64_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const int piece = static_cast<int>(std::min<uint64_t>(length, kPiece));
    const int got = reader.ReadBytes(out, piece);
    if (got != piece) {
      return false;
    }
    out += piece;
    length -= static_cast<uint64_t>(piece);
  }
  return true;
}

// A scratch file named folder + "Offsets_" + title + "_" + six hex digits + ".tmp".
std::unique_ptr<CEncryptedTemporaryFile> CreateOffsetsFile(const TVO::BaseString<wchar_t>& folder,
                                                           const TVO::BaseString<wchar_t>& title) {
  if (auto file = CreateUnderFreshName(100, [&](uint32_t number) {
        TVO::BaseString<wchar_t> path;
        std::unique_ptr<CEncryptedTemporaryFile> file;
        if (TemporaryStorage::ScratchName(folder, "Offsets", title.c_str(), ".tmp", number, path)) {
          file = CEncryptedTemporaryFile::CreateUnlessExists(path, false);
        }
        return file;
      })) {
    return file;
  }
  auto* text = new BWString();
  text->Format(MaskedFileMessages::kFailedOpen, title.c_str(), GetOpenResultText(BLLFile::fileExists));
  throw text;
}

TVO::BaseString<wchar_t> ScratchFolder() {
  TemporaryStorage* storage = TemporaryStorage::Get();
  if (!storage->IsReady()) {
    Throw(L"The temporary folder is not usable");
  }
  return storage->GetTemporaryFolder();
}

TVO::BaseString<wchar_t> WithSeparator(TVO::BaseString<wchar_t> folder) {
  if (folder.empty() || folder.back() != L'/') {
    folder.push_back(L'/');
  }
  return folder;
}

}  // namespace

// ---- CSerialRecordsStorage --------------------------------------------------

CSerialRecordsStorage::CSerialRecordsStorage(const TVO::BaseString<wchar_t>& title, bool withWriterThread)
    : CSerialRecordsStorage(ScratchFolder(), title, withWriterThread) {}

CSerialRecordsStorage::CSerialRecordsStorage(const TVO::BaseString<wchar_t>& folder,
                                             const TVO::BaseString<wchar_t>& title, bool withWriterThread)
    : m_title(title) {
  const TVO::BaseString<wchar_t> dir = WithSeparator(folder);
  m_offsetsFile = CreateOffsetsFile(dir, title);
  m_records = std::make_unique<CSizeLimitedFileSeries>(dir, title, true,
                                                       CSizeLimitedFileSeries::s_qwDefaultMaximalFileSizeLimit);
  if (withWriterThread) {
    m_exchange = std::make_unique<CThreadedRecordsBufferExchange>(this);
  }
}

CSerialRecordsStorage::~CSerialRecordsStorage() {
  // The exchange first: it stores what it still holds.
  m_exchange.reset();
  m_records.reset();
  m_offsetsFile.reset();
}

bool CSerialRecordsStorage::HasWriterThread() const { return m_exchange && m_exchange->IsThreadStarted(); }

void CSerialRecordsStorage::AppendOffsets(const int64_t* offsets, int32_t count) {
  if (count <= 0) {
    return;
  }
  if (!m_offsetsAtEnd) {
    m_offsetsFile->SetPosition(static_cast<long long>(m_totalRecords) * kOffsetBytes);
    m_offsetsAtEnd = true;
  }
  unsigned char bytes[kOffsetsPerWrite * kOffsetBytes];
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kOffsetsPerWrite);
    for (int32_t i = 0; i < n; ++i) {
      PutLeN(bytes + i * kOffsetBytes, static_cast<uint64_t>(offsets[done + i]), kOffsetBytes);
    }
    m_offsetsFile->WriteBytesThrow(bytes, n * kOffsetBytes);
    done += n;
  }
  m_totalRecords += count;
}

void CSerialRecordsStorage::AddRecord(const void* bytes, uint32_t length) {
  const int64_t offset = static_cast<int64_t>(m_totalBytes);
  // Records always go after the last one, even after a read moved the series.
  m_records->SetPosition(offset);
  WriteAll(*m_records, bytes, length);
  m_totalBytes += length;
  AppendOffsets(&offset, 1);
}

void CSerialRecordsStorage::AddSortedRecords(const void* bytes, uint32_t length,
                                             const std::vector<uint32_t>& offsets) {
  std::vector<int64_t> absolute(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    absolute[i] = static_cast<int64_t>(m_totalBytes + offsets[i]);
  }
  AppendOffsets(absolute.data(), static_cast<int32_t>(absolute.size()));
  m_records->SetPosition(static_cast<long long>(m_totalBytes));
  WriteAll(*m_records, bytes, length);
  m_totalBytes += length;
}

void CSerialRecordsStorage::AddRecordsByIndicesOrder(const void* bytes, uint32_t length,
                                                     const std::vector<uint32_t>& indices,
                                                     const std::vector<uint32_t>& offsets) {
  const size_t n = indices.size();
  if (offsets.size() != n) {
    Throw(L"Bug: one record offset per index is needed");
  }
  const auto* block = static_cast<const unsigned char*>(bytes);
  std::unique_ptr<unsigned char[]> ordered(new unsigned char[length > 0 ? length : 1]);
  std::vector<int64_t> absolute(n);
  uint64_t copied = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t k = indices[i];
    if (k >= n) {
      Throw(L"Bug: record index outside the block");
    }
    const uint32_t start = offsets[k];
    const uint32_t end = k + 1 < n ? offsets[k + 1] : length;
    if (start > end || end > length || copied + (end - start) > length) {
      Throw(L"Bug: record offsets outside the block");
    }
    memcpy(ordered.get() + copied, block + start, end - start);
    absolute[i] = static_cast<int64_t>(m_totalBytes + copied);
    copied += end - start;
  }
  AppendOffsets(absolute.data(), static_cast<int32_t>(n));
  m_records->SetPosition(static_cast<long long>(m_totalBytes));
  WriteAll(*m_records, ordered.get(), copied);
  m_totalBytes += copied;
}

void CSerialRecordsStorage::AddRecordDelayed(const void* bytes, uint32_t length) {
  if (m_exchange) {
    m_exchange->AddRecord(bytes, length);
  } else {
    AddRecord(bytes, length);
  }
}

void CSerialRecordsStorage::AddSortedRecordsDelayed(const void* bytes, uint32_t length,
                                                    const std::vector<uint32_t>& offsets) {
  if (m_exchange) {
    m_exchange->AddSortedRecords(bytes, length, offsets);
  } else {
    AddSortedRecords(bytes, length, offsets);
  }
}

void CSerialRecordsStorage::AddSortedRecordsDelayed(const CBufferPointer& block,
                                                    const std::vector<uint32_t>& offsets) {
  if (m_exchange) {
    m_exchange->AddRecords(block, offsets, nullptr);
  } else {
    AddSortedRecords(block, offsets);
  }
}

void CSerialRecordsStorage::AddRecordsByIndicesOrderDelayed(const void* bytes, uint32_t length,
                                                            const std::vector<uint32_t>& indices,
                                                            const std::vector<uint32_t>& offsets) {
  if (m_exchange) {
    m_exchange->AddRecordsByIndicesOrder(bytes, length, indices, offsets);
  } else {
    AddRecordsByIndicesOrder(bytes, length, indices, offsets);
  }
}

void CSerialRecordsStorage::SetEndOfRecords() {
  if (m_exchange) {
    m_exchange->SetEndOfRecords();
  }
}

void CSerialRecordsStorage::ReadIntoWindow(int32_t at, int32_t entry, int32_t count) {
  if (count <= 0) {
    return;
  }
  m_offsetsFile->SetPosition(static_cast<long long>(entry) * kOffsetBytes);
  unsigned char bytes[kOffsetsPerWrite * kOffsetBytes];
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kOffsetsPerWrite);
    if (m_offsetsFile->ReadBytes(bytes, n * kOffsetBytes) != n * kOffsetBytes) {
      Throw(L"Failed to read record offsets");
    }
    for (int32_t i = 0; i < n; ++i) {
      m_window[static_cast<size_t>(at + done + i)] = static_cast<int64_t>(GetLeN(bytes + i * kOffsetBytes, 8));
    }
    done += n;
  }
}

const int64_t* CSerialRecordsStorage::ReadOffsets(int32_t first, int32_t& count) {
  if (first < 0 || first >= m_totalRecords || count <= 0) {
    count = 0;
    return nullptr;
  }
  m_offsetsAtEnd = false;
  count = std::min(count, m_totalRecords - first);
  if (!m_window.empty() && first >= m_windowStart && first <= m_windowStart + m_windowCount) {
    // Keep what the window holds from first on and read on after it; the
    // window keeps the largest size ever asked.
    const int32_t kept = m_windowStart + m_windowCount - first;
    std::copy(m_window.begin() + (first - m_windowStart), m_window.begin() + (first - m_windowStart) + kept,
              m_window.begin());
    if (m_window.size() < static_cast<size_t>(count)) {
      m_window.resize(static_cast<size_t>(count));
    }
    const int32_t fill =
        static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_window.size()), m_totalRecords - first));
    ReadIntoWindow(kept, first + kept, fill - kept);
    m_windowStart = first;
    m_windowCount = std::max(fill, kept);
  } else {
    if (m_window.size() < static_cast<size_t>(count)) {
      m_window.resize(static_cast<size_t>(count));
    }
    ReadIntoWindow(0, first, count);
    m_windowStart = first;
    m_windowCount = count;
  }
  count = std::min(count, m_windowCount);
  return m_window.data();
}

void CSerialRecordsStorage::ReadSeries(int64_t position, unsigned char* out, uint64_t length) {
  if (length == 0) {
    return;
  }
  m_records->SetPosition(position);
  if (!ReadAll(*m_records, out, length)) {
    Throw(L"Failed to read serial records");
  }
}

void CSerialRecordsStorage::GetRecord(int32_t index, CBufferPointer& record) {
  int32_t count = 2;
  const int64_t* offsets = ReadOffsets(index, count);
  if (offsets == nullptr) {
    record.Clear();
    return;
  }
  const int64_t start = offsets[0];
  const int64_t end = count == 2 ? offsets[1] : static_cast<int64_t>(m_totalBytes);
  if (start < 0 || end < start || static_cast<uint64_t>(end) > m_totalBytes || end - start > UINT32_MAX) {
    Throw(L"Failed to read record offsets");
  }
  const uint64_t length = static_cast<uint64_t>(end - start);
  if (length == 0) {
    record.Clear();
    return;
  }
  record.Reallocate(static_cast<unsigned long>(length));
  ReadSeries(start, record.Get(), length);
}

void CSerialRecordsStorage::GetRecords(int32_t first, uint32_t budget, CBufferPointer& chunk,
                                       std::vector<uint32_t>& offsets) {
  offsets.clear();
  if (first < 0 || first >= m_totalRecords) {
    chunk.Clear();
    return;
  }
  const int32_t left = m_totalRecords - first;
  const double average = static_cast<double>(m_totalBytes) / m_totalRecords;
  // Records that are all empty fit any budget: take them all.
  const double estimate = average > 0 ? 2.0 + 1.5 * budget / average : static_cast<double>(left);
  int32_t count = estimate >= static_cast<double>(left) ? left : static_cast<int32_t>(estimate);
  const int64_t* window = ReadOffsets(first, count);
  int32_t end = first + count;
  for (int32_t i = 2; i < count; ++i) {
    // Differences in 64 bits: a stretch of records may pass 4 GiB.
    if (static_cast<uint64_t>(window[i] - window[0]) >= budget) {
      end = first + i;
      break;
    }
  }
  LoadRecords(first, end, window, chunk, offsets);
}

void CSerialRecordsStorage::LoadRecords(int32_t first, int32_t end, const int64_t* window, CBufferPointer& chunk,
                                        std::vector<uint32_t>& offsets) {
  // The window's last entry only ends the record before it.
  if (end < m_totalRecords) {
    end -= 1;
  }
  const int32_t n = end - first;
  const int64_t chunkEnd = end < m_totalRecords ? window[end - first] : static_cast<int64_t>(m_totalBytes);
  const uint64_t length = static_cast<uint64_t>(chunkEnd - window[0]);
  if (chunkEnd < window[0] || length > static_cast<uint64_t>(INT32_MAX)) {
    throw COutOfMemoryException();
  }
  offsets.resize(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    offsets[static_cast<size_t>(j)] = static_cast<uint32_t>(window[j] - window[0]);
  }
  if (length == 0) {
    chunk.Clear();
    return;
  }
  chunk.Reallocate(static_cast<unsigned long>(length));
  ReadSeries(window[0], chunk.Get(), length);
}

// ---- CThreadedRecordsBufferExchange -----------------------------------------

namespace {

// A waiting writer is woken once this many buffers are ready, and a
// compiling thread waiting for a free buffer once no more than this many
// are: a wake-up is a system call on the waking thread (some 40
// microseconds measured in a virtual machine, over a tenth of the time a
// buffer takes to write), so each one is made to cover several buffers.
constexpr int32_t kWakeAtReady = CThreadedRecordsBufferExchange::kBuffers / 2;

// The writer's failure code for the exception being handled.
int32_t WriterFailureCode() {
  try {
    throw;
  } catch (int code) {
    // Any failure stops the writer: a code that would not read as one is
    // made one, so that the compiling thread learns of it.
    return code < 0 ? code : SerialRecordsCodes::kWriterThreadFailed;
  } catch (const CWriteFailureException&) {
    return SerialRecordsCodes::kWritingFailed;
  } catch (...) {
    // Text thrown on the heap is freed; anything else only stops the writer.
    try {
      (void)TakeThrownText();
    } catch (...) {
    }
  }
  trace("Unhandled exception in s-r-w-t");
  return SerialRecordsCodes::kWriterThreadFailed;
}

}  // namespace

CThreadedRecordsBufferExchange::CThreadedRecordsBufferExchange(CSerialRecordsStorage* storage)
    : m_storage(storage), m_states(std::make_unique<CThreadStateManagement>(3, 0)) {
  try {
    m_thread = std::thread(&CThreadedRecordsBufferExchange::BufferExchangeThreadFunction, this);
    m_threadStarted = true;
  } catch (const std::system_error&) {
    // Without a thread every record is stored at once.
    m_threadStarted = false;
  }
}

CThreadedRecordsBufferExchange::~CThreadedRecordsBufferExchange() {
  TVO_CRASH_GUARD(guard, L"TRBE::~()");
  m_destroying = true;
  if (m_threadStarted && !m_endDone) {
    SetEndOfRecords();
  }
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

void CThreadedRecordsBufferExchange::RaiseError() const {
  if (m_error < 0 && !m_destroying) {
    throw static_cast<int>(m_error);
  }
}

bool CThreadedRecordsBufferExchange::UsesWriter() {
  if (m_stopped) {
    RaiseError();
  }
  return m_threadStarted && !m_endDone;
}

void CThreadedRecordsBufferExchange::PrepareToCopy(uint64_t extent) {
  if (!m_buffers[kBuffers - 1].scratch) {
    // All buffers at once, before any offset is taken: a record is never
    // left half copied for want of memory.
    for (SSerialRecordsBuffer& b : m_buffers) {
      if (!b.scratch) {
        b.scratch.reset(new (std::nothrow) SSerialRecordsBuffer::SScratch);
        if (!b.scratch) {
          throw COutOfMemoryException();
        }
      }
    }
  }
  // Offsets are kept in 32 bits from the buffer's start.
  if (m_buffers[m_producer].used + extent > UINT32_MAX) {
    HandOver(false);
  }
}

void CThreadedRecordsBufferExchange::CopyIn(const void* bytes, uint32_t length) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  while (length > 0 && !m_stopped) {
    SSerialRecordsBuffer& b = m_buffers[m_producer];
    const uint32_t n = std::min(length, kHandOverSize - b.used);
    memcpy(b.scratch->bytes + b.used, in, n);
    b.used += n;
    in += n;
    length -= n;
    if (b.used == kHandOverSize) {
      HandOver(false);
    }
  }
}

template <typename Store>
void CThreadedRecordsBufferExchange::StoreDirectly(Store store) {
  // A long record is not copied: the copy costs this thread over a quarter
  // of what writing costs, and the writer's pass over the copy is slower
  // than over local bytes, its cache lines coming from this thread's core.
  // When writing holds the compilation up, this thread waits for the writer
  // either way; it writes the record itself instead, at the speed of the
  // storage without a writer. (While the writer keeps up, this thread pays
  // for the write instead of the copy; the compiler's records and blocks
  // are shorter than a buffer.)
  if (!Drain()) {
    return;
  }
  // No buffer is ready: the storage's counters and files are this thread's
  // until it hands over the next one.
  try {
    store();
  } catch (...) {
    const int32_t code = WriterFailureCode();
    CThreadStateManagementProtection lock(*m_states);
    m_error = code;
    m_stopped = true;
  }
  RaiseError();
}

void CThreadedRecordsBufferExchange::AddRecord(const void* bytes, uint32_t length) {
  TVO_CRASH_GUARD(guard, L"TRBE::AR len=%d", static_cast<int>(length));
  if (!UsesWriter()) {
    m_storage->AddRecord(bytes, length);
    return;
  }
  if (length >= kHandOverSize) {
    StoreDirectly([&] { m_storage->AddRecord(bytes, length); });
    return;
  }
  PrepareToCopy(0);
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  b.offsets.push_back(b.used);
  CopyIn(bytes, length);
}

void CThreadedRecordsBufferExchange::AddSortedRecords(const void* bytes, uint32_t length,
                                                      const std::vector<uint32_t>& offsets) {
  TVO_CRASH_GUARD(guard, L"TRBE::ASR()");
  if (!UsesWriter()) {
    m_storage->AddSortedRecords(bytes, length, offsets);
    return;
  }
  if (length >= kHandOverSize) {
    StoreDirectly([&] { m_storage->AddSortedRecords(bytes, length, offsets); });
    return;
  }
  uint32_t extent = length;
  for (uint32_t offset : offsets) {
    extent = std::max(extent, offset);
  }
  PrepareToCopy(extent);
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  for (uint32_t offset : offsets) {
    b.offsets.push_back(b.used + offset);
  }
  CopyIn(bytes, length);
}

void CThreadedRecordsBufferExchange::AddRecordsByIndicesOrder(const void* bytes, uint32_t length,
                                                              const std::vector<uint32_t>& indices,
                                                              const std::vector<uint32_t>& offsets) {
  TVO_CRASH_GUARD(guard, L"TRBE::ARBIO bs=%d", static_cast<int>(length));
  if (!UsesWriter()) {
    m_storage->AddRecordsByIndicesOrder(bytes, length, indices, offsets);
    return;
  }
  if (length >= kHandOverSize) {
    StoreDirectly([&] { m_storage->AddRecordsByIndicesOrder(bytes, length, indices, offsets); });
    return;
  }
  const CBufferPointer copy(bytes, length);
  AddRecords(copy, offsets, &indices);
}

void CThreadedRecordsBufferExchange::AddRecords(const CBufferPointer& block, const std::vector<uint32_t>& offsets,
                                                const std::vector<uint32_t>* indices) {
  TVO_CRASH_GUARD(guard, L"TRBE::AR()");
  if (!UsesWriter()) {
    if (indices != nullptr) {
      m_storage->AddRecordsByIndicesOrder(block, *indices, offsets);
    } else {
      m_storage->AddSortedRecords(block, offsets);
    }
    return;
  }
  // A short block in order is cheaper to copy than to hand over alone.
  if (indices == nullptr && block.GetLength() < kHandOverSize) {
    AddSortedRecords(block.Get(), block.GetLength(), offsets);
    return;
  }
  // Any other block is a buffer of its own.
  if (m_buffers[m_producer].HoldsRecords()) {
    HandOver(false);
  }
  if (m_stopped) {
    return;
  }
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  b.shared = block;
  b.used = block.GetLength();
  b.offsets = offsets;
  if (indices != nullptr) {
    b.byIndices = true;
    b.indices = *indices;
  }
  HandOver(false);
}

void CThreadedRecordsBufferExchange::MoveCurrentMemoryBufferToDisk() {
  TVO_CRASH_GUARD(guard, L"TRBE::MCMBTD()");
  if (UsesWriter() && !m_stopped && m_buffers[m_producer].HoldsRecords()) {
    HandOver(true);
  }
}

void CThreadedRecordsBufferExchange::HandOver(bool wake) {
  TVO_CRASH_GUARD(guard, L"TRBE::HO()");
  CThreadStateManagementProtection lock(*m_states);
  m_buffers[m_producer].ready = true;
  ++m_readyCount;
  m_producer = Next(m_producer);
  const bool full = m_buffers[m_producer].ready;
  if (m_writerWaiting && (wake || full || m_readyCount >= kWakeAtReady)) {
    m_states->SetState(1);
  }
  while (m_buffers[m_producer].ready && m_error >= 0) {
    m_wakeProducerAt = kWakeAtReady;
    m_states->WaitForState(0);
  }
  m_wakeProducerAt = -1;
  if (m_error < 0) {
    // The writer has stopped; nothing handed over from now on is stored.
    m_stopped = true;
    RaiseError();
    return;
  }
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  b.used = 0;
  b.byIndices = false;
  b.offsets.clear();
  b.indices.clear();
  // A block shared with a caller is let go, never written into.
  b.shared.Clear();
}

bool CThreadedRecordsBufferExchange::Drain() {
  if (m_buffers[m_producer].HoldsRecords()) {
    HandOver(true);
  }
  CThreadStateManagementProtection lock(*m_states);
  if (m_writerWaiting && m_readyCount > 0) {
    m_states->SetState(1);
  }
  while (m_readyCount > 0 && m_error >= 0) {
    m_wakeProducerAt = 0;
    m_states->WaitForState(0);
  }
  m_wakeProducerAt = -1;
  if (m_error < 0) {
    m_stopped = true;
    RaiseError();
    return false;
  }
  return true;
}

void CThreadedRecordsBufferExchange::SetEndOfRecords() {
  TVO_CRASH_GUARD(guard, L"TRBE::SEOR()");
  if (!m_threadStarted || m_endDone) {
    return;
  }
  CThreadStateManagementProtection lock(*m_states);
  if (m_buffers[m_producer].HoldsRecords() && m_error >= 0) {
    m_buffers[m_producer].ready = true;
    ++m_readyCount;
    m_producer = Next(m_producer);
  }
  m_endRequested = true;
  m_states->SetState(1);
  m_states->WaitForState(2);
  m_endDone = true;
  // The writer has left: the buffers and the blocks shared with the caller
  // are let go now, not when the storage (read for long after) is destroyed.
  for (SSerialRecordsBuffer& b : m_buffers) {
    b = SSerialRecordsBuffer();
  }
  RaiseError();
}

void CThreadedRecordsBufferExchange::BufferExchangeThreadFunction(CThreadedRecordsBufferExchange* exchange) {
  TVO_CRASH_GUARD(guard, L"::BETF()");
  exchange->MainWriteThreadFunction();
}

void CThreadedRecordsBufferExchange::MainWriteThreadFunction() {
  TVO_CRASH_GUARD(guard, L"TRBE::MainWT()");
  int32_t error = 0;
  try {
    for (;;) {
      {
        CThreadStateManagementProtection lock(*m_states);
        while (!m_buffers[m_writer].ready && !m_endRequested) {
          m_writerWaiting = true;
          m_states->WaitForState(1);
        }
        m_writerWaiting = false;
        if (!m_buffers[m_writer].ready) {
          break;  // the end was asked for and everything is stored
        }
      }
      // The ready flag gives this thread the buffer, the storage's
      // counters and its files until it is cleared.
      SSerialRecordsBuffer& b = m_buffers[m_writer];
      if (b.byIndices) {
        m_storage->AddRecordsByIndicesOrder(b.shared.Get(), b.used, b.indices, b.offsets);
      } else {
        m_storage->AddSortedRecords(b.Bytes(), b.used, b.offsets);
      }
      CThreadStateManagementProtection lock(*m_states);
      b.ready = false;
      --m_readyCount;
      m_writer = Next(m_writer);
      if (m_readyCount <= m_wakeProducerAt) {
        m_states->SetState(0);
      }
    }
  } catch (...) {
    error = WriterFailureCode();
  }
  CThreadStateManagementProtection lock(*m_states);
  if (error != 0) {
    m_error = error;
  }
  m_states->SetState(2);
  if (!m_endRequested) {
    m_states->SetState(0);
  }
}

// ---- CSerialRecordsMemoryStorage ---------------------------------------------

CSerialRecordsMemoryStorage::CSerialRecordsMemoryStorage() : m_writer(std::make_unique<CDynamicBufferWriter>()) {}

void CSerialRecordsMemoryStorage::Reserve(uint32_t records, uint32_t recordSize) {
  const double bytes = static_cast<double>(records) * static_cast<double>(recordSize);
  if (bytes >= 2147483647.0) {
    throw COutOfMemoryException();
  }
  try {
    m_offsets.reserve(records);
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
  if (!m_writer->Reserve(static_cast<unsigned long>(bytes))) {
    throw COutOfMemoryException();
  }
}

uint32_t CSerialRecordsMemoryStorage::AddRecord(const void* bytes, uint32_t length) {
  const uint64_t at = m_writer->GetPosition();
  const uint64_t needed = at + length;
  // A record is stored whole or not at all.
  if (needed > UINT32_MAX || length > static_cast<uint32_t>(INT32_MAX) ||
      (needed > m_writer->GetCapacity() && !m_writer->Reserve(static_cast<unsigned long>(2 * needed)) &&
       !m_writer->Reserve(static_cast<unsigned long>(needed)))) {
    throw COutOfMemoryException();
  }
  try {
    m_offsets.push_back(static_cast<uint32_t>(at));
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
  m_writer->WriteBytes(bytes, static_cast<int>(length));
  return length;
}
