#include "engine/glossary/storage/serial_records_storage.h"

#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/random_numbers.h"
#include "engine/foundation/utils/byte_order.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

namespace {

constexpr int kPiece = 1 << 30;
constexpr int32_t kOffsetBytes = 8;
constexpr int kOffsetsPerWrite = 4096;

[[noreturn]] void Throw(const wchar_t* text) { throw new BWString(text); }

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

// A scratch file named folder + "Offsets_" + title + "_" + random hex + ".tmp".
std::unique_ptr<CEncryptedTemporaryFile> CreateOffsetsFile(const TVO::BaseString<wchar_t>& folder,
                                                           const TVO::BaseString<wchar_t>& title) {
  CRandomNumbersDistributor::Get();
  for (int attempt = 0; attempt < 100; ++attempt) {
    TVO::BaseString<wchar_t> path;
    path.Format(L"%lsOffsets_%ls_%06X.tmp", folder.c_str(), title.c_str(),
                static_cast<unsigned>(CRandomNumbersDistributor::GetRandomNumber()));
    if (auto file = CEncryptedTemporaryFile::CreateUnlessExists(path, false)) {
      return file;
    }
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

void CThreadedRecordsBufferExchange::Append(const void* bytes, uint32_t length) {
  // Records never join an index-ordered block.
  if (m_buffers[m_producer].byIndices) {
    MoveCurrentMemoryBufferToDisk();
  }
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  const uint64_t needed = uint64_t{b.used} + length;
  if (needed > UINT32_MAX) {
    throw COutOfMemoryException();
  }
  if (b.buffer.GetLength() < needed) {
    const uint64_t grown = std::max<uint64_t>(needed, std::min<uint64_t>(2 * needed, UINT32_MAX));
    b.buffer.Reallocate(static_cast<unsigned long>(std::max<uint64_t>(grown, kHandOverSize)));
  }
  if (length > 0) {
    memcpy(b.buffer.Get() + b.used, bytes, length);
  }
}

void CThreadedRecordsBufferExchange::AddRecord(const void* bytes, uint32_t length) {
  TVO_CRASH_GUARD(guard, L"TRBE::AR len=%d", static_cast<int>(length));
  if (!m_threadStarted) {
    m_storage->AddRecord(bytes, length);
    return;
  }
  Append(bytes, length);
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  b.offsets.push_back(b.used);
  b.used += length;
  if (b.used >= kHandOverSize) {
    MoveCurrentMemoryBufferToDisk();
  }
}

void CThreadedRecordsBufferExchange::AddSortedRecords(const void* bytes, uint32_t length,
                                                      const std::vector<uint32_t>& offsets) {
  TVO_CRASH_GUARD(guard, L"TRBE::ASR()");
  if (!m_threadStarted) {
    m_storage->AddSortedRecords(bytes, length, offsets);
    return;
  }
  Append(bytes, length);
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  for (uint32_t offset : offsets) {
    b.offsets.push_back(b.used + offset);
  }
  b.used += length;
  if (b.used >= kHandOverSize) {
    MoveCurrentMemoryBufferToDisk();
  }
}

void CThreadedRecordsBufferExchange::AddRecordsByIndicesOrder(const void* bytes, uint32_t length,
                                                              const std::vector<uint32_t>& indices,
                                                              const std::vector<uint32_t>& offsets) {
  TVO_CRASH_GUARD(guard, L"TRBE::ARBIO bs=%d", static_cast<int>(length));
  if (!m_threadStarted) {
    m_storage->AddRecordsByIndicesOrder(bytes, length, indices, offsets);
    return;
  }
  const CBufferPointer copy(bytes, length);
  AddRecords(copy, offsets, &indices);
}

void CThreadedRecordsBufferExchange::AddRecords(const CBufferPointer& block, const std::vector<uint32_t>& offsets,
                                                const std::vector<uint32_t>* indices) {
  TVO_CRASH_GUARD(guard, L"TRBE::AR()");
  if (!m_threadStarted) {
    if (indices != nullptr) {
      m_storage->AddRecordsByIndicesOrder(block, *indices, offsets);
    } else {
      m_storage->AddSortedRecords(block, offsets);
    }
    return;
  }
  // An index-ordered block is one buffer of its own.
  if (m_buffers[m_producer].used > 0) {
    MoveCurrentMemoryBufferToDisk();
  }
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  b.buffer = block;
  b.used = block.GetLength();
  b.offsets = offsets;
  if (indices != nullptr) {
    b.byIndices = true;
    b.indices = *indices;
  }
  if (b.used >= kHandOverSize) {
    MoveCurrentMemoryBufferToDisk();
  }
}

void CThreadedRecordsBufferExchange::MoveCurrentMemoryBufferToDisk() {
  TVO_CRASH_GUARD(guard, L"TRBE::MCMBTD()");
  CThreadStateManagementProtection lock(*m_states);
  m_buffers[m_producer].ready = true;
  AdvanceBuffer(m_producer);
  m_states->SetState(1);
  while (m_buffers[m_producer].ready && m_error >= 0) {
    m_states->WaitForState(0);
  }
  RaiseError();
  SSerialRecordsBuffer& b = m_buffers[m_producer];
  if (m_error < 0) {
    return;  // the writer has stopped; what is handed over now is not stored
  }
  b.used = 0;
  b.byIndices = false;
  b.offsets.clear();
  b.indices.clear();
  // A block shared with a caller is let go, never written into.
  if (b.buffer.GetShareCount() > 1) {
    b.buffer.Clear();
  }
}

void CThreadedRecordsBufferExchange::SetEndOfRecords() {
  TVO_CRASH_GUARD(guard, L"TRBE::SEOR()");
  if (!m_threadStarted || m_endDone) {
    return;
  }
  CThreadStateManagementProtection lock(*m_states);
  if (m_buffers[m_producer].used > 0 && m_error >= 0) {
    m_buffers[m_producer].ready = true;
    AdvanceBuffer(m_producer);
  }
  m_endRequested = true;
  m_states->SetState(1);
  m_states->WaitForState(2);
  m_endDone = true;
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
      bool ready = false;
      bool end = false;
      {
        CThreadStateManagementProtection lock(*m_states);
        m_states->WaitForState(1);
        ready = m_buffers[m_writer].ready;
        end = m_endRequested;
      }
      if (end && !ready) {
        break;
      }
      while (ready) {
        // The ready flag gives this thread the buffer, the storage's
        // counters and its files until it is cleared.
        SSerialRecordsBuffer& b = m_buffers[m_writer];
        if (b.byIndices) {
          m_storage->AddRecordsByIndicesOrder(b.buffer.Get(), b.used, b.indices, b.offsets);
        } else {
          m_storage->AddSortedRecords(b.buffer.Get(), b.used, b.offsets);
        }
        CThreadStateManagementProtection lock(*m_states);
        b.ready = false;
        AdvanceBuffer(m_writer);
        m_states->SetState(0);
        ready = m_buffers[m_writer].ready;
        end = m_endRequested;
      }
      if (end) {
        break;
      }
    }
  } catch (int code) {
    error = code;
  } catch (const CWriteFailureException&) {
    error = SerialRecordsCodes::kWritingFailed;
  } catch (BWString* text) {
    delete text;
    trace("Unhandled exception in s-r-w-t");
    error = SerialRecordsCodes::kWriterThreadFailed;
  } catch (BString* text) {
    delete text;
    trace("Unhandled exception in s-r-w-t");
    error = SerialRecordsCodes::kWriterThreadFailed;
  } catch (...) {
    trace("Unhandled exception in s-r-w-t");
    error = SerialRecordsCodes::kWriterThreadFailed;
  }
  CThreadStateManagementProtection lock(*m_states);
  if (error != 0) {
    // Any failure stops the writer: a code that would not read as one is
    // made one, so that the producer learns of it.
    m_error = error < 0 ? error : SerialRecordsCodes::kWriterThreadFailed;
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
