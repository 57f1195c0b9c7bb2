#pragma once
// Placement of compiled glossaries on remote file servers. A server
// configuration file says which servers serve this machine and how many
// bytes each holds; every registered file goes to one server by a greedy
// rule (largest file first, to the server with the most room left); and
// each request thread gets one connected client per server.
//
// Configuration file (UTF-8, a byte-order mark is skipped), one statement
// a line, key up to the first colon, case-sensitive:
//   Clients: host1 host2 ...   the following Server lines serve these
//                              machines (names compared without case)
//   Server: host capacity      capacity: digits, then K, M or G or nothing

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/services/network/network_file_client.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// "Finding file servers for client %ls in the configuration."
inline constexpr int kFindingFileServersCode = static_cast<int>(0xC0B600E7u);
// "Found file server %ls."
inline constexpr int kFoundFileServerCode = static_cast<int>(0xC0B600E8u);
// "Found %d network file servers."
inline constexpr int kFoundFileServersCountCode = static_cast<int>(0xC0B600E9u);

struct SNetworkFileServer {
  TVO::BaseString<char> host;
  int64_t capacity = 0;
  // Falls below 0 when the files do not fit.
  int64_t remaining = 0;
};

struct SNetworkFile {
  // The installed glossary's attributes object; not owned.
  void* key = nullptr;
  int64_t size = 0;
};

struct SNetworkFileSortPredicateBySize {
  bool operator()(const SNetworkFile& a, const SNetworkFile& b) const { return a.size > b.size; }
};

// One client per server, in server order; holds one reference on each.
class CNetworkFileReadersVector {
public:
  CNetworkFileReadersVector() = default;
  ~CNetworkFileReadersVector();
  CNetworkFileReadersVector(const CNetworkFileReadersVector&) = delete;
  CNetworkFileReadersVector& operator=(const CNetworkFileReadersVector&) = delete;

  // Takes a reference on client.
  void Add(CNetworkFileClient* client);
  size_t size() const { return m_clients.size(); }
  CNetworkFileClient* operator[](size_t index) const { return m_clients[index]; }

private:
  std::vector<CNetworkFileClient*> m_clients;
};

class CNetworkFileServersVector : public std::vector<SNetworkFileServer> {
public:
  // Replaces the list with the servers the file names for this machine;
  // false (list empty) when the file cannot be read, false (list
  // unchanged) when this machine's name cannot be had.
  bool ReadNetworkConfigurationFile(const TVO::BaseString<wchar_t>& path);
  void ResetRemainingMemoryCapacity();
  // -1 without servers; the lowest index among those with most room left.
  int GetServerIndexWithHighestRemainingCapacity() const;
  // Connects to every server at the same time, so that a first request
  // waits for one connection time-out, not one per server. A server that
  // cannot be reached still has its (out-of-step) client.
  CNetworkFileReadersVector* CreateNetworkFileReadersVector() const;

  // This machine's name as the "Clients" lines are matched against (empty:
  // the system's host name), and the servers' port.
  void SetClientHostName(const char* name) { m_clientHostName = name; }
  void SetServerPort(int port) { m_port = port; }

private:
  void ReadStatement(const TVO::BaseString<char>& line, const char* hostName, bool& listed, int& count);

  TVO::BaseString<char> m_clientHostName;
  int32_t m_port = kNetworkFileServerPort;
};

class CNetworkFilesVector : public std::vector<SNetworkFile> {
public:
  // Largest first; files of equal size keep their registration order.
  void Sort();
  // Removes the first file with the key.
  void DeleteFile(void* key);
};

class CNetworkFilesToServersMap : public std::map<void*, int> {};

class CNetworkFilesDistribution {
public:
  CNetworkFilesDistribution();
  ~CNetworkFilesDistribution();
  CNetworkFilesDistribution(const CNetworkFilesDistribution&) = delete;
  CNetworkFilesDistribution& operator=(const CNetworkFilesDistribution&) = delete;

  bool ReadFileNetworkConfigurationFile(const TVO::BaseString<wchar_t>& path);
  bool HasNetworkService() const { return !m_servers->empty(); }
  void RegisterFileForDistribution(void* key, long long size);
  // Forgets the file and its server: a key reused for another file must
  // not find the old one's server.
  void UnregisterFileForDistribution(void* key);
  // Forgets every file; assignments stay until the next update.
  void RemoveAllFiles();
  void UpdateNetworkFilesDistribution();
  int GetServerIndexForFile(void* key) const;
  CNetworkFileReadersVector* CreateNetworkFileReadersVector() const;

  const CNetworkFileServersVector& GetServers() const { return *m_servers; }
  void SetClientHostName(const char* name) { m_servers->SetClientHostName(name); }
  void SetServerPort(int port) { m_servers->SetServerPort(port); }

private:
  std::unique_ptr<CNetworkFileServersVector> m_servers;
  std::unique_ptr<CNetworkFilesVector> m_files;
  std::unique_ptr<CNetworkFilesToServersMap> m_assignments;
};
