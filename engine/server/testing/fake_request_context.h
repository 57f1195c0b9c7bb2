/*
 * Feeds code under test from public fields and keeps what that code sends back. Set the fields
 * first, run the code, then read the headers, blocks, flush flag and reference count; nothing here
 * resets them between runs.
 */
#pragma once
// A request context for tests: scripted input and application URL, and a
// record of every header block and reply block sent to it. A send can be
// made to fail.

#include "engine/server/core/request_context.h"

#include <string>
#include <vector>

class FakeRequestContext : public IBRequestContext {
public:
  std::string input;
  std::string applicationURL = "http://127.0.0.1:8080/tvo";
  std::vector<std::string> headers;
  std::vector<std::string> blocks;
  bool automaticFlush = false;
  bool failSends = false;
  int references = 1;

  // The pointer reads straight from the input field, so it goes stale when a test changes input.
  const char* GetInputText() const override { return input.c_str(); }
  int GetInputLength() const override { return static_cast<int>(input.size()); }
  bool SetNextParameter() override { return false; }
  const unsigned char* GetRawInputBuffer() const override {
    return reinterpret_cast<const unsigned char*>(input.data());
  }
  int GetRawInputLength() const override { return static_cast<int>(input.size()); }
  const char* GetServerName() const override { return "localhost"; }
  const char* GetApplicationURL() const override { return applicationURL.c_str(); }
  const char* GetClientAddress() const override { return "127.0.0.1"; }
  // The block is recorded before the result is decided, so with failSends set a test can still see
  // what was attempted.
  bool SendHttpHeaders(const char* text, int length) override {
    headers.emplace_back(text, static_cast<size_t>(length));
    return !failSends;
  }
  bool SendReply(const unsigned char* bytes, int length) override {
    blocks.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return !failSends;
  }
  bool SetAutomaticBufferFlush(bool on) override {
    automaticFlush = on;
    return true;
  }
  int AddRef() override { return ++references; }
  // Only counts and never deletes, so the object may live on the stack and be inspected after its
  // last release.
  int Release() override { return --references; }
};
