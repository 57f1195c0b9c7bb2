// tvo-fileserver: serves the files of one folder to remote glossary file
// clients, on 127.0.0.1 only (it is the project's test server, not a
// production one). Runs until interrupted.
#include "engine/services/network/testing/loopback_file_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

int Usage() {
  fprintf(stderr,
          "usage: tvo-fileserver --root DIR [--port N] [--port-file FILE]\n"
          "  Serves the files under DIR on 127.0.0.1 (port 9660 unless given; 0 picks a free one)\n"
          "  until interrupted. --port-file writes the port there once listening.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::string portFile;
  long port = 9660;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) {
        return Usage();
      }
    } else if (arg == "--port-file" && i + 1 < argc) {
      portFile = argv[++i];
    } else {
      return Usage();
    }
  }
  if (root.empty()) {
    return Usage();
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);
  CLoopbackFileServer server(root);
  if (!server.Start(static_cast<int>(port))) {
    fprintf(stderr, "tvo-fileserver: cannot listen on 127.0.0.1:%ld: %s\n", port, strerror(errno));
    return 1;
  }
  printf("Serving %s on 127.0.0.1:%d\n", root.c_str(), server.GetPort());
  fflush(stdout);
  if (!portFile.empty()) {
    const std::string temporary = portFile + ".part";
    FILE* file = fopen(temporary.c_str(), "w");
    if (file == nullptr || fprintf(file, "%d\n", server.GetPort()) < 0 || fclose(file) != 0 ||
        rename(temporary.c_str(), portFile.c_str()) != 0) {
      fprintf(stderr, "tvo-fileserver: cannot write %s\n", portFile.c_str());
      return 1;
    }
  }
  while (g_stop == 0) {
    pause();
  }
  server.Stop();
  return 0;
}
