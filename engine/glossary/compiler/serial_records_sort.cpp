#include "engine/glossary/compiler/serial_records_sort.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/strings/string_classes.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

SerialRecordsStoragePtr CreateSortStorage(const TVO::BaseString<wchar_t>& title) {
  try {
    return std::make_shared<CSerialRecordsStorage>(title, false);
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
}

// ---- CReadAheadSerialRecords --------------------------------------------------

void CReadAheadSerialRecords::Set(unsigned bufferSize, CSerialRecordsStorage* storage, int first, int end) {
  m_storage = storage;
  m_bufferSize = bufferSize;
  m_firstLoaded = 0;
  m_next = first;
  m_end = end;
  m_offsets.clear();
}

bool CReadAheadSerialRecords::ReadNextRecord(const void** record, unsigned& length) {
  if (m_storage == nullptr || m_next >= m_end) {
    *record = nullptr;
    length = 0;
    return false;
  }
  if (m_next < m_firstLoaded || m_next >= m_firstLoaded + static_cast<int>(m_offsets.size())) {
    m_storage->GetRecords(m_next, m_bufferSize, m_buffer, m_offsets);
    m_firstLoaded = m_next;
    if (m_offsets.empty()) {
      throw new BWString(L"Failed to read serial records: the storage ends early");
    }
  }
  const size_t i = static_cast<size_t>(m_next - m_firstLoaded);
  const uint32_t start = m_offsets[i];
  const uint32_t stop = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_buffer.GetLength();
  *record = m_buffer.Get() + start;
  length = stop - start;
  ++m_next;
  return true;
}

// ---- CBlockedRecordsAppender ----------------------------------------------------

CBlockedRecordsAppender::CBlockedRecordsAppender(CSerialRecordsStorage* storage, uint32_t blockBytes)
    : m_storage(storage), m_capacity(blockBytes) {
  m_block.reset(new (std::nothrow) unsigned char[blockBytes]);
  if (!m_block) {
    throw COutOfMemoryException();
  }
}

void CBlockedRecordsAppender::Add(const void* record, uint32_t length) {
  if (length > m_capacity - m_used) {
    Flush();
    if (length > m_capacity) {
      m_storage->AddRecordDelayed(record, length);
      return;
    }
  }
  m_offsets.push_back(m_used);
  if (length > 0) {
    memcpy(m_block.get() + m_used, record, length);
  }
  m_used += length;
}

void CBlockedRecordsAppender::Flush() {
  if (m_offsets.empty()) {
    return;
  }
  m_storage->AddSortedRecordsDelayed(m_block.get(), m_used, m_offsets);
  m_offsets.clear();
  m_used = 0;
}

// ---- Unicode forms ---------------------------------------------------------------

int CompareUnicodeWordRecords(const unsigned char* left, const unsigned char* right) {
  for (size_t at = 4;; at += 4) {
    const uint32_t l = GetLeU32(left + at);
    const uint32_t r = GetLeU32(right + at);
    if (l == 0 || r == 0) {
      return (l == 0 ? 0 : 1) - (r == 0 ? 0 : 1);
    }
    if ((l & 0xFFFFu) != (r & 0xFFFFu)) {
      return (l & 0xFFFFu) < (r & 0xFFFFu) ? -1 : 1;
    }
  }
}

bool SUnicodeWordsComparePredicate::operator()(const void* left, const void* right) const {
  ++*m_counter;
  const int difference =
      CompareUnicodeWordRecords(static_cast<const unsigned char*>(left), static_cast<const unsigned char*>(right));
  if (*m_counter % 1000 == 0) {
    m_report->SetLocalProgress(*m_counter);
  }
  return difference < 0;
}

bool SUnicodeWordsComparePredicate::PrefixKey(const void* record, unsigned length, uint64_t key[2]) {
  // The code: the end 0x00; a unit 0 (of a character above U+FFFF, which
  // sorts after the end and before unit 1) 0x01; units 1 to 0x7D one byte
  // (the unit plus one); then two bytes 0x7F-0xFE and any, then 0xFF and two
  // bytes. The first byte gives the length, and bytes compare as units do.
  const auto* bytes = static_cast<const unsigned char*>(record);
  unsigned char code[16] = {};
  unsigned n = 0;
  bool whole = false;
  auto put = [&code, &n](unsigned byte) {
    if (n < sizeof code) {
      code[n++] = static_cast<unsigned char>(byte);
    }
  };
  for (unsigned at = 4; at + 4 <= length && n < sizeof code; at += 4) {
    const uint32_t c = GetLeU32(bytes + at);
    if (c == 0) {
      whole = true;
      break;
    }
    const uint32_t unit = c & 0xFFFFu;
    if (unit <= 0x7Du) {
      put(unit + 1);
    } else if (unit < 0x807Eu) {
      const uint32_t v = unit - 0x7Eu;
      put(0x7Fu + (v >> 8));
      put(v & 0xFFu);
    } else {
      const uint32_t v = unit - 0x807Eu;
      put(0xFFu);
      put(v >> 8);
      put(v & 0xFFu);
    }
  }
  key[0] = 0;
  key[1] = 0;
  for (unsigned i = 0; i < 8; ++i) {
    key[0] = key[0] << 8 | code[i];
    key[1] = key[1] << 8 | code[8 + i];
  }
  return whole;
}

// ---- Sweeping the files of dead builds -------------------------------------------------

namespace {

// An installation's compiled output ("Lookup_" + hexadecimal + ".tmp") or
// the writer's file beside it (that name + "." + six characters). Nothing
// else: the output may lie in the glossaries folder, where a glossary may
// be named anything.
bool IsInstallationOutputName(const std::string& name) {
  constexpr char kPrefix[] = "Lookup_";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  if (name.rfind(kPrefix, 0) != 0) {
    return false;
  }
  size_t i = kPrefixLength;
  while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i])) != 0) {
    ++i;
  }
  if (i == kPrefixLength || name.compare(i, 4, ".tmp") != 0) {
    return false;
  }
  i += 4;
  return i == name.size() || (name[i] == '.' && name.size() - i == 7);
}

bool IsBuildScratchName(const std::string& name) {
  for (const char* prefix : {"LkpBdr", "LkpGlsBdr", "SLFS_", "Offsets"}) {
    if (name.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return IsInstallationOutputName(name);
}

// Device and inode of every file that some process has open, as far as this
// user may see: a live build keeps each of its scratch files open from
// creation to deletion.
std::set<std::pair<uint64_t, uint64_t>> OpenFiles(IFileEnvironment& env) {
  std::set<std::pair<uint64_t, uint64_t>> open;
  std::vector<std::string> processes;
  env.ListFolder("/proc", processes);
  std::vector<std::string> descriptors;
  for (const std::string& process : processes) {
    if (process[0] < '0' || process[0] > '9') {
      continue;
    }
    const std::string fdFolder = "/proc/" + process + "/fd/";
    if (env.ListFolder(fdFolder, descriptors) != 0) {
      continue;
    }
    for (const std::string& fd : descriptors) {
      SFileInfo info;
      if (env.Stat(fdFolder + fd, info) == 0 && info.isRegular) {
        open.emplace(info.device, info.inode);
      }
    }
  }
  return open;
}

}  // namespace

int SweepDeadBuildFiles(const TVO::BaseString<wchar_t>& folder, int64_t minimumAgeSeconds) {
  std::string path;
  if (!NarrowFilePath(folder, path) || path.empty()) {
    return 0;
  }
  if (path.back() != '/') {
    path.push_back('/');
  }
  IFileEnvironment& env = FileEnvironment();
  // The names first, then who holds what open: a file created after the
  // listing is not a candidate, and one listed is held by its live owner.
  std::vector<std::string> names;
  if (env.ListFolder(path, names) != 0) {
    return 0;
  }
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return !IsBuildScratchName(name); }),
              names.end());
  // Only old files of this user may go: the open files of every process are
  // listed only when there is one, since a build's own fresh scratch files
  // are there whenever it makes another.
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const uint32_t user = static_cast<uint32_t>(geteuid());
  std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> candidates;
  for (const std::string& name : names) {
    const std::string file = path + name;
    SFileInfo info;
    if (env.Stat(file, info, false) != 0 || !info.isRegular || info.owner != user) {
      continue;
    }
    if (now - info.modified < minimumAgeSeconds) {
      continue;
    }
    candidates.push_back({file, {info.device, info.inode}});
  }
  if (candidates.empty()) {
    return 0;
  }
  const std::set<std::pair<uint64_t, uint64_t>> open = OpenFiles(env);
  int deleted = 0;
  for (const auto& [file, id] : candidates) {
    if (open.count(id) != 0) {
      continue;
    }
    if (env.Remove(file) == 0) {
      ++deleted;
    }
  }
  return deleted;
}
