// Two engine processes on one shared glossaries folder, each a peer
// program driven through a pipe: a change under one's write lock reaches the
// other at its next lock, and a process killed while it holds the write
// lock neither blocks the other nor leaves it on a stale map.

#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace processes_test {

namespace fs = std::filesystem;

// A running peer program over the folder, with its standard input and
// output on pipes.
class CPeerProcess {
public:
  explicit CPeerProcess(const std::string& folder) {
    int toPeer[2];
    int fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(toPeer[0], 0);
      dup2(fromPeer[1], 1);
      close(toPeer[0]);
      close(toPeer[1]);
      close(fromPeer[0]);
      close(fromPeer[1]);
      execl(TVO_CONTENT_MAP_PEER, TVO_CONTENT_MAP_PEER, folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    m_in = toPeer[1];
    m_out = fromPeer[0];
  }
  ~CPeerProcess() {
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  CPeerProcess(const CPeerProcess&) = delete;
  CPeerProcess& operator=(const CPeerProcess&) = delete;

  // The next line the peer writes; "timeout" when none comes within ten
  // seconds (a peer blocked on the lock), "closed" when it ended.
  std::string Line() {
    std::string line;
    for (;;) {
      const size_t end = m_buffer.find('\n');
      if (end != std::string::npos) {
        line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
      }
      pollfd ready{m_out, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return "timeout";
      char chunk[256];
      const ssize_t got = read(m_out, chunk, sizeof chunk);
      if (got <= 0) return "closed";
      m_buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "closed";
    return Line();
  }

  // SIGKILL, and waits until the process is gone.
  void Kill() {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
};

std::string WriteGlossary(const std::string& path, const std::string& uri) {
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[kPropURI] = uri;
  fixture.terms.push_back(search_test::Term("Haus", {"house"}));
  EXPECT_TRUE(WriteTVDFixtureFile(WideFromUtf8(path), BuildTVDFixture(fixture)));
  return path;
}

// A shared folder holding test!a!x and test!b!x, and a glossary test!c!x
// outside it for a peer to copy in.
struct SSharedFolder {
  explicit SSharedFolder(const std::string& name) {
    const std::string base = search_test::TempPath(name) + "/";
    fs::remove_all(base);
    folder = base + "glossaries/";
    fs::create_directories(folder);
    WriteGlossary(folder + "a.tvd", "test!a!x");
    WriteGlossary(folder + "b.tvd", "test!b!x");
    source = WriteGlossary(base + "c.tvd", "test!c!x");
  }
  std::string folder;
  std::string source;
};

// Two peers on a shared folder, the second started once the first is
// ready (the first then made the content map the second takes over).
struct STwoPeers {
  explicit STwoPeers(const std::string& name) : shared(name) {
    a = std::make_unique<CPeerProcess>(shared.folder);
    if (a->Line() != "ready") return;
    b = std::make_unique<CPeerProcess>(shared.folder);
    ready = b->Line() == "ready";
  }
  SSharedFolder shared;
  std::unique_ptr<CPeerProcess> a;
  std::unique_ptr<CPeerProcess> b;
  bool ready = false;
};

TEST(ContentMapProcesses, AChangeUnderOneProcesssWriteLockReachesTheOtherAtItsNextReadLock) {
  STwoPeers peers("processes_change");
  ASSERT_TRUE(peers.ready);
  CPeerProcess& a = *peers.a;
  CPeerProcess& b = *peers.b;
  const SSharedFolder& shared = peers.shared;
  EXPECT_EQ(b.Ask("list"), "uris test!a!x test!b!x rebuilt=0");

  EXPECT_EQ(a.Ask("add " + shared.source + " c.tvd"), "ok");
  EXPECT_EQ(a.Ask("delete test!a!x"), "ok");
  EXPECT_FALSE(fs::exists(shared.folder + "a.tvd")) << "its last user deleted it";
  EXPECT_EQ(b.Ask("list"), "uris test!b!x test!c!x rebuilt=1");
  EXPECT_EQ(b.Ask("list"), "uris test!b!x test!c!x rebuilt=0") << "nothing changed since";

  // And back: B's change reaches A.
  EXPECT_EQ(b.Ask("delete test!b!x"), "ok");
  EXPECT_EQ(a.Ask("list"), "uris test!c!x rebuilt=1");
  EXPECT_EQ(a.Ask("exit"), "bye");
}

TEST(ContentMapProcesses, AProcessKilledWhileItHoldsTheWriteLockNeitherBlocksNorMisleadsTheOther) {
  struct Case {
    const char* what;
    const char* command;  // the killed process's last command
    const char* answer;
    const char* seen;     // what the other sees at its next lock
  };
  const Case cases[] = {
      {"before its save", "hold", "held", "uris test!a!x test!b!x rebuilt=1"},
      {"after its save", "hold-add SOURCE c.tvd", "saved", "uris test!a!x test!b!x test!c!x rebuilt=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    STwoPeers peers("processes_killed");
    ASSERT_TRUE(peers.ready);
    CPeerProcess& b = *peers.b;
    ASSERT_EQ(b.Ask("list"), "uris test!a!x test!b!x rebuilt=0");
    std::string command = c.command;
    if (const size_t at = command.find("SOURCE"); at != std::string::npos) command.replace(at, 6, peers.shared.source);
    ASSERT_EQ(peers.a->Ask(command), c.answer);
    peers.a->Kill();
    EXPECT_EQ(b.Ask("list"), c.seen);
    // The folder stays usable: a new process starts and changes it.
    CPeerProcess again(peers.shared.folder);
    EXPECT_EQ(again.Line(), "ready");
    EXPECT_EQ(again.Ask("delete test!b!x"), "ok");
    EXPECT_EQ(b.Ask("list").find("test!b!x"), std::string::npos);
  }
}

}  // namespace processes_test
