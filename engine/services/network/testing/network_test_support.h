#pragma once
// Test helpers: time limits in milliseconds for the length of a test, and a
// scratch folder with a file of known bytes served by a loopback server.

#include "engine/services/network/network_timeouts.h"
#include "engine/services/network/testing/loopback_file_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

class CScopedNetworkTimeouts {
public:
  explicit CScopedNetworkTimeouts(const SNetworkTimeouts& timeouts) : m_saved(GetNetworkTimeouts()) {
    SetNetworkTimeouts(timeouts);
  }
  ~CScopedNetworkTimeouts() { SetNetworkTimeouts(m_saved); }

  // Short limits for tests: no reconnection pause unless a test asks.
  static SNetworkTimeouts Short() {
    SNetworkTimeouts t;
    t.connectMs = 1000;
    t.idleMs = 300;
    t.exchangeMs = 1000;
    t.perBlockMs = 100;
    t.reconnectBackoffMs = 0;
    return t;
  }

private:
  SNetworkTimeouts m_saved;
};

class ServedFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "servedXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A file of size pseudo-random bytes (seeded, so failures repeat).
  std::string PutFile(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& c : bytes) {
      c = static_cast<char>(random());
    }
    FILE* file = fopen((root_ + "/" + name).c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
      EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
      fclose(file);
    }
    return bytes;
  }

  void StartServer(const SServerScript& script = {}) {
    server_ = std::make_unique<CLoopbackFileServer>(root_, script);
    ASSERT_TRUE(server_->Start());
  }

  CScopedNetworkTimeouts timeouts_{CScopedNetworkTimeouts::Short()};
  std::string root_;
  std::unique_ptr<CLoopbackFileServer> server_;
};
