/*
 * Turns an HTTP request into an engine call and the engine's output into a reply. Handle first
 * refuses by method, body size, Host, path and message body, then parses the query once without a
 * sink to learn the request type. Administrative types answer with a stream function that parses
 * again and runs the engine later, writing straight to the client; other types run at once into a
 * buffer that becomes the reply. Both ways wait for the ready flag and count the engine call in
 * the running total, and engine codes become HTTP statuses in one place.
 */
#include "engine/server/http/front_door.h"

#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/web/query_request_context.h"
#include "engine/server/web/web_request_handler.h"

#include <arpa/inet.h>
#include <strings.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// The cast keeps the bit pattern and makes both codes negative, so they also count as failures in
// the "result < 0" test of the streamed branch.
constexpr int kInvalidClientRequest = static_cast<int>(0xC0B60095u);
constexpr int kServerNotReady = static_cast<int>(0xC0BB002Au);
constexpr char kPlainText[] = "text/plain; charset=utf-8";

// Changes ASCII letters only, so the result does not depend on the process locale as tolower
// would.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// What the engine sends while the request runs, kept until it returns.
class CBufferedSink final : public IQueryReplySink {
public:
  // The flag, not the length of the buffers, tells Handle whether the engine answered, so an
  // engine that sent an empty body is still taken at its word.
  bool SendHeaders(const char* text, int length) override {
    headers.append(text, static_cast<size_t>(length));
    sent = true;
    return true;
  }
  bool SendBody(const unsigned char* bytes, int length) override {
    body.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    sent = true;
    return true;
  }
  bool SetAutomaticFlush(bool) override { return true; }

  std::string headers;
  std::string body;
  bool sent = false;
};

// What the engine sends goes to the client as it comes. The header block
// is checked but not sent again: the reply's headers went out first.
class CStreamSink final : public IQueryReplySink {
public:
  explicit CStreamSink(platform::CHttpStream& stream) : m_stream(stream) {}
  // Leaves "sent" unset, so a request that fails after its headers still gets an error line in the
  // body. A false return also tells the engine that the client has gone.
  bool SendHeaders(const char* text, int length) override {
    std::vector<std::pair<std::string, std::string>> headers;
    return ParseEngineHeaders(std::string(text, static_cast<size_t>(length)), headers) && !m_stream.IsGone();
  }
  bool SendBody(const unsigned char* bytes, int length) override {
    sent = true;
    return m_stream.Write(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  bool SetAutomaticFlush(bool) override { return true; }

  bool sent = false;

private:
  platform::CHttpStream& m_stream;
};

// The value of the last "rt" parameter (later ones replace earlier ones).
std::string RequestType(const std::vector<std::string>& parameters) {
  std::string type;
  for (const std::string& parameter : parameters) {
    // The name is matched in any case: "RT=did" gives "did". For "rt=gp" followed by "rt=did" the
    // gate must see "did", or an administrative request could pass as an ordinary one.
    if (parameter.size() >= 3 && strncasecmp(parameter.c_str(), "rt=", 3) == 0) type = parameter.substr(3);
  }
  return type;
}

bool IsMessageBody(const std::string& body) {
  // Only the first byte decides: "<DOM_ServerMessage/>" is a message, while form data such as
  // "rt=gp" starts in lower case and is not.
  return !body.empty() && (body[0] == '<' || (body[0] >= 'A' && body[0] <= 'D'));
}

}  // namespace

std::string HostOfAuthority(const std::string& authority) {
  if (authority.empty()) return {};
  if (authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return {};
    // For "[::1]:80" the bracket closes at 4, the rest is ":80" and the host is "::1". Anything
    // but a port after the bracket makes the authority unreadable.
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return {};
    return Lower(authority.substr(1, close - 1));
  }
  const size_t colon = authority.find(':');
  // Two colons without brackets could be an IPv6 address or a bad port, so "a:b:c" gives an empty
  // host rather than a guess.
  if (colon != std::string::npos && authority.find(':', colon + 1) != std::string::npos) return {};
  return Lower(authority.substr(0, colon));
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr four{};
  if (inet_pton(AF_INET, address.c_str(), &four) == 1) return (ntohl(four.s_addr) >> 24) == 127;
  in6_addr six{};
  return inet_pton(AF_INET6, address.c_str(), &six) == 1 && IN6_IS_ADDR_LOOPBACK(&six);
}

bool TokensEqual(const std::string& a, const std::string& b) {
  // A length mismatch is recorded before the loop, because the shorter text is padded with zeros
  // and a text ending in NUL bytes would otherwise equal its shorter form. The loop has no early
  // exit.
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  const size_t length = std::max(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

bool IsAdministrator(const SFrontDoorSettings& settings, const std::string& peer, const std::string* authorization) {
  // The empty token must be ruled out first: "Bearer " with nothing after it would otherwise equal
  // it.
  if (settings.adminToken.empty() || !IsLoopbackAddress(peer) || authorization == nullptr) return false;
  static constexpr char kBearer[] = "Bearer ";
  // The scheme is compared in any case, the token after its seven characters exactly.
  if (authorization->size() < sizeof kBearer - 1 || strncasecmp(authorization->c_str(), kBearer, sizeof kBearer - 1) != 0) {
    return false;
  }
  return TokensEqual(authorization->substr(sizeof kBearer - 1), settings.adminToken);
}

bool ParseEngineHeaders(const std::string& block, std::vector<std::pair<std::string, std::string>>& headers) {
  headers.clear();
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // When the last line has no LF this steps past the end of the block, which ends the loop; a
    // missing empty line is therefore accepted.
    start = end + 1;
    if (line.empty()) break;
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      // One CR before the LF was removed above, so a CR found here lies inside the line and would
      // let a value start a header of its own.
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    std::string value = line.substr(colon + 1);
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    headers.emplace_back(line.substr(0, colon), value);
  }
  return true;
}

CHttpFrontDoor::CHttpFrontDoor(IBContent* engine, SFrontDoorSettings settings)
    : m_engine(engine), m_settings(std::move(settings)) {
  // The origin is the public URL up to its path.
  const size_t scheme = m_settings.publicURL.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t path = m_settings.publicURL.find('/', authority);
  m_origin = m_settings.publicURL.substr(0, path);
  m_serverName = HostOfAuthority(m_settings.publicURL.substr(authority, path == std::string::npos ? std::string::npos
                                                                                                  : path - authority));
}

platform::SHttpReply CHttpFrontDoor::Refuse(int status, const std::string& text) const {
  platform::SHttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", kPlainText}};
  reply.body = text + "\n";
  return reply;
}

platform::SHttpReply CHttpFrontDoor::FromEngineResult(int result) const {
  // Results other than these two codes become 500, including a success code when the engine sent
  // nothing.
  const int status = result == kInvalidClientRequest ? 400 : (result == kServerNotReady ? 503 : 500);
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
  std::string text = code;
  if (const SLogMessage* message = FindLogMessage(static_cast<unsigned>(result))) {
    text += " " + Utf8FromWide(message->text);
  }
  return Refuse(status, text);
}

platform::SHttpReply CHttpFrontDoor::Handle(const platform::SHttpRequestView& request) {
  if (request.method != "GET" && request.method != "POST") {
    platform::SHttpReply reply = Refuse(405, "only GET and POST are served");
    reply.headers.emplace_back("Allow", "GET, POST");
    return reply;
  }
  if (request.bodyTooLong) return Refuse(413, "the request body is longer than 1 MiB");
  if (const std::string* host = request.Header("Host")) {
    const std::string name = HostOfAuthority(*host);
    // The public name, "localhost" and loopback addresses are accepted, with the port ignored. An
    // unreadable host arrives here as an empty name and is refused.
    if (name.empty() || (name != m_serverName && name != "localhost" && !IsLoopbackAddress(name))) {
      return Refuse(421, "this server does not answer for \"" + name + "\"");
    }
  }
  const size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // The path becomes part of the application URL that the engine writes into its replies, so
    // quotes, angle brackets, blanks and bytes outside ASCII must not get that far.
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\'') {
      return Refuse(400, "the request path holds a character that must be escaped");
    }
  }
  const bool administrator = IsAdministrator(m_settings, request.peer, request.Header("Authorization"));
  // Both conditions are needed: the setting alone does not open messages to others, and the token
  // alone does not switch them on.
  if (IsMessageBody(request.body) && !(m_settings.messages && administrator)) {
    return Refuse(403, "message bodies are served to the local administrator only");
  }

  SQueryRequestOrigin origin{m_origin + path, m_serverName, request.peer};
  // A first reading, for the type: the gate looks at what the engine will.
  {
    CQueryRequestContext probe(origin, nullptr);
    if (!probe.Init(query, request.body)) return Refuse(400, probe.ErrorText());
    const std::string type = RequestType(probe.Parameters());
    if (IsAdministrativeRequestType(type.c_str())) {
      if (!administrator) return Refuse(403, "administrative requests are served to the local administrator only");
      if (strcasecmp(type.c_str(), "ig") == 0 && !m_settings.installAllowed) {
        return Refuse(403, "installation needs an installation folder (--install-from)");
      }
      // Tested after the refusals, so a caller without the token gets 403 whether or not the
      // server is ready.
      if (!m_ready.load()) return FromEngineResult(kServerNotReady);
      platform::SHttpReply reply;
      const bool monitor = strcasecmp(type.c_str(), "im") == 0;
      reply.headers = {{"Content-Type", monitor ? kPlainText : "text/html; charset=utf-8"}};
      // Runs after Handle has returned, so origin, query and body are captured by value. The door
      // itself is captured by pointer and must outlive the stream.
      reply.stream = [this, origin, query, body = request.body](platform::CHttpStream& stream) {
        CStreamSink sink(stream);
        std::mutex lock;
        std::condition_variable released;
        // Declared after the sink, the mutex and the condition variable, so it is destroyed before
        // them; its callback uses the last two by reference.
        CQueryRequestContext context(origin, &sink);
        context.SetReleaseCallback([&](int) {
          std::lock_guard<std::mutex> hold(lock);
          released.notify_all();
        });
        if (!context.Init(query, body)) return;
        ++m_running;
        const int result = m_engine->ProcessRequest(&context, nullptr, nullptr);
        --m_running;
        // The status went out before the engine ran, so a failure can only be told as a line of
        // the body.
        if (result < 0 && !sink.sent) {
          const std::string line = FromEngineResult(result).body;
          stream.Write(line.data(), line.size());
        }
        // A listener keeps the context until its client goes or the engine
        // stops; the context must outlive it.
        std::unique_lock<std::mutex> hold(lock);
        // The condition is tested before the first sleep, so a context already released does not
        // wait for a notice that has passed.
        released.wait(hold, [&] { return context.References() <= 1; });
      };
      return reply;
    }
  }
  if (!m_ready.load()) return FromEngineResult(kServerNotReady);
  CBufferedSink sink;
  CQueryRequestContext context(origin, &sink);
  if (!context.Init(query, request.body)) return Refuse(400, context.ErrorText());
  ++m_running;
  const int result = m_engine->ProcessRequest(&context, nullptr, nullptr);
  --m_running;
  if (!sink.sent) return FromEngineResult(result);
  platform::SHttpReply reply;
  // A block that fails halfway leaves some headers in the reply, so a fresh 500 is returned
  // instead of it.
  if (!ParseEngineHeaders(sink.headers, reply.headers)) return Refuse(500, "the engine sent a malformed header block");
  reply.body = std::move(sink.body);
  return reply;
}
