#pragma once
// A connected TCP socket (IPv4) as the engine's byte reader and writer, so
// that lines and raw blocks travel with the same reading and writing calls
// as files and memory; and the client side that resolves a host, connects
// and reconnects.
//
// The socket is non-blocking and every wait goes through poll with the
// limits of network_timeouts.h: a peer that stops answering costs a bounded
// wait. Received bytes pass through a buffer, so a line ended by a lone CR
// can give back the byte after it (UnreadByte) instead of losing the first
// byte of a data block that follows.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/services/network/network_timeouts.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include <netinet/in.h>

class CSocketDataTransport : public BReader, public BWriter {
public:
  CSocketDataTransport();
  // Adopts a socket accepted by a server and its peer's address.
  CSocketDataTransport(int socket, const sockaddr_in& address);
  ~CSocketDataTransport() override;
  CSocketDataTransport(const CSocketDataTransport&) = delete;
  CSocketDataTransport& operator=(const CSocketDataTransport&) = delete;

  // Receives until size bytes have arrived, the peer closed, a receive
  // failed or a time limit passed; the number received.
  int ReadBytes(void* buffer, int size) override;
  int PeekBuffered(const unsigned char** data) override;
  void SkipBuffered(int count) override;
  bool UnreadByte() override;
  // Sends until every byte is out (or the send fails or times out); the
  // number of bytes sent, -1 when none could be.
  int WriteBytes(const void* data, int length) override;
  WriterType GetWriterType() const override { return communication; }
  const wchar_t* GetWriterID() const override { return L"SDT"; }

  bool IsInitialized() const { return m_initialized; }
  void Disconnect();
  void SetSocketOptions();
  void CalculateRemoteHost();
  void CalculateRemoteAddress();
  const TVO::BaseString<char>& GetRemoteHost() const { return m_remoteHost; }
  const TVO::BaseString<char>& GetRemoteAddress() const { return m_remoteAddress; }
  int GetDescriptor() const { return m_socket; }

  // Time limits. The values apply to every wait from now on; an exchange
  // (one request and its reply) also has a total limit, which grows with a
  // block the peer announces.
  void SetTimeouts(const SNetworkTimeouts& timeouts) { m_timeouts = timeouts; }
  const SNetworkTimeouts& GetTimeouts() const { return m_timeouts; }
  void StartExchange();
  void AllowForBlock(int64_t bytes);
  void EndExchange() { m_hasDeadline = false; }
  // Whether a wait ran out of time since the last StartExchange.
  bool HasTimedOut() const { return m_timedOut; }

  // True for text of only decimal digits and dots (also the empty text).
  static bool IsDigitsAndDots(const char* text);
  // A dotted IPv4 address exactly as inet_pton reads it; false (address
  // unchanged) for any other text.
  static bool SetIPFromIPText(const char* text, in_addr& address);
  // The IPv4 socket address of host and port: "any" (the wildcard) and
  // "localhost" in any case, a dotted address, or a name the resolver
  // knows. False for a null host, a port outside 0-65535, a digits-and-dots
  // text that is no address, or a name that does not resolve.
  static bool SetIPAddressStructure(const char* host, int port, sockaddr_in& address);

protected:
  // Takes a connected socket (non-blocking) as this transport's.
  void Adopt(int socket);

private:
  using Clock = std::chrono::steady_clock;

  // One receive of up to size bytes, waiting as the limits allow; the count,
  // 0 when the peer closed, -1 on failure or time-out.
  int ReceiveSome(void* buffer, int size);
  // Waits until the socket is ready for events; false on time-out (noted)
  // or failure.
  bool WaitFor(short events);

  TVO::BaseString<char> m_remoteHost;
  TVO::BaseString<char> m_remoteAddress;
  int32_t m_socket = -1;
  sockaddr_in m_address{};
  bool m_initialized = false;

  std::unique_ptr<unsigned char[]> m_buffer;
  int32_t m_begin = 0;
  int32_t m_end = 0;
  bool m_canUnread = false;

  SNetworkTimeouts m_timeouts;
  Clock::time_point m_deadline{};
  bool m_hasDeadline = false;
  bool m_timedOut = false;
};

class CSocketClient : public CSocketDataTransport {
public:
  // Connects at once; IsInitialized tells whether the connection stands.
  CSocketClient(const char* host, int port);

  // Resolves, connects within the connect time limit and sets the socket
  // options. A failed attempt closes its socket at once and starts the
  // reconnection pause.
  bool Connect();
  // Disconnect, then Connect; during the pause after a failed connection
  // or a time-out it answers false at once, without trying.
  bool Reconnect();
  // Starts the reconnection pause (the owner calls it after a time-out).
  void PauseReconnection();

  const TVO::BaseString<char>& GetHost() const { return m_host; }
  int GetPort() const { return m_port; }

private:
  TVO::BaseString<char> m_host;
  int32_t m_port;
  std::chrono::steady_clock::time_point m_retryAfter{};
};
