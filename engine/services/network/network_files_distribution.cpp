/*
 * Chooses a remote server for each registered file and opens connections to those servers. A
 * configuration file is read line by line into a list of servers with capacities, and registered
 * files wait in a second list. An update then sorts the files, gives them out by remaining room
 * and writes key-to-index pairs into a map. Callers therefore read the configuration, register
 * files and update before they ask for an index. That index is a position in the server list and
 * in the vector of clients built from it, so a reload calls for a new update and new clients.
 */
#include "engine/services/network/network_files_distribution.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <unistd.h>

namespace {

// Splits off the next word of line from pos (spaces before it skipped); the
// word ends at a space or the line's end.
TVO::BaseString<char> NextWord(const TVO::BaseString<char>& line, size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') {
    ++pos;
  }
  const size_t start = pos;
  while (pos < line.size() && line[pos] != ' ') {
    ++pos;
  }
  return TVO::BaseString<char>(line.c_str() + start, pos - start);
}

bool IsAllDigits(const TVO::BaseString<char>& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

CNetworkFileReadersVector::~CNetworkFileReadersVector() {
  for (CNetworkFileClient* client : m_clients) {
    client->Release();
  }
}

void CNetworkFileReadersVector::Add(CNetworkFileClient* client) {
  client->AddRef();
  m_clients.push_back(client);
}

bool CNetworkFileServersVector::ReadNetworkConfigurationFile(const TVO::BaseString<wchar_t>& path) {
  TVO_CRASH_GUARD(guard, L"NFSV::RNCF path=%ls", path.c_str());
  char hostName[200] = {};
  if (!m_clientHostName.empty()) {
    snprintf(hostName, sizeof hostName, "%s", m_clientHostName.c_str());
  } else if (gethostname(hostName, sizeof hostName - 1) != 0) {
    return false;
  }
  // Statements append to the list, so it is emptied first, but not before the host name is
  // settled, since the return above must leave the old servers alone.
  clear();
  bool listed = false;
  int count = 0;
  try {
    bool hasMark = false;
    TextFileReader reader(path, &hasMark);
    ReportLog(kFindingFileServersCode, hostName);
    TVO::BaseString<char> line;
    bool more = true;
    while (more) {
      more = reader.ReadTextLine(line);
      if (!line.empty()) {
        ReadStatement(line, hostName, listed, count);
      }
    }
  } catch (...) {
    TakeThrownText();
    clear();
    return false;
  }
  ReportLog(kFoundFileServersCountCode, count);
  return true;
}

void CNetworkFileServersVector::ReadStatement(const TVO::BaseString<char>& line, const char* hostName, bool& listed,
                                              int& count) {
  const size_t colon = line.find(':');
  // Without a colon the whole line is the key and nothing follows it, so a bare "Clients" names no
  // machine and ends the current listing.
  const TVO::BaseString<char> key(line.c_str(), colon == TVO::BaseString<char>::npos ? line.size() : colon);
  size_t pos = colon == TVO::BaseString<char>::npos ? line.size() : colon + 1;
  if (key == "Clients") {
    // The flag lives in the caller and carries over from line to line; each Clients line starts it
    // afresh, so a later one without this machine shuts out the Server lines after it.
    listed = false;
    while (pos < line.size() && !listed) {
      const TVO::BaseString<char> name = NextWord(line, pos);
      listed = !name.empty() && my_stricmp(name.c_str(), hostName) == 0;
    }
    return;
  }
  if (key != "Server" || !listed) {
    return;
  }
  const TVO::BaseString<char> host = NextWord(line, pos);
  if (host.empty() || pos >= line.size()) {
    return;  // No capacity.
  }
  while (pos < line.size() && line[pos] == ' ') {
    ++pos;
  }
  // For "10G" the number is "10" and the unit G. In "10g" no unit is found, so the number is the
  // whole "10g" and fails the digit test.
  const size_t end = std::min(line.find_first_of("MGK ", pos), line.size());
  const TVO::BaseString<char> number(line.c_str() + pos, end - pos);
  const char unit = end < line.size() ? line[end] : '\0';
  int64_t capacity = number.ToInt64();
  // The value stands as written; what was probably meant otherwise ("10g"
  // counts 0 bytes, "10 G" 10 bytes) is logged for the administrator.
  bool doubtful = !IsAllDigits(number);
  if (unit == ' ') {
    size_t rest = end;
    doubtful = doubtful || NextWord(line, rest).size() > 0;
  }
  if (unit == 'K' || unit == 'M' || unit == 'G') {
    const int shift = unit == 'K' ? 10 : (unit == 'M' ? 20 : 30);
    // INT64_MAX >> 30 is 8589934591, so 9000000000G would overflow the shift; such a line is
    // logged and dropped, unlike a doubtful one, which still adds its server.
    if (capacity < 0 || capacity > (INT64_MAX >> shift)) {
      ReportLog(kInvalidConfigurationValueCode, line.c_str());
      return;
    }
    capacity <<= shift;
  }
  in_addr address{};
  if (CSocketDataTransport::IsDigitsAndDots(host.c_str()) && !CSocketDataTransport::SetIPFromIPText(host.c_str(), address)) {
    doubtful = true;
  }
  if (doubtful) {
    ReportLog(kInvalidConfigurationValueCode, line.c_str());
  }
  SNetworkFileServer server;
  server.host = host;
  server.capacity = capacity;
  server.remaining = capacity;
  push_back(server);
  ReportLog(kFoundFileServerCode, host.c_str());
  ++count;
}

void CNetworkFileServersVector::ResetRemainingMemoryCapacity() {
  TVO_CRASH_GUARD(guard, L"NFSV::RRMC()");
  for (SNetworkFileServer& server : *this) {
    server.remaining = server.capacity;
  }
}

int CNetworkFileServersVector::GetServerIndexWithHighestRemainingCapacity() const {
  TVO_CRASH_GUARD(guard, L"NFSV::GSIWHRC()");
  int best = -1;
  for (size_t i = 0; i < size(); ++i) {
    // The first server is taken even with nothing left, so files are placed when none has room.
    // The strict comparison keeps the earlier of equals: with 30, 20, 30 left the answer is 0.
    if (best < 0 || (*this)[i].remaining > (*this)[static_cast<size_t>(best)].remaining) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

CNetworkFileReadersVector* CNetworkFileServersVector::CreateNetworkFileReadersVector() const {
  TVO_CRASH_GUARD(guard, L"NFSV::CFRV()");
  // One slot per server exists before the threads start, so they write to separate elements
  // without a lock, and the order does not depend on who connects first.
  std::vector<CNetworkFileClient*> clients(size(), nullptr);
  std::vector<std::thread> connecting;
  connecting.reserve(size());
  for (size_t i = 0; i < size(); ++i) {
    connecting.emplace_back([this, &clients, i] {
      clients[i] = new CNetworkFileClient((*this)[i].host.c_str(), m_port);
    });
  }
  // The threads use the local vector by reference and read this list, so they must be done before
  // the slots are read or the function returns.
  for (std::thread& thread : connecting) {
    thread.join();
  }
  auto* readers = new CNetworkFileReadersVector();
  for (CNetworkFileClient* client : clients) {
    readers->Add(client);
  }
  return readers;
}

void CNetworkFilesVector::Sort() {
  std::stable_sort(begin(), end(), SNetworkFileSortPredicateBySize());
}

void CNetworkFilesVector::DeleteFile(void* key) {
  TVO_CRASH_GUARD(guard, L"NFV::DF()");
  const auto found = std::find_if(begin(), end(), [key](const SNetworkFile& file) { return file.key == key; });
  if (found != end()) {
    erase(found);
  }
}

CNetworkFilesDistribution::CNetworkFilesDistribution()
    : m_servers(std::make_unique<CNetworkFileServersVector>()),
      m_files(std::make_unique<CNetworkFilesVector>()),
      m_assignments(std::make_unique<CNetworkFilesToServersMap>()) {}

CNetworkFilesDistribution::~CNetworkFilesDistribution() = default;

bool CNetworkFilesDistribution::ReadFileNetworkConfigurationFile(const TVO::BaseString<wchar_t>& path) {
  return m_servers->ReadNetworkConfigurationFile(path);
}

// The same key may be registered twice: both entries then use up room, the map keeps the server of
// the one placed last, and unregistering removes one entry.
void CNetworkFilesDistribution::RegisterFileForDistribution(void* key, long long size) {
  m_files->push_back(SNetworkFile{key, size});
}

void CNetworkFilesDistribution::UnregisterFileForDistribution(void* key) {
  m_files->DeleteFile(key);
  m_assignments->erase(key);
}

void CNetworkFilesDistribution::RemoveAllFiles() {
  m_files->clear();
}

void CNetworkFilesDistribution::UpdateNetworkFilesDistribution() {
  TVO_CRASH_GUARD(guard, L"NFD::UNFD()");
  if (m_files->empty() || m_servers->empty()) {
    return;
  }
  m_assignments->clear();
  m_servers->ResetRemainingMemoryCapacity();
  m_files->Sort();
  for (const SNetworkFile& file : *m_files) {
    const int index = m_servers->GetServerIndexWithHighestRemainingCapacity();
    (*m_assignments)[file.key] = index;
    SNetworkFileServer& server = (*m_servers)[static_cast<size_t>(index)];
    // Saturating: sizes come from the disk and capacities from the
    // configuration, neither may wrap the other around.
    int64_t remaining = 0;
    if (__builtin_sub_overflow(server.remaining, file.size, &remaining)) {
      // Taking away a positive size can overflow only downwards and a negative size only upwards,
      // so the sign picks the limit.
      remaining = file.size > 0 ? INT64_MIN : INT64_MAX;
    }
    server.remaining = remaining;
  }
}

int CNetworkFilesDistribution::GetServerIndexForFile(void* key) const {
  TVO_CRASH_GUARD(guard, L"NFD::GSIFF()");
  // A failed reload empties the servers but not the map, so an index left from before must not be
  // given out.
  if (m_servers->empty()) {
    return -1;
  }
  const auto found = m_assignments->find(key);
  return found == m_assignments->end() ? -1 : found->second;
}

CNetworkFileReadersVector* CNetworkFilesDistribution::CreateNetworkFileReadersVector() const {
  return m_servers->CreateNetworkFileReadersVector();
}
