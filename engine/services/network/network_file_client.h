#pragma once
// A compiled glossary on a remote file server, read through the same file
// interface as a local one. One TCP connection, one request at a time, each
// followed by its reply. After any unexpected, missing or late reply the
// client can no longer tell where the next reply begins: it closes the
// connection and stays out of step (every operation then fails at once,
// and its user reads the local file) until Reconnect succeeds.
//
// Results: -10 means not in step, or the exchange failed.

#include "engine/foundation/files/file_streams.h"
#include "engine/services/network/network_file_protocol.h"
#include "engine/services/network/socket_transport.h"

#include <cstdint>
#include <memory>

// The port the file servers listen on.
inline constexpr int kNetworkFileServerPort = 9660;
// The result of an operation on a client that is not in step.
inline constexpr int kNetworkFileNotSynchronized = -10;

class CNetworkFileClient : public CSocketClient, public IBFileReader {
public:
  // Connects and reads the greeting; in step when both worked.
  CNetworkFileClient(const char* host, int port);
  // Says goodbye when in step.
  ~CNetworkFileClient() override;

  bool ReadGreeting();
  // 0 on success (position 0, file open); the server's error number, the
  // client still in step; -10 when not in step or when the exchange failed.
  // A path that cannot be sent safely is refused without an exchange (-10).
  int OpenFileForReading(const wchar_t* path) override;
  // True when the position is set (without an exchange when it is the
  // current one); false for a server error (position kept, still in step),
  // a negative position (no exchange), or a failed exchange.
  bool SetPosition(long long position) override;
  long long GetPosition() override;
  // The number of bytes received into buffer, at most count; the position
  // grows by what arrived. -10 when not in step or the reply was not a
  // block of at most count bytes; a count above INT_MAX is refused without
  // an exchange.
  int Read(void* buffer, unsigned count) override;
  long long GetSize() override;
  bool GetFileSize(const wchar_t* path, long long& size) override;
  void Close() override;
  void DescribeFile(const wchar_t* text);
  // Appends the server's statistics text (untrusted: escape it before
  // showing it anywhere).
  bool AddFileServerStatistics(TVO::BaseString<char>& statistics);
  // A new client with its own connection to the same server; the caller
  // takes a reference.
  CNetworkFileClient* Clone() const;
  // A fresh connection and greeting; true when in step again.
  bool Reconnect();

  bool IsSynchronized() const { return m_synchronized; }
  bool IsOpen() const { return m_open; }
  int AddRef() override;
  // Deletes the client when the count reaches 0.
  int Release() override;

private:
  // After a failed exchange: out of step, connection closed, and after a
  // time-out no reconnection for a while.
  void LoseStep();

  std::unique_ptr<CNetworkFileProtocol> m_protocol;
  int32_t m_count = 0;
  int64_t m_position = 0;
  bool m_open = false;
  bool m_synchronized = false;
};
