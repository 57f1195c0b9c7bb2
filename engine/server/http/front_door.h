#pragma once
// The HTTP front door of the query-string server: each HTTP request
// becomes a query-string request context for the engine, and what the
// engine sends becomes the HTTP reply. The door also decides what the
// engine never sees: methods other than GET and POST, requests whose Host
// names another site (DNS rebinding), and administrative requests from
// anyone but the local administrator holding the token.

#include "platform/httpd/http_listener.h"

#include <atomic>
#include <string>

class IBContent;

struct SFrontDoorSettings {
  // The scheme, host and port the clients reach (no path): the base of the
  // application URL and the source of the server name.
  std::string publicURL = "http://127.0.0.1";
  // The administrator's token; empty: every administrative request is
  // refused.
  std::string adminToken;
  // "ig" is let through only when the host has an installation folder.
  bool installAllowed = false;
  // XML message bodies are served, to the administrator only.
  bool messages = false;
};

// The host of a Host header or URL authority, lower case, without port or
// brackets; empty when it cannot be read.
std::string HostOfAuthority(const std::string& authority);
// 127.0.0.0/8 and ::1.
bool IsLoopbackAddress(const std::string& address);
// Compares in time that depends only on the lengths.
bool TokensEqual(const std::string& a, const std::string& b);
// The local administrator: a token is configured, the peer is loopback and
// the request carries "Authorization: Bearer TOKEN".
bool IsAdministrator(const SFrontDoorSettings& settings, const std::string& peer, const std::string* authorization);

// The engine's header block ("Name: value" lines ending in LF or CR LF,
// then an empty line) as reply headers; false when a line holds a control
// character or no colon.
bool ParseEngineHeaders(const std::string& block, std::vector<std::pair<std::string, std::string>>& headers);

class CHttpFrontDoor {
public:
  // The engine is borrowed; requests are answered 503 until SetReady.
  CHttpFrontDoor(IBContent* engine, SFrontDoorSettings settings);
  CHttpFrontDoor(const CHttpFrontDoor&) = delete;
  CHttpFrontDoor& operator=(const CHttpFrontDoor&) = delete;

  void SetReady(bool ready) { m_ready.store(ready); }
  // Answers one request (on the listener's connection thread).
  platform::SHttpReply Handle(const platform::SHttpRequestView& request);
  // Requests now being served by the engine.
  int RunningRequests() const { return m_running.load(); }

private:
  platform::SHttpReply Refuse(int status, const std::string& text) const;
  platform::SHttpReply FromEngineResult(int result) const;

  IBContent* m_engine;
  SFrontDoorSettings m_settings;
  std::string m_origin;
  std::string m_serverName;
  std::atomic<bool> m_ready{false};
  std::atomic<int> m_running{0};
};
