#pragma once
// The client of a remote glossary file server as the glossary search uses
// it. The network service provides the real client; tests use doubles.

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/strings/base_string.h"

#include <vector>

class CNetworkFileClient : public IBFileReader {
public:
  virtual bool IsSynchronized() = 0;
  // True when the connection was made again.
  virtual bool Reconnect() = 0;
  // True while a file is open on this client.
  virtual bool IsOpen() = 0;
  // A new client to the same server, owned by the caller (Release).
  virtual CNetworkFileClient* Clone() = 0;
  virtual void DescribeFile(const TVO::BaseString<wchar_t>& title) = 0;
};

// One client per remote server, borrowed.
using CNetworkFileReadersVector = std::vector<CNetworkFileClient*>;
