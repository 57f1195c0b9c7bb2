// tvo-fileserver: serves the files of one folder to remote glossary file
// clients, on 127.0.0.1 only (it is the project's test server, not a
// production one). Runs until interrupted.
#include "platform/files/file_environment.h"
#include "engine/services/network/testing/loopback_file_server.h"
#include "tools/common/args.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr char kProgram[] = "tvo-fileserver";

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::string portFile;
  int64_t port = 9660;
  ToolArgs::CParser args(kProgram,
                         "Serves the files under a folder to remote glossary file clients on 127.0.0.1 until "
                         "interrupted (SIGINT or SIGTERM). It is the project's test server: it listens on the "
                         "loopback address only.");
  args.Text("root", 0, "DIR", &root, "the folder whose files are served (required)");
  args.Integer("port", 0, "N", &port, 0, 65535, "the TCP port; 0 picks a free one");
  args.Text("port-file", 0, "FILE", &portFile,
            "once listening, write the port there (replaced whole), for a script that started the server with "
            "--port 0",
            "none");
  args.Epilog("exit status: 0 stopped by a signal, 1 the folder cannot be served or the port cannot be\n"
              "listened on, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  if (portFile == "none") {
    portFile.clear();
  }
  if (root.empty()) {
    return args.UsageError("missing --root DIR");
  }
  // A folder that cannot be listed would be served as an empty one.
  SFileInfo info;
  int cause = FileEnvironment().Stat(root, info);
  if (cause == 0 && !info.isFolder) cause = ENOTDIR;
  if (cause == 0) cause = FileEnvironment().Access(root, R_OK | X_OK);
  if (cause != 0) {
    return ToolArgs::Fail(kProgram, root, cause);
  }
  // The stop signals stay blocked except inside sigsuspend, so that one
  // arriving before the wait is not lost.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, &previous);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);
  CLoopbackFileServer server(root);
  if (!server.Start(static_cast<int>(port))) {
    return ToolArgs::Fail(kProgram, "cannot listen on 127.0.0.1:" + std::to_string(port), errno);
  }
  if (!portFile.empty()) {
    std::string error;
    if (!ToolArgs::WriteOutput(portFile, std::to_string(server.GetPort()) + "\n", error)) {
      server.Stop();
      return ToolArgs::Fail(kProgram, error);
    }
  }
  printf("Serving %s on 127.0.0.1:%d\n", root.c_str(), server.GetPort());
  fflush(stdout);
  while (g_stop == 0) {
    sigsuspend(&previous);
  }
  server.Stop();
  return 0;
}
