#include "engine/glossary/storage/masked_temporary_file.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/storage/storage_errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>


namespace {

using GlossaryStorageErrors::Throw;

// XORs whole blocks of 64 bytes with the 8-byte pattern; the bytes done.
// Masking costs a pass over every byte read or written, so it takes the
// widest vectors the processor has: 16-byte ones (the compiler's vector
// extension, SSE2 on x86-64) everywhere, 64-byte ones where AVX-512 runs.
int MaskBlocks16(const unsigned char* source, unsigned char* destination, int count, uint64_t pattern) {
  using Vector = uint64_t __attribute__((vector_size(16)));
  const Vector wide = {pattern, pattern};
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    Vector v[4];
    memcpy(v, source + i, sizeof v);
    v[0] ^= wide;
    v[1] ^= wide;
    v[2] ^= wide;
    v[3] ^= wide;
    memcpy(destination + i, v, sizeof v);
  }
  return i;
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) int MaskBlocks64(const unsigned char* source, unsigned char* destination,
                                                    int count, uint64_t pattern) {
  using Vector = uint64_t __attribute__((vector_size(64)));
  const Vector wide = {pattern, pattern, pattern, pattern, pattern, pattern, pattern, pattern};
  int i = 0;
  for (; i + 256 <= count; i += 256) {
    Vector v[4];
    memcpy(v, source + i, sizeof v);
    v[0] ^= wide;
    v[1] ^= wide;
    v[2] ^= wide;
    v[3] ^= wide;
    memcpy(destination + i, v, sizeof v);
  }
  return i;
}

bool HasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return has;
}
#endif

int MaskBlocks(const unsigned char* source, unsigned char* destination, int count, uint64_t pattern) {
  int done = 0;
#if defined(__x86_64__)
  if (HasAvx512()) {
    done = MaskBlocks64(source, destination, count, pattern);
  }
#endif
  return done + MaskBlocks16(source + done, destination + done, count - done, pattern);
}

}  // namespace

const char* GetOpenResultText(BLLFile::OpenResult result) {
  switch (result) {
    case BLLFile::success:
      return "Success";
    case BLLFile::accessDenied:
      return "Access denied";
    case BLLFile::fileExists:
      return "File exists";
    case BLLFile::badParameter:
      return "Bad parameter";
    case BLLFile::noHandle:
      return "No file handle available";
    case BLLFile::pathNotFound:
      return "Path not found";
    case BLLFile::unknownError:
      break;
  }
  return "Unknown error";
}

// ---- CEncryptedTemporaryFile -----------------------------------------------

CEncryptedTemporaryFile::CEncryptedTemporaryFile(const TVO::BaseString<wchar_t>& path, bool masked)
    : CEncryptedTemporaryFile(path, masked, nullptr) {}

CEncryptedTemporaryFile::CEncryptedTemporaryFile(const TVO::BaseString<wchar_t>& path, bool masked, SExists* exists)
    : m_path(path), m_masked(masked) {
  SetEncryptionBuffer();
  // Exclusive creation: an existing file (another object's, or anything
  // placed there) is never opened, let alone truncated.
  const BLLFile::OpenResult result = m_file.Open(path.c_str(), BLLFile::createNew);
  if (result == BLLFile::fileExists && exists != nullptr) {
    throw *exists;
  }
  if (result != BLLFile::success) {
    auto* text = new BWString();
    text->Format(MaskedFileMessages::kFailedOpen, path.c_str(), GetOpenResultText(result));
    throw text;
  }
  // Only this user may read what the compiler parks.
  m_file.SetMode(0600);
  m_file.EnableExpectedFilePosition(true);
}

std::unique_ptr<CEncryptedTemporaryFile> CEncryptedTemporaryFile::CreateUnlessExists(
    const TVO::BaseString<wchar_t>& path, bool masked) {
  SExists exists;
  try {
    return std::unique_ptr<CEncryptedTemporaryFile>(new CEncryptedTemporaryFile(path, masked, &exists));
  } catch (const SExists&) {
    errno = EEXIST;
    return nullptr;
  }
}

CEncryptedTemporaryFile::~CEncryptedTemporaryFile() {
  m_file.Close();
  UnicodeServices::DeleteFileByPath(m_path);
}

void CEncryptedTemporaryFile::SetEncryptionBuffer() {
  // Any value serves: the mask is never stored, so only this object can
  // read the file back.
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  for (int i = 0; i < 4; ++i) {
    m_mask[i] = static_cast<unsigned char>(now >> (8 * i));
  }
}

void CEncryptedTemporaryFile::EncodeOrDecode(const unsigned char* source, unsigned char* destination, int64_t offset,
                                             int count) const {
  int i = 0;
  // Up to 63 bytes one by one, so that the wide stores below start on a
  // 64-byte boundary of the destination (callers' buffers need not be
  // aligned, and stores that straddle cache lines cost).
  if (count >= 256) {
    const int head = static_cast<int>((64 - (reinterpret_cast<uintptr_t>(destination) & 63u)) & 63u);
    for (; i < head; ++i) {
      destination[i] = static_cast<unsigned char>(source[i] ^ m_mask[static_cast<uint64_t>(offset + i) & 3u]);
    }
  }
  // The mask repeats every 4 bytes, so 8 bytes at a time take one 64-bit
  // pattern that starts at the offset's place in the mask.
  unsigned char rotated[8];
  for (int k = 0; k < 8; ++k) {
    rotated[k] = m_mask[static_cast<uint64_t>(offset + i + k) & 3u];
  }
  uint64_t pattern = 0;
  memcpy(&pattern, rotated, sizeof pattern);
  i += MaskBlocks(source + i, destination + i, count - i, pattern);
  for (; i + 8 <= count; i += 8) {
    uint64_t v = 0;
    memcpy(&v, source + i, sizeof v);
    v ^= pattern;
    memcpy(destination + i, &v, sizeof v);
  }
  for (int k = 0; i < count; ++i, ++k) {
    destination[i] = static_cast<unsigned char>(source[i] ^ rotated[k]);
  }
}

int CEncryptedTemporaryFile::WriteBytes(const void* data, int count) {
  if (count <= 0) {
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  if (!m_masked) {
    const int written = m_file.Write(in, static_cast<unsigned>(count));
    if (written <= 0) {
      return 0;
    }
    m_position += written;
    m_size = std::max(m_size, m_position);
    return written;
  }
  if (!m_work) {
    // Default-initialised: the pages are touched only as far as writes use them.
    m_work.reset(new SWorkBuffer);
  }
  int total = 0;
  while (total < count) {
    const int chunk = std::min(count - total, kWorkChunk);
    EncodeOrDecode(in + total, m_work->bytes, m_position, chunk);
    const int written = m_file.Write(m_work->bytes, static_cast<unsigned>(chunk));
    if (written <= 0) {
      break;
    }
    m_position += written;
    m_size = std::max(m_size, m_position);
    total += written;
    if (written < chunk) {
      break;
    }
  }
  return total;
}

int CEncryptedTemporaryFile::ReadBytes(void* buffer, int count) {
  if (count <= 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  if (!m_masked) {
    const int got = m_file.Read(out, static_cast<unsigned>(count));
    if (got <= 0) {
      return 0;
    }
    m_position += got;
    return got;
  }
  // Read straight into the caller's buffer and unmasked there, a chunk at
  // a time, while the chunk is still in the cache. (Reading into the work
  // buffer and unmasking while copying out measured slower: the kernel's
  // copy is fast either way and the caller's bytes stay in the cache.)
  int total = 0;
  while (total < count) {
    const int chunk = std::min(count - total, kChunk);
    const int got = m_file.Read(out + total, static_cast<unsigned>(chunk));
    if (got <= 0) {
      break;
    }
    EncodeOrDecode(out + total, out + total, m_position, got);
    m_position += got;
    total += got;
    if (got < chunk) {
      break;
    }
  }
  return total;
}

void CEncryptedTemporaryFile::SetPosition(long long position) {
  if (position == m_position) {
    return;
  }
  if (position < 0 || !m_file.SetPosition(position)) {
    auto* text = new BWString();
    text->Format(MaskedFileMessages::kFailedSeek, static_cast<int>(static_cast<uint32_t>(position)));
    throw text;
  }
  m_position = position;
}

long long CEncryptedTemporaryFile::SetEndPosition() {
  const long long end = m_file.SetEndPosition();
  if (end < 0) {
    Throw(MaskedFileMessages::kFailedSeekEnd);
  }
  m_position = end;
  m_size = end;
  return end;
}

// ---- CSizeLimitedFileSeries -------------------------------------------------

CSizeLimitedFileSeries::CSizeLimitedFileSeries(const TVO::BaseString<wchar_t>& folder,
                                               const TVO::BaseString<wchar_t>& title, bool masked,
                                               uint64_t partLimit)
    : m_masked(masked), m_title(title), m_folder(folder), m_partLimit(partLimit) {
  if (partLimit == 0) {
    Throw(MaskedFileMessages::kBadPartLimit);
  }
  if (m_folder.empty() || m_folder.back() != L'/') {
    m_folder.push_back(L'/');
  }
  m_seriesNumber = DrawScratchNumber();
}

CSizeLimitedFileSeries::~CSizeLimitedFileSeries() { DeleteFiles(); }

CEncryptedTemporaryFile* CSizeLimitedFileSeries::AddFile() {
  constexpr int kAttempts = 100;
  const unsigned part = static_cast<unsigned>(m_parts.size() + 1);
  // The series keeps its number while its names are free; when someone
  // else's file has one, the series takes a new number.
  bool first = true;
  std::unique_ptr<CEncryptedTemporaryFile> file = CreateUnderFreshName(kAttempts, [&](uint32_t number) {
    if (!first) {
      m_seriesNumber = number;
    }
    first = false;
    TVO::BaseString<wchar_t> path;
    path.Format(L"%lsSLFS_%ls_%06X_%04X.tmp", m_folder.c_str(), m_title.c_str(), m_seriesNumber, part);
    return CEncryptedTemporaryFile::CreateUnlessExists(path, m_masked);
  });
  if (file) {
    m_parts.push_back(std::move(file));
    return m_parts.back().get();
  }
  auto* text = new BWString();
  text->Format(MaskedFileMessages::kFailedOpen, m_title.c_str(), GetOpenResultText(BLLFile::fileExists));
  throw text;
}

void CSizeLimitedFileSeries::DeleteFiles() {
  m_parts.clear();
  m_currentPart = -1;
}

const wchar_t* CSizeLimitedFileSeries::GetWriterID() const {
  if (m_currentPart >= 0 && static_cast<size_t>(m_currentPart) < m_parts.size()) {
    return m_parts[static_cast<size_t>(m_currentPart)]->GetWriterID();
  }
  return m_title.c_str();
}

int CSizeLimitedFileSeries::WriteBytes(const void* data, int count) {
  TVO_CRASH_GUARD(guard, L"SLFS::WBs cpos=0x%llX", static_cast<unsigned long long>(m_position));
  if (count <= 0) {
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  uint64_t k = static_cast<uint64_t>(m_position) / m_partLimit;
  if (k > m_parts.size()) {
    return 0;
  }
  int total = 0;
  while (total < count) {
    CEncryptedTemporaryFile* part = nullptr;
    if (k == m_parts.size()) {
      part = AddFile();
    } else {
      part = m_parts[static_cast<size_t>(k)].get();
      // Each part stands at the series position's offset in it (a seek to
      // where a part already stands costs nothing).
      part->SetPosition(static_cast<long long>(static_cast<uint64_t>(m_position) % m_partLimit));
    }
    const uint64_t room = m_partLimit - static_cast<uint64_t>(m_position) % m_partLimit;
    const int chunk = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(count - total), room));
    m_currentPart = static_cast<int32_t>(k);
    const int written = part->WriteBytes(in + total, chunk);
    if (written > 0) {
      m_position += written;
      total += written;
      m_end = std::max(m_end, m_position);
    }
    if (written < chunk) {
      break;
    }
    ++k;
  }
  return total;
}

int CSizeLimitedFileSeries::ReadBytes(void* buffer, int count) {
  TVO_CRASH_GUARD(guard, L"SLFS::RBs cpos=0x%llX", static_cast<unsigned long long>(m_position));
  if (count <= 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t k = static_cast<uint64_t>(m_position) / m_partLimit;
  int total = 0;
  while (total < count && k < m_parts.size()) {
    CEncryptedTemporaryFile* part = m_parts[static_cast<size_t>(k)].get();
    part->SetPosition(static_cast<long long>(static_cast<uint64_t>(m_position) % m_partLimit));
    const uint64_t room = m_partLimit - static_cast<uint64_t>(m_position) % m_partLimit;
    const int chunk = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(count - total), room));
    const int got = part->ReadBytes(out + total, chunk);
    if (got > 0) {
      m_position += got;
      total += got;
    }
    if (got < chunk) {
      break;
    }
    ++k;
  }
  return total;
}

void CSizeLimitedFileSeries::SetPosition(long long position) {
  if (position == m_position) {
    return;
  }
  if (position < 0 || position > m_end) {
    Throw(MaskedFileMessages::kBadSeriesSeek);
  }
  const uint64_t p = static_cast<uint64_t>(position);
  // At the end on a part boundary no part is sought: the next write
  // creates the next part.
  if (!(position == m_end && p % m_partLimit == 0)) {
    const uint64_t k = p / m_partLimit;
    if (k >= m_parts.size()) {
      return;
    }
    m_parts[static_cast<size_t>(k)]->SetPosition(static_cast<long long>(p % m_partLimit));
  }
  m_position = position;
}

long long CSizeLimitedFileSeries::SetEndPosition() {
  SetPosition(m_end);
  return m_end;
}
