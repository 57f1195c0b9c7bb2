/*
 * Reads files held by a server, over a socket, one request at a time. A request is sent between
 * StartExchange and EndExchange, and where a reply is due it is read before the exchange ends. The
 * flag m_synchronized tells whether requests and replies still match; a failed send or an unusable
 * reply goes to LoseStep, after which file requests are refused until Reconnect succeeds. The
 * position is tracked here, so asking for it costs no message.
 */
#include "engine/services/network/network_file_client.h"

#include "engine/foundation/threads/crash_guard.h"

#include <climits>
#include <vector>

using namespace NetworkFileMessages;

CNetworkFileClient::CNetworkFileClient(const char* host, int port)
    : CSocketClient(host, port),
      m_protocol(std::make_unique<CNetworkFileProtocol>(static_cast<BReader&>(*this), static_cast<BWriter&>(*this))) {
  // ReadGreeting takes the flag as its precondition: without a connection it returns false and
  // reads nothing.
  m_synchronized = IsInitialized();
  m_synchronized = ReadGreeting();
}

CNetworkFileClient::~CNetworkFileClient() {
  if (m_synchronized) {
    StartExchange();
    m_protocol->SendMessage(kGoodbye);
  }
  m_protocol.reset();
}

// After a lost or malformed reply nothing tells where the next one begins, so the connection is
// dropped rather than reused. Only a timeout also pauses reconnection.
void CNetworkFileClient::LoseStep() {
  m_synchronized = false;
  m_open = false;
  if (HasTimedOut()) {
    PauseReconnection();
  }
  Disconnect();
  EndExchange();
}

bool CNetworkFileClient::ReadGreeting() {
  if (!m_synchronized) {
    return false;
  }
  StartExchange();
  TVO::BaseString<char> line;
  if (!m_protocol->ReadLine(line) || line != kGreeting) {
    LoseStep();
    return false;
  }
  EndExchange();
  return true;
}

int CNetworkFileClient::OpenFileForReading(const wchar_t* path) {
  TVO::BaseString<char> encoded;
  // The encoded text is used only as a test: a path that cannot be encoded is refused before
  // anything is sent, and the connection stays in step.
  if (!m_synchronized || path == nullptr || !CNetworkFileProtocol::EncodeParameter(path, encoded)) {
    return kNetworkFileNotSynchronized;
  }
  StartExchange();
  int result = 0;
  if (!m_protocol->SendParameteredMessage(kOpenFileForReading, path) || !m_protocol->GetResult(result)) {
    LoseStep();
    return kNetworkFileNotSynchronized;
  }
  EndExchange();
  // Any other result is the server's answer, not a lost step: it goes to the caller, and position
  // and open flag stay as they were.
  if (result == 0) {
    m_position = 0;
    m_open = true;
  }
  return result;
}

bool CNetworkFileClient::SetPosition(long long position) {
  if (!m_synchronized || position < 0) {
    return false;
  }
  // Answered without a message, since the tracked position already matches.
  if (position == m_position) {
    return true;
  }
  StartExchange();
  int result = 0;
  if (!m_protocol->SendParameteredMessage(kSetPosition, position) || !m_protocol->GetResult(result)) {
    LoseStep();
    return false;
  }
  EndExchange();
  if (result != 0) {
    return false;
  }
  m_position = position;
  return true;
}

long long CNetworkFileClient::GetPosition() {
  return m_synchronized ? m_position : kNetworkFileNotSynchronized;
}

// Asked for 100 bytes with 40 announced and received, it returns 40 and stays in step. If only 25
// of the 40 arrive, it still returns 25 and moves the position by 25, but the step is lost and the
// next call fails.
int CNetworkFileClient::Read(void* buffer, unsigned count) {
  if (!m_synchronized || count > static_cast<unsigned>(INT_MAX) || (buffer == nullptr && count > 0)) {
    return kNetworkFileNotSynchronized;
  }
  StartExchange();
  TVO::BaseString<char> line;
  int64_t announced = 0;
  if (!m_protocol->SendParameteredMessage(kRead, static_cast<long long>(count)) || !m_protocol->ReadLine(line) ||
      !CNetworkFileProtocol::ParseSending(line, count, announced)) {
    LoseStep();
    return kNetworkFileNotSynchronized;
  }
  AllowForBlock(announced);
  const int received = announced == 0 ? 0 : ReadBytes(buffer, static_cast<int>(announced));
  // The position follows the bytes that came, not the count announced.
  m_position += received;
  if (received < announced) {
    LoseStep();
  } else {
    EndExchange();
  }
  return received;
}

long long CNetworkFileClient::GetSize() {
  if (!m_synchronized) {
    return kNetworkFileNotSynchronized;
  }
  StartExchange();
  if (!m_protocol->SendMessage(kGetSize)) {
    LoseStep();
    return kNetworkFileNotSynchronized;
  }
  TVO::BaseString<char> line;
  long long size = 0;
  if (!m_protocol->ReadLine(line) || !CNetworkFileProtocol::IsParameteredMessage(line, kSizeIs, size) || size < 0) {
    LoseStep();
    return 0;
  }
  EndExchange();
  return size;
}

// Asks by path and leaves the open file and its position alone; size is written only on success.
bool CNetworkFileClient::GetFileSize(const wchar_t* path, long long& size) {
  TVO::BaseString<char> encoded;
  if (!m_synchronized || path == nullptr || !CNetworkFileProtocol::EncodeParameter(path, encoded)) {
    return false;
  }
  StartExchange();
  TVO::BaseString<char> line;
  long long value = 0;
  if (!m_protocol->SendParameteredMessage(kGetFileSizeFor, path) || !m_protocol->ReadLine(line) ||
      !CNetworkFileProtocol::IsParameteredMessage(line, kSizeIs, value) || value < 0) {
    LoseStep();
    return false;
  }
  EndExchange();
  size = value;
  return true;
}

void CNetworkFileClient::Close() {
  if (!m_synchronized || !m_open) {
    return;
  }
  StartExchange();
  if (!m_protocol->SendMessage(kCloseFile)) {
    LoseStep();
  }
  EndExchange();
  m_position = 0;
  m_open = false;
}

void CNetworkFileClient::DescribeFile(const wchar_t* text) {
  TVO_CRASH_GUARD(guard, L"NFC::DeFi()");
  TVO::BaseString<char> encoded;
  if (text == nullptr || !CNetworkFileProtocol::EncodeParameter(text, encoded)) {
    return;
  }
  // Sent even out of step, as an announcement that needs no reply; a
  // client out of step has closed its connection, so it cannot come back
  // in step on a stream whose replies it lost.
  StartExchange();
  m_synchronized = m_protocol->SendParameteredMessage(kFileDescriptionIs, text);
  if (!m_synchronized) {
    LoseStep();
  }
  EndExchange();
}

// Appends to the caller's text, and only once the whole block has arrived; on failure the text is
// unchanged.
bool CNetworkFileClient::AddFileServerStatistics(TVO::BaseString<char>& statistics) {
  TVO_CRASH_GUARD(guard, L"NFC::GSS()");
  if (!m_synchronized) {
    return false;
  }
  StartExchange();
  m_protocol->SendMessage(kGetStatistics);
  TVO::BaseString<char> line;
  int64_t announced = 0;
  if (!m_protocol->ReadLine(line) || !CNetworkFileProtocol::ParseSending(line, kMaxStatisticsBytes, announced)) {
    LoseStep();
    return false;
  }
  AllowForBlock(announced);
  // Allocated only after the count was checked.
  std::vector<char> text(static_cast<size_t>(announced));
  if (announced > 0 && ReadBytes(text.data(), static_cast<int>(announced)) != announced) {
    LoseStep();
    return false;
  }
  EndExchange();
  statistics.append(text.data(), text.size());
  return true;
}

// The copy makes its own connection and takes over neither open file nor position. The caller owns
// it.
CNetworkFileClient* CNetworkFileClient::Clone() const {
  TVO_CRASH_GUARD(guard, L"NFC::Cl()");
  return new CNetworkFileClient(GetHost().c_str(), GetPort());
}

bool CNetworkFileClient::Reconnect() {
  // A new connection starts with no file open, so the caller must open the file and set its
  // position again.
  m_position = 0;
  m_open = false;
  m_synchronized = CSocketClient::Reconnect();
  m_synchronized = ReadGreeting();
  return m_synchronized;
}

int CNetworkFileClient::AddRef() {
  return ++m_count;
}

int CNetworkFileClient::Release() {
  // Kept in a local because the member is gone after the delete; the object must therefore live on
  // the heap.
  const int count = --m_count;
  if (count == 0) {
    delete this;
  }
  return count;
}
