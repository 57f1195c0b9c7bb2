// tvo-netfile: the remote glossary file client from the command line.
//   get HOST PORT REMOTE LOCAL   copies a served file to LOCAL
//   size HOST PORT REMOTE        prints a served file's size
//   stats HOST PORT              prints the server's statistics
//   place CONFIG [--client NAME] FILE...
//                                prints which configured server each file
//                                goes to (FILE is a path, or NAME=BYTES)
// Each command has its own --help.
#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/services/network/network_file_client.h"
#include "engine/services/network/network_files_distribution.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-netfile";

constexpr char kCommands[] =
    "commands:\n"
    "  get HOST PORT REMOTE LOCAL   copies the served file REMOTE to LOCAL (replaced\n"
    "                               whole; - writes standard output)\n"
    "  size HOST PORT REMOTE        prints the size of a served file in bytes\n"
    "  stats HOST PORT              prints the server's statistics\n"
    "  place CONFIG [--client NAME] FILE|NAME=BYTES...\n"
    "                               prints which configured server each file goes\n"
    "                               to, then each server's capacity and what\n"
    "                               remains (bytes)\n"
    "'tvo-netfile COMMAND --help' explains one command.\n"
    "\n"
    "exit status: 0 done, 1 the server, a file or the configuration failed, 2 bad\n"
    "usage.\n";

// Command-line paths are UTF-8 whatever the locale says.
// The port of a HOST PORT pair: 1 to 65535.
bool ParsePort(const std::string& text, int& port) {
  // Digits alone are let through because strtol would also take leading blanks and a sign, as in "
  // 80" or "+80". At most five of them keep the value at 99999 or less, so strtol cannot overflow.
  // Leading zeros are accepted: "00080" is port 80.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const long value = strtol(text.c_str(), nullptr, 10);
  // Written even when the range test fails, as for "0" or "70000", so a caller may use port only
  // after a true result.
  port = static_cast<int>(value);
  return value > 0 && value <= 65535;
}

// Holds one reference to a client for the length of a scope: the constructor takes it and the
// destructor gives it back, so the early returns in Get, Size and Stats need no release of their
// own. Do not copy it, since a copy would release a reference it never took.
struct SClient {
  CNetworkFileClient* client;
  SClient(const char* host, int port) : client(new CNetworkFileClient(host, port)) { client->AddRef(); }
  ~SClient() { client->Release(); }
  CNetworkFileClient* operator->() const { return client; }
};

// Works in the order connect, open, size, read to the end, compare, commit. LOCAL is committed
// after the byte count has matched the size, so the error returns before that leave the commit
// undone. The result is the exit status.
int Get(const char* host, int port, const char* remote, const char* local) {
  SClient client(host, port);
  if (!client->IsSynchronized()) {
    fprintf(stderr, "tvo-netfile: no file server at %s:%d\n", host, port);
    return 1;
  }
  const int opened = client->OpenFileForReading(WideFromUtf8(remote).c_str());
  if (opened != 0) {
    fprintf(stderr, "tvo-netfile: cannot open %s on the server (%d)\n", remote, opened);
    return 1;
  }
  const long long size = client->GetSize();
  // The copy goes to a temporary file beside LOCAL and replaces it only
  // when whole; standard output takes the bytes as they come.
  const bool toStandardOutput = std::string(local) == "-";
  // Constructed for "-" as well, but then never opened, written or committed.
  CAtomicFileWriter out(local);
  if (!toStandardOutput && !out.Open()) {
    return ToolArgs::Fail(kProgram, out.ErrorText());
  }
  std::vector<char> buffer(1 << 16);
  long long copied = 0;
  for (;;) {
    const int n = client->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    // The connection is tested before a count of 0 is accepted as the end of the file; otherwise a
    // lost connection that yields 0 would pass for the end.
    if (n < 0 || !client->IsSynchronized()) {
      return ToolArgs::Fail(kProgram, "the transfer broke off after " + std::to_string(copied) + " bytes");
    }
    if (n == 0) {
      break;
    }
    std::string error;
    if (toStandardOutput ? !ToolArgs::WriteOutput("-", std::string(buffer.data(), static_cast<size_t>(n)), error)
                         : !out.Write(buffer.data(), static_cast<size_t>(n))) {
      return ToolArgs::Fail(kProgram, toStandardOutput ? error : out.ErrorText());
    }
    copied += n;
  }
  client->Close();
  // Catches a transfer that ended early without an error: with a size of 100000 and an end after
  // 65536 bytes, the run fails here and LOCAL is not committed. Bytes already sent to standard
  // output cannot be taken back, so there the failure status has to tell.
  if (copied != size) {
    return ToolArgs::Fail(kProgram, "copied " + std::to_string(copied) + " bytes of " + std::to_string(size));
  }
  if (!toStandardOutput && !out.Commit()) {
    return ToolArgs::Fail(kProgram, out.ErrorText());
  }
  // Left out when the copy itself goes to standard output, where this line would become part of
  // the data.
  if (!toStandardOutput) {
    printf("%lld bytes\n", copied);
  }
  return 0;
}

int Size(const char* host, int port, const char* remote) {
  SClient client(host, port);
  long long size = 0;
  if (!client->GetFileSize(WideFromUtf8(remote).c_str(), size)) {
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
    // c is unsigned so that bytes from 0x80 up, as in UTF-8 text, are printed as they are; as
    // negative chars they would be escaped. Tab and carriage return are escaped like other control
    // characters: a tab comes out as \x09.
    if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
      putchar(c);
    } else {
      printf("\\x%02X", c);
    }
  }
  return 0;
}

// Reads the configuration, collects names and sizes in step, registers them all, and has the
// distribution place them in one update before the table is printed. A bad size or an unreadable
// file therefore ends the run with no table.
int Place(const std::string& config, const std::string& clientName, const std::vector<std::string>& files) {
  CNetworkFilesDistribution distribution;
  // The client name chooses whose servers are used, so it is set before the configuration is read.
  // An empty name leaves the distribution's own choice in place, which the message below calls
  // this machine.
  if (!clientName.empty()) {
    distribution.SetClientHostName(clientName.c_str());
  }
  std::string error;
  if (!ToolArgs::CheckDataFile(config, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  if (!distribution.ReadFileNetworkConfigurationFile(WideFromUtf8(config.c_str()).c_str())) {
    return ToolArgs::Fail(kProgram, config + ": not a file server configuration");
  }
  // Without a server every file would be listed as going nowhere, which
  // looks like an answer.
  if (!distribution.HasNetworkService()) {
    return ToolArgs::Fail(kProgram, config + ": no file server is configured for " +
                                        (clientName.empty() ? std::string("this machine") : "client " + clientName));
  }
  std::vector<std::string> names;
  std::vector<long long> sizes;
  // A copy, because NAME=BYTES is cut down to NAME below.
  for (std::string name : files) {
    // The last '=' splits the argument, so "a=b=100" is the name a=b with 100 bytes. An argument
    // with an '=' is never looked up on the disk.
    const size_t equals = name.rfind('=');
    if (equals != std::string::npos) {
      const std::string bytes = name.substr(equals + 1);
      // strtoll sets errno on overflow and never clears it, so an old value would look like an
      // overflow.
      errno = 0;
      char* end = nullptr;
      const long long value = strtoll(bytes.c_str(), &end, 10);
      // "a=" needs the test for empty text, since strtoll would give 0 with end at the terminator.
      // "10k" stops at the k, and a negative size is refused although strtoll reads it.
      if (bytes.empty() || *end != '\0' || errno != 0 || value < 0) {
        fprintf(stderr, "%s: %s: the size is not a number of bytes\nTry 'tvo-netfile place --help' for more information.\n",
                kProgram, name.c_str());
        return ToolArgs::kExitUsage;
      }
      sizes.push_back(value);
      name.resize(equals);
    } else {
      SFileInfo info;
      int cause = FileEnvironment().Stat(name, info);
      if (cause == 0 && info.isFolder) cause = EISDIR;
      if (cause != 0) {
        return ToolArgs::Fail(kProgram, name, cause);
      }
      sizes.push_back(static_cast<long long>(info.size));
    }
    names.push_back(name);
  }
  // The keys only need to be distinct: the names' own addresses, which
  // stay put from here on.
  for (size_t k = 0; k < names.size(); ++k) {
    // Using addresses rather than the texts also lets a name given twice count as two files.
    distribution.RegisterFileForDistribution(&names[k], sizes[k]);
  }
  distribution.UpdateNetworkFilesDistribution();
  const auto& servers = distribution.GetServers();
  for (size_t k = 0; k < names.size(); ++k) {
    const int index = distribution.GetServerIndexForFile(&names[k]);
    // The index counts into servers, in the order the closing list prints them. A negative one
    // means that no server was assigned, and - stands in for the host.
    printf("%s\t%d\t%s\n", names[k].c_str(), index, index >= 0 ? servers[static_cast<size_t>(index)].host.c_str() : "-");
  }
  for (size_t s = 0; s < servers.size(); ++s) {
    printf("server %zu %s capacity %lld remaining %lld\n", s, servers[s].host.c_str(),
           static_cast<long long>(servers[s].capacity), static_cast<long long>(servers[s].remaining));
  }
  return 0;
}

// Parses the words after the command with the command's own parser.
std::optional<int> ParseCommand(ToolArgs::CParser& parser, int argc, char** argv) { return parser.Parse(argc, argv, 2); }

std::string CommandName(const char* command) { return std::string(kProgram) + " " + command; }

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string host, portText, remote, local, config, clientName;
  std::vector<std::string> files;
  const auto addServer = [&](ToolArgs::CParser& parser) {
    parser.Positional("HOST", &host, "the file server's host name or address");
    parser.Positional("PORT", &portText, "the file server's TCP port, 1 to 65535");
  };
  int port = 0;
  // PORT is registered as text, so its range is tested here, after parsing has filled portText. An
  // empty result means that the command may go on.
  const auto checkPort = [&](ToolArgs::CParser& parser) -> std::optional<int> {
    if (!ParsePort(portText, port)) return parser.UsageError("PORT " + portText + ": is not a port (1 to 65535)");
    return std::nullopt;
  };
  if (command == "get") {
    ToolArgs::CParser parser(CommandName("get"), "Copies a served file to a local file.");
    addServer(parser);
    parser.Positional("REMOTE", &remote, "the file's path under the served folder");
    parser.Positional("LOCAL", &local, "the copy to write, replaced whole or not at all; - writes standard output");
    if (const auto status = ParseCommand(parser, argc, argv)) return *status;
    if (const auto status = checkPort(parser)) return *status;
    return Get(host.c_str(), port, remote.c_str(), local.c_str());
  }
  if (command == "size") {
    ToolArgs::CParser parser(CommandName("size"), "Prints the size of a served file in bytes.");
    addServer(parser);
    parser.Positional("REMOTE", &remote, "the file's path under the served folder");
    if (const auto status = ParseCommand(parser, argc, argv)) return *status;
    if (const auto status = checkPort(parser)) return *status;
    return Size(host.c_str(), port, remote.c_str());
  }
  if (command == "stats") {
    ToolArgs::CParser parser(CommandName("stats"), "Prints the file server's statistics.");
    addServer(parser);
    if (const auto status = ParseCommand(parser, argc, argv)) return *status;
    if (const auto status = checkPort(parser)) return *status;
    return Stats(host.c_str(), port);
  }
  if (command == "place") {
    ToolArgs::CParser parser(CommandName("place"),
                             "Prints which configured file server each file goes to (the server with the most "
                             "room left takes the next largest file), then each server's capacity and what "
                             "remains, in bytes.");
    parser.Text("client", 0, "NAME", &clientName,
                "the client whose servers are used, as the configuration's Clients lines name it",
                "this machine's host name");
    parser.Positional("CONFIG", &config, "the file server configuration");
    parser.Rest("FILE", &files, 1, "a file (its size is read from the disk) or NAME=BYTES");
    if (const auto status = ParseCommand(parser, argc, argv)) return *status;
    return Place(config, clientName, files);
  }
  return ToolArgs::CommandLevel(argc, argv, kProgram, "The remote glossary file client from the command line.",
                                "get, size, stats or place", kCommands);
}
