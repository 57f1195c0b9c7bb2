/*
 * Checks the reading of server configurations, the placement of files and the connecting of
 * clients, using real files and sockets. The fixture writes a configuration text to disk, loads it
 * under a fixed host name and returns the resulting servers, so that a test can compare a text
 * with the expected list. Tests that need connections add a running server or bare listening
 * sockets. The log file is set up once for the suite, so its text can hold messages of earlier
 * tests as well.
 */
#include "engine/services/network/network_files_distribution.h"

#include "engine/foundation/log/log_system.h"
#include "engine/services/network/testing/network_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class DistributionTest : public ServedFolderTest {
protected:
  static void SetUpTestSuite() {
    logPath_ = testing::TempDir() + "distribution_log_" + std::to_string(getpid()) + ".txt";
    InitLog(L"1.0", L"", L"", std::wstring(logPath_.begin(), logPath_.end()).c_str(), true);
  }

  std::vector<std::pair<std::string, int64_t>> Read(const std::string& text) {
    const std::string path = root_ + "/servers.cfg";
    std::ofstream(path, std::ios::binary) << text;
    // A fixed name instead of the machine's own makes the Clients lines match wherever the tests
    // run.
    distribution_.SetClientHostName("ThisHost");
    EXPECT_TRUE(distribution_.ReadFileNetworkConfigurationFile(std::wstring(path.begin(), path.end()).c_str()));
    std::vector<std::pair<std::string, int64_t>> servers;
    for (const SNetworkFileServer& server : distribution_.GetServers()) {
      servers.emplace_back(server.host, server.capacity);
    }
    return servers;
  }
  static std::string Log() {
    std::ifstream file(logPath_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static std::string logPath_;
  CNetworkFilesDistribution distribution_;
};
std::string DistributionTest::logPath_;

using Servers = std::vector<std::pair<std::string, int64_t>>;

TEST_F(DistributionTest, ConfigurationTable) {
  struct Case {
    const char* name;
    std::string text;
    Servers servers;
  };
  // Units are powers of 1024: 3K is 3 * 1024 = 3072 and 10G is 10 * 2^30 = 10737418240. In the row
  // for exact keys the lower-case "clients" lists nobody, so a is passed over, and the lower-case
  // "server" drops b; the extra spaces around c are skipped.
  const Case cases[] = {
      {"another machine's servers", "Clients: other\nServer: a 10\n", {}},
      {"a later Clients line lists this machine",
       "Clients: other\nServer: a 1\nClients: x thishost y\r\nServer: b 2\r\nServer: c 3K\n",
       {{"b", 2}, {"c", 3072}}},
      {"listed, then not", "Clients: THISHOST\nServer: a 1\nClients: other\nServer: b 2\n", {{"a", 1}}},
      {"units", "Clients: ThisHost\nServer: k 1K\nServer: m 2M\nServer: g 10G\n",
       {{"k", 1024}, {"m", 2097152}, {"g", 10737418240}}},
      {"unit after a space, lower-case unit, no number",
       "Clients: ThisHost\nServer: a 10 G\nServer: b 10g\nServer: c G\n", {{"a", 10}, {"b", 0}, {"c", 0}}},
      {"no capacity, capacity past 63 bits", "Clients: ThisHost\nServer: a\nServer: b 9000000000G\nServer: c 5\n",
       {{"c", 5}}},
      {"byte-order mark", "\xEF\xBB\xBF" "Clients: ThisHost\nServer: a 7\n", {{"a", 7}}},
      {"keys are exact", "clients: ThisHost\nServer: a 1\nClients: ThisHost\nserver: b 1\nServer:  c   4\n",
       {{"c", 4}}},
      {"empty lines and no end", "\n\nClients: ThisHost\n\nServer: a 9", {{"a", 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One distribution object reads the rows in turn, so a list that was added to instead of
    // replaced would fail here.
    EXPECT_EQ(Read(c.text), c.servers);
    EXPECT_EQ(distribution_.HasNetworkService(), !c.servers.empty());
  }
}

TEST_F(DistributionTest, DoubtfulValuesAreLogged) {
  Read("Clients: ThisHost\nServer: a 10g\nServer: b 10 G\nServer: 10.1 5\nServer: c 9000000000G\nServer: d 4\n");
  const std::string log = Log();
  for (const char* line : {"Server: a 10g", "Server: b 10 G", "Server: 10.1 5", "Server: c 9000000000G"}) {
    EXPECT_NE(log.find(std::string("Invalid configuration value for \"") + line + "\""), std::string::npos) << line;
  }
  // The closing quote belongs to the message for doubtful values, so this looks for a complaint
  // about d. Because the log is shared, another test must not cause the same complaint.
  EXPECT_EQ(log.find("Server: d 4\""), std::string::npos);
  EXPECT_NE(log.find("Finding file servers for client ThisHost in the configuration."), std::string::npos);
  // The lines for a, b, 10.1 and d count although three of them are doubtful; c is dropped because
  // its capacity does not fit in 63 bits.
  EXPECT_NE(log.find("Found 4 network file servers."), std::string::npos);
}

TEST_F(DistributionTest, AnUnreadableFileLeavesNoServers) {
  Read("Clients: ThisHost\nServer: a 1\n");
  ASSERT_TRUE(distribution_.HasNetworkService());
  EXPECT_FALSE(distribution_.ReadFileNetworkConfigurationFile(L"/nonexistent/servers.cfg"));
  EXPECT_FALSE(distribution_.HasNetworkService());
}

TEST_F(DistributionTest, PlacementByCapacity) {
  Read("Clients: ThisHost\nServer: a 100\nServer: b 80\nServer: c 80\n");
  // The addresses serve as distinct keys; the values are not read.
  int files[4];
  const int64_t sizes[] = {40, 70, 50, 60};
  for (int i = 0; i < 4; ++i) {
    distribution_.RegisterFileForDistribution(&files[i], sizes[i]);
  }
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[0]), -1);
  distribution_.UpdateNetworkFilesDistribution();
  // 70 to a, 60 to b, 50 to c, 40 to a (first of two at 30).
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[1]), 0);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[3]), 1);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[2]), 2);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[0]), 0);
  const auto& servers = distribution_.GetServers();
  // 100 - 70 - 40 = -10: the last file fits nowhere, since a has 30, b 20 and c 30 left, and still
  // gets a server.
  EXPECT_EQ(servers[0].remaining, -10);
  EXPECT_EQ(servers[1].remaining, 20);
  EXPECT_EQ(servers[2].remaining, 30);

  int late = 0;
  distribution_.RegisterFileForDistribution(&late, 1);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&late), -1);
  // A key that is reused after its file left must not find the old server.
  distribution_.UnregisterFileForDistribution(&files[1]);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[1]), -1);
  // Forgetting all files keeps the assignments until the next update.
  distribution_.RemoveAllFiles();
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[0]), 0);
}

TEST_F(DistributionTest, EqualSizesKeepRegistrationOrderAndNoServersMeansNoPlacement) {
  int files[3];
  distribution_.RegisterFileForDistribution(&files[0], 5);
  // Without servers the update returns early but keeps the file registered, so it takes part in
  // the next one and, as the first of three equals, goes to a.
  distribution_.UpdateNetworkFilesDistribution();
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[0]), -1);

  Read("Clients: ThisHost\nServer: a 10\nServer: b 10\nServer: c 10\n");
  distribution_.RegisterFileForDistribution(&files[1], 5);
  distribution_.RegisterFileForDistribution(&files[2], 5);
  distribution_.UpdateNetworkFilesDistribution();
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[0]), 0);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[1]), 1);
  EXPECT_EQ(distribution_.GetServerIndexForFile(&files[2]), 2);
}

TEST_F(DistributionTest, ReadersVectorHasOneClientPerServerInOrder) {
  PutFile("f.tvd", 3);
  StartServer();
  // The port must be set before the clients are created, because they receive it in their
  // constructor.
  distribution_.SetServerPort(server_->GetPort());
  Read("Clients: ThisHost\nServer: 127.0.0.1 10\nServer: 10.1 10\nServer: localhost 10\n");
  std::unique_ptr<CNetworkFileReadersVector> readers(distribution_.CreateNetworkFileReadersVector());
  ASSERT_EQ(readers->size(), 3u);
  EXPECT_TRUE((*readers)[0]->IsSynchronized());
  EXPECT_FALSE((*readers)[1]->IsSynchronized());  // No such address: out of step, still in its place.
  // The failed client in the middle must not shift this one forward, or the indexes given for
  // files would lead to the wrong server.
  EXPECT_TRUE((*readers)[2]->IsSynchronized());
  EXPECT_EQ((*readers)[2]->OpenFileForReading(L"f.tvd"), 0);
}

// Servers that take the connection but never greet: each client waits one
// exchange limit, all of them at the same time.
TEST_F(DistributionTest, ReadersVectorConnectsToAllServersAtOnce) {
  SNetworkTimeouts timeouts = CScopedNetworkTimeouts::Short();
  timeouts.exchangeMs = 400;
  // Must be in force before the clients exist, because a transport copies the limits when it is
  // constructed.
  CScopedNetworkTimeouts scoped(timeouts);
  const int kServers = 4;
  std::vector<int> listeners;
  std::string text = "Clients: ThisHost\n";
  int port = 0;
  for (int i = 0; i < kServers; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(i));
    // Port 0 lets the system choose for the first listener; the others must reuse that port
    // because the distribution has one port for its servers.
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);  // The same port on 127.0.0.2, .3, ...
    // The system completes connections into this queue without an accept, so connecting succeeds
    // and the wait is for the greeting.
    ASSERT_EQ(listen(fd, 4), 0);
    listeners.push_back(fd);
    text += "Server: 127.0.0." + std::to_string(2 + i) + " 1\n";
  }
  distribution_.SetServerPort(port);
  Read(text);
  // Side by side the four waits take about 400 ms, one after another 1600 ms; the bound of 400 * 3
  // = 1200 ms lies between them.
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<CNetworkFileReadersVector> readers(distribution_.CreateNetworkFileReadersVector());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(readers->size(), static_cast<size_t>(kServers));
  for (size_t i = 0; i < readers->size(); ++i) {
    EXPECT_FALSE((*readers)[i]->IsSynchronized());
  }
  // One after another would take kServers limits.
  EXPECT_LT(elapsed, std::chrono::milliseconds(timeouts.exchangeMs * (kServers - 1)));
  readers.reset();
  for (int fd : listeners) {
    close(fd);
  }
}

}  // namespace
