/*
 * Turns libmicrohttpd callbacks into calls of one handler. KeepTarget creates the SArrival of a
 * request, AnswerRequest fills it over several calls and then asks the handler, and ForgetArrival
 * frees it. A plain reply is copied into the library; a streamed one starts a worker that writes
 * into a CHttpStream while ReadStream, on the connection's thread, takes bytes out. Both sides
 * share the stream and either may end first: Close lets queued bytes drain, MarkGone abandons
 * them. m_workersLock guards the worker list and the done flags, and Stop marks streams gone
 * before it joins their workers.
 */
#include "platform/httpd/http_listener.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace platform {
namespace {

// One request as it arrives: the raw target (kept by the URI callback,
// before the library decodes anything) and the body.
struct SArrival {
  std::string target;
  std::string body;
  bool tooLong = false;
  // Tells the first call of AnswerRequest from later ones; the state pointer cannot, since
  // KeepTarget has already set it.
  bool started = false;
};

// What the reader of a streamed reply holds.
struct SStreamHold {
  std::shared_ptr<CHttpStream> stream;
  int socket = -1;
};

constexpr size_t kStreamBlock = 32 * 1024;
// A silent stream looks for a hung-up client after each such wait, about five times a second.
constexpr int kStreamWaitMilliseconds = 200;

// The library hands the returned pointer to AnswerRequest as its state, and ForgetArrival deletes
// it when the request completes.
void* KeepTarget(void*, const char* uri, MHD_Connection*) {
  auto* arrival = new SArrival();
  arrival->target = uri != nullptr ? uri : "";
  return arrival;
}

void ForgetArrival(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<SArrival*>(*state);
  *state = nullptr;
}

MHD_Result CollectHeader(void* out, MHD_ValueKind, const char* name, const char* value) {
  static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(name != nullptr ? name : "",
                                                                                    value != nullptr ? value : "");
  return MHD_YES;
}

std::string PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const auto* six = reinterpret_cast<const sockaddr_in6*>(address);
    // An IPv4 client of a dual-stack socket is that IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
      inet_ntop(AF_INET, &six->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
    }
  }
  return text;
}

// Asks without waiting. A client that has closed only its sending side counts as hung up too
// (POLLRDHUP).
bool HungUp(int socket) {
  if (socket < 0) return false;
  pollfd watch{socket, static_cast<short>(POLLRDHUP), 0};
  return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

ssize_t ReadStream(void* hold, uint64_t, char* out, size_t room) {
  auto* stream = static_cast<SStreamHold*>(hold);
  // A 0 from Read is not passed on: the connection has its own thread, which waits here until
  // there are bytes, an end or a hang-up.
  for (;;) {
    const long got = stream->stream->Read(out, room, kStreamWaitMilliseconds);
    if (got > 0) return static_cast<ssize_t>(got);
    if (got == -1) return MHD_CONTENT_READER_END_OF_STREAM;
    if (got == -2) return MHD_CONTENT_READER_END_WITH_ERROR;
    // Nothing yet: a client that hung up ends the reply (its writer
    // learns it at the next write).
    if (HungUp(stream->socket)) {
      stream->stream->MarkGone();
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
  }
}

// Runs when the library lets go of the response, after a full reply as well as a broken one.
// MarkGone makes a worker that is still writing fail at its next Write.
void FreeStream(void* hold) {
  auto* stream = static_cast<SStreamHold*>(hold);
  stream->stream->MarkGone();
  delete stream;
}

MHD_Result Queue(MHD_Connection* connection, const SHttpReply& reply, MHD_Response* response) {
  for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result AnswerRequest(void* self, MHD_Connection* connection, const char*, const char* method, const char*,
                  const char* upload, size_t* uploadSize, void** state) {
  auto* listener = static_cast<CHttpListener*>(self);
  auto* arrival = static_cast<SArrival*>(*state);
  if (arrival == nullptr) return MHD_NO;
  // The first call brings the headers only; body blocks follow, then a last call with size 0 that
  // must answer.
  if (!arrival->started) {
    arrival->started = true;
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    // Blocks are still taken once the limit is passed, so that the handler gets to answer. With a
    // limit of 100, blocks of 60, 50 and 30 keep 60: the 30 would fit, but tooLong shuts it out.
    if (arrival->body.size() + *uploadSize > listener->Options().maxBodyBytes) {
      arrival->tooLong = true;
    } else if (!arrival->tooLong) {
      arrival->body.append(upload, *uploadSize);
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  SHttpReply reply;
  if (arrival->target.size() > listener->Options().maxTargetBytes) {
    reply.status = 414;
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.body = "the request target is longer than " + std::to_string(listener->Options().maxTargetBytes) + " bytes\n";
  } else {
    SHttpRequestView request;
    request.method = method != nullptr ? method : "";
    request.target = arrival->target;
    request.body = std::move(arrival->body);
    request.bodyTooLong = arrival->tooLong;
    request.peer = PeerOf(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &request.headers);
    reply = listener->Handle(request);
  }
  if (reply.stream) {
    auto* hold = new SStreamHold();
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    hold->socket = info != nullptr ? info->connect_fd : -1;
    hold->stream = listener->StartStream(std::move(reply.stream));
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &ReadStream, hold,
                                                               &FreeStream);
    if (response == nullptr) {
      // No response means no free callback, so the hold is released by hand.
      FreeStream(hold);
      return MHD_NO;
    }
    return Queue(connection, reply, response);
  }
  MHD_Response* response =
      MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  return Queue(connection, reply, response);
}

}  // namespace

const std::string* SHttpRequestView::Header(const char* name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name) == 0) return &value;
  }
  return nullptr;
}

bool CHttpStream::Write(const char* bytes, size_t length) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // All or nothing: with a limit of 1048576 and 1048000 bytes queued, 576 more fit and 577 are
    // refused whole.
    if (m_gone || m_closed || m_queue.size() + length > m_maxQueued) return false;
    m_queue.insert(m_queue.end(), bytes, bytes + length);
  }
  m_ready.notify_all();
  return true;
}

void CHttpStream::Close() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
  }
  m_ready.notify_all();
}

void CHttpStream::MarkGone() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_gone = true;
  }
  m_ready.notify_all();
}

bool CHttpStream::IsGone() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_gone;
}

long CHttpStream::Read(char* out, size_t room, int waitMilliseconds) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_ready.wait_for(hold, std::chrono::milliseconds(waitMilliseconds),
                   [this] { return m_gone || m_closed || !m_queue.empty(); });
  // Gone comes before queued bytes, closed after them: 5 bytes written and closed, read with room
  // for 3, give 3, 2 and then -1.
  if (m_gone) return -2;
  if (m_queue.empty()) return m_closed ? -1 : 0;
  const size_t count = std::min(room, m_queue.size());
  std::copy(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count), out);
  m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<long>(count);
}

CHttpListener::~CHttpListener() {
  Stop();
}

std::shared_ptr<CHttpStream> CHttpListener::StartStream(std::function<void(CHttpStream&)> work) {
  auto stream = std::make_shared<CHttpStream>(kMaxStreamQueue);
  auto done = std::make_shared<bool>(false);
  std::lock_guard<std::mutex> hold(m_workersLock);
  // Workers that ended are joined here, so that the list stays short.
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    // The flag is set under this same lock as the worker's last act, so the join is short and the
    // worker cannot need the lock again.
    if (*it->done) {
      it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
  SWorker worker;
  worker.stream = stream;
  worker.done = done;
  worker.thread = std::thread([this, stream, done, work = std::move(work)] {
    work(*stream);
    stream->Close();
    std::lock_guard<std::mutex> ended(m_workersLock);
    *done = true;
    m_workerEnded.notify_all();
  });
  m_workers.push_back(std::move(worker));
  return stream;
}

bool CHttpListener::Start(const SHttpListenerOptions& options, std::string& error) {
  // The old daemon must be gone first: its connection threads read m_options without a lock.
  Stop();
  m_options = options;
  sockaddr_storage storage{};
  // A thread per connection lets ReadStream wait without holding up other clients; the ITC flag is
  // what allows MHD_quiesce_daemon in Stop with the library's own threads.
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
  auto* four = reinterpret_cast<sockaddr_in*>(&storage);
  auto* six = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, options.address.c_str(), &four->sin_addr) == 1) {
    four->sin_family = AF_INET;
    four->sin_port = htons(options.port);
  } else if (inet_pton(AF_INET6, options.address.c_str(), &six->sin6_addr) == 1) {
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(options.port);
    flags |= MHD_USE_IPv6;
  } else {
    error = "\"" + options.address + "\" is not an IPv4 or IPv6 address";
    return false;
  }
  // The memory limit bounds what a connection may hold for its request line and headers: 48 KiB at
  // the default target limit of 16 KiB, so a target somewhat over the limit can still arrive and
  // get its 414.
  m_daemon = MHD_start_daemon(
      flags, options.port, nullptr, nullptr, &AnswerRequest, this, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&storage),
      MHD_OPTION_URI_LOG_CALLBACK, &KeepTarget, nullptr, MHD_OPTION_NOTIFY_COMPLETED, &ForgetArrival, nullptr,
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(options.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      static_cast<unsigned>(options.maxConnectionsPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(options.idleSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(options.maxTargetBytes * 2 + 16 * 1024), MHD_OPTION_END);
  if (m_daemon == nullptr) {
    error = "cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " + std::strerror(errno);
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
  m_port = info != nullptr ? info->port : options.port;
  return true;
}

void CHttpListener::AbandonStreams() {
  std::lock_guard<std::mutex> hold(m_workersLock);
  for (SWorker& worker : m_workers) worker.stream->MarkGone();
}

bool CHttpListener::WaitForStreams(int milliseconds) {
  std::unique_lock<std::mutex> hold(m_workersLock);
  // The wait gives up the lock, which ending workers need to set done. With no workers it is true
  // at once.
  return m_workerEnded.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] {
    for (const SWorker& worker : m_workers) {
      if (!*worker.done) return false;
    }
    return true;
  });
}

void CHttpListener::Stop() {
  // Stops new connections while those already open go on, so their streams can be ended first.
  if (m_daemon != nullptr) MHD_quiesce_daemon(m_daemon);
  AbandonStreams();
  std::vector<SWorker> workers;
  {
    std::lock_guard<std::mutex> hold(m_workersLock);
    // Swapped out so that the joins run without the lock, which each worker takes as it ends.
    workers.swap(m_workers);
  }
  for (SWorker& worker : workers) {
    if (worker.thread.joinable()) worker.thread.join();
  }
  // Comes last, since it waits for the connection threads; ReadStream returns at once for a stream
  // marked gone.
  if (m_daemon != nullptr) MHD_stop_daemon(m_daemon);
  m_daemon = nullptr;
}

}  // namespace platform
