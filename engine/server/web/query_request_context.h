#pragma once
// A query-string request as the engine reads it: the host hands over the
// request target's query string, the form body, and what it knows of the
// request (its own address, server name and the client's address, never
// anything the request says of itself); the context presents the
// parameters one "name=value" at a time, decoded, and passes the replies to
// the host's sink.

#include "engine/server/core/request_context.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the replies of one request go.
class IQueryReplySink {
public:
  virtual bool SendHeaders(const char* text, int length) = 0;
  virtual bool SendBody(const unsigned char* bytes, int length) = 0;
  // Asks that every send reach the client at once; false when the sink
  // cannot.
  virtual bool SetAutomaticFlush(bool on) = 0;

protected:
  ~IQueryReplySink() = default;
};

// What the host knows of a request besides its text.
struct SQueryRequestOrigin {
  std::string applicationURL;
  std::string serverName;
  std::string clientAddress;
};

// Parameters are those of the query string, then those of the form body,
// each name and value decoded ("+" a space, "%XX" a byte). A body that is a
// message (it begins with "<", or with 'A' to 'D' as the binary forms do) is
// the input text itself, with no parameters. The raw input is the body when
// there is one, else the query string as received.
//
// Refused before the engine sees them (Init answers false with the reason):
// a request over kMaxRequestBytes, a "%" without two hexadecimal digits, an
// escaped NUL, a decoded name holding "=", and a decoded name or value that
// is not UTF-8.
//
// The context lives on its host's stack: references are counted for the
// engine's wrappers, and the last release deletes nothing.
class CQueryRequestContext final : public IBRequestContext {
public:
  static constexpr size_t kMaxRequestBytes = 1024 * 1024;

  // The sink is borrowed and outlives the context.
  CQueryRequestContext(SQueryRequestOrigin origin, IQueryReplySink* sink);
  ~CQueryRequestContext() = default;
  CQueryRequestContext(const CQueryRequestContext&) = delete;
  CQueryRequestContext& operator=(const CQueryRequestContext&) = delete;

  // The query string (without "?") and the body, either may be empty.
  bool Init(std::string_view query, std::string_view body);
  const std::string& ErrorText() const { return m_error; }

  // The decoded parameters, "name=value" each, in the order presented.
  const std::vector<std::string>& Parameters() const { return m_parameters; }

  const char* GetInputText() const override;
  int GetInputLength() const override;
  bool SetNextParameter() override;
  const unsigned char* GetRawInputBuffer() const override;
  int GetRawInputLength() const override;
  const char* GetServerName() const override { return m_origin.serverName.c_str(); }
  const char* GetApplicationURL() const override { return m_origin.applicationURL.c_str(); }
  const char* GetClientAddress() const override { return m_origin.clientAddress.c_str(); }
  bool SendHttpHeaders(const char* text, int length) override;
  bool SendReply(const unsigned char* bytes, int length) override;
  bool SetAutomaticBufferFlush(bool on) override;
  int AddRef() override { return ++m_references; }
  int Release() override;
  // Called with the count left after every release: a host whose context
  // was kept by a listener learns when the last keeper let go. Set it
  // before the engine sees the context.
  int References() const { return m_references.load(); }
  void SetReleaseCallback(std::function<void(int)> callback) { m_onRelease = std::move(callback); }

private:
  bool AddParameters(std::string_view text, const char* where);

  SQueryRequestOrigin m_origin;
  IQueryReplySink* m_sink;
  std::vector<std::string> m_parameters;
  size_t m_current = 0;
  std::string m_message;
  bool m_isMessage = false;
  std::string m_raw;
  std::string m_error;
  std::atomic<int> m_references{1};
  std::function<void(int)> m_onRelease;
};

// Decodes one query-string component: "+" a space, "%XX" a byte. False with
// the reason for a "%" without two hexadecimal digits or an escaped NUL.
bool DecodeQueryComponent(std::string_view text, std::string& out, std::string& error);
