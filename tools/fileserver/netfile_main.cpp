// tvo-netfile: the remote glossary file client from the command line.
//   get HOST PORT REMOTE LOCAL   copies a served file to LOCAL
//   size HOST PORT REMOTE        prints a served file's size
//   stats HOST PORT              prints the server's statistics
//   place CONFIG [--client NAME] FILE...
//                                prints which configured server each file
//                                goes to (FILE is a path, or NAME=BYTES)
#include "engine/services/network/network_file_client.h"
#include "engine/services/network/network_files_distribution.h"
#include "engine/foundation/strings/code_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

int Usage() {
  fprintf(stderr,
          "usage: tvo-netfile get HOST PORT REMOTE LOCAL\n"
          "       tvo-netfile size HOST PORT REMOTE\n"
          "       tvo-netfile stats HOST PORT\n"
          "       tvo-netfile place CONFIG [--client NAME] FILE|NAME=BYTES...\n");
  return 2;
}

// Command-line paths are UTF-8 whatever the locale says.
std::wstring Wide(const char* text) {
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(text, static_cast<uint32_t>(strlen(text)), kUtf8CodePage, wide);
  return std::wstring(wide.c_str());
}

bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  port = static_cast<int>(value);
  return *end == '\0' && value > 0 && value <= 65535;
}

struct SClient {
  CNetworkFileClient* client;
  SClient(const char* host, int port) : client(new CNetworkFileClient(host, port)) { client->AddRef(); }
  ~SClient() { client->Release(); }
  CNetworkFileClient* operator->() const { return client; }
};

int Get(const char* host, int port, const char* remote, const char* local) {
  SClient client(host, port);
  if (!client->IsSynchronized()) {
    fprintf(stderr, "tvo-netfile: no file server at %s:%d\n", host, port);
    return 1;
  }
  const int opened = client->OpenFileForReading(Wide(remote).c_str());
  if (opened != 0) {
    fprintf(stderr, "tvo-netfile: cannot open %s on the server (%d)\n", remote, opened);
    return 1;
  }
  const long long size = client->GetSize();
  FILE* out = fopen(local, "wb");
  if (out == nullptr) {
    fprintf(stderr, "tvo-netfile: cannot write %s\n", local);
    return 1;
  }
  std::vector<char> buffer(1 << 16);
  long long copied = 0;
  for (;;) {
    const int n = client->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0 || !client->IsSynchronized()) {
      fprintf(stderr, "tvo-netfile: the transfer broke off after %lld bytes\n", copied);
      fclose(out);
      return 1;
    }
    if (n == 0) {
      break;
    }
    if (fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      fprintf(stderr, "tvo-netfile: cannot write %s\n", local);
      fclose(out);
      return 1;
    }
    copied += n;
  }
  client->Close();
  if (fclose(out) != 0 || copied != size) {
    fprintf(stderr, "tvo-netfile: copied %lld bytes of %lld\n", copied, size);
    return 1;
  }
  printf("%lld bytes\n", copied);
  return 0;
}

int Size(const char* host, int port, const char* remote) {
  SClient client(host, port);
  long long size = 0;
  if (!client->GetFileSize(Wide(remote).c_str(), size)) {
    fprintf(stderr, "tvo-netfile: no size from %s:%d\n", host, port);
    return 1;
  }
  printf("%lld\n", size);
  return 0;
}

int Stats(const char* host, int port) {
  SClient client(host, port);
  TVO::BaseString<char> statistics;
  if (!client->AddFileServerStatistics(statistics)) {
    fprintf(stderr, "tvo-netfile: no statistics from %s:%d\n", host, port);
    return 1;
  }
  // The server's text is printed with control characters other than line
  // feeds escaped: it is not ours to trust.
  for (unsigned char c : statistics) {
    if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
      putchar(c);
    } else {
      printf("\\x%02X", c);
    }
  }
  return 0;
}

int Place(int argc, char** argv) {
  if (argc < 3) {
    return Usage();
  }
  CNetworkFilesDistribution distribution;
  int i = 3;
  if (i + 1 < argc && std::string(argv[i]) == "--client") {
    distribution.SetClientHostName(argv[i + 1]);
    i += 2;
  }
  if (!distribution.ReadFileNetworkConfigurationFile(Wide(argv[2]).c_str())) {
    fprintf(stderr, "tvo-netfile: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<std::string> names;
  std::vector<long long> sizes;
  for (; i < argc; ++i) {
    std::string name = argv[i];
    const size_t equals = name.rfind('=');
    struct stat info {};
    if (equals != std::string::npos) {
      sizes.push_back(atoll(name.c_str() + equals + 1));
      name.resize(equals);
    } else if (stat(name.c_str(), &info) == 0) {
      sizes.push_back(info.st_size);
    } else {
      fprintf(stderr, "tvo-netfile: cannot read %s\n", name.c_str());
      return 1;
    }
    names.push_back(name);
  }
  // The keys only need to be distinct: the names' own addresses, which
  // stay put from here on.
  for (size_t k = 0; k < names.size(); ++k) {
    distribution.RegisterFileForDistribution(&names[k], sizes[k]);
  }
  distribution.UpdateNetworkFilesDistribution();
  const auto& servers = distribution.GetServers();
  for (size_t k = 0; k < names.size(); ++k) {
    const int index = distribution.GetServerIndexForFile(&names[k]);
    printf("%s\t%d\t%s\n", names[k].c_str(), index, index >= 0 ? servers[static_cast<size_t>(index)].host.c_str() : "-");
  }
  for (size_t s = 0; s < servers.size(); ++s) {
    printf("server %zu %s capacity %lld remaining %lld\n", s, servers[s].host.c_str(),
           static_cast<long long>(servers[s].capacity), static_cast<long long>(servers[s].remaining));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::string command = argv[1];
  int port = 0;
  if (command == "get" && argc == 6 && ParsePort(argv[3], port)) {
    return Get(argv[2], port, argv[4], argv[5]);
  }
  if (command == "size" && argc == 5 && ParsePort(argv[3], port)) {
    return Size(argv[2], port, argv[4]);
  }
  if (command == "stats" && argc == 4 && ParsePort(argv[3], port)) {
    return Stats(argv[2], port);
  }
  if (command == "place") {
    return Place(argc, argv);
  }
  return Usage();
}
