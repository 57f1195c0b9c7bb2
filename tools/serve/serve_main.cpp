// tvo-serve FOLDER: serves a glossary folder's query-string requests over
// HTTP until SIGINT or SIGTERM.

#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/http/front_door.h"
#include "engine/server/web/url_check_settings.h"
#include "engine/server/web/web_request_handler.h"
#include "platform/httpd/http_listener.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr char kProgram[] = "tvo-serve";
// How long shutdown waits for running requests. The help text in main states it as 5 s, so change
// both together.
constexpr int kDrainMilliseconds = 5000;
// Written into the configuration made for a folder; the epilog of the help text repeats the
// number.
constexpr int kMonitors = 8;

// stat follows symbolic links, so a link to a folder counts as one. A path that can't be examined
// gives false, the same as a missing one.
bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// ADDR:PORT, with brackets around an IPv6 address.
bool SplitListen(const std::string& text, std::string& address, uint16_t& port, std::string& error) {
  // The last colon is the separator, since an IPv6 address holds colons itself: "[::1]:8080"
  // splits into "[::1]" and 8080, and the brackets are then dropped to leave "::1".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) {
    error = "\"" + text + "\" is not ADDR:PORT";
    return false;
  }
  address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  char* end = nullptr;
  const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
  // The check above made sure something follows the colon, so an empty port can't pass as 0 here.
  // An explicit 0 is allowed and asks for any free port.
  if (*end != '\0' || value < 0 || value > 65535) {
    error = "\"" + text.substr(colon + 1) + "\" is not a port number";
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

// The token file must be the user's own and readable by nobody else.
bool ReadToken(const std::string& path, std::string& token, std::string& error) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The mask 0077 covers the permission bits of group and others: 0640 & 0077 is 0040 and is
  // refused, while 0600 and 0400 leave 0 and pass.
  if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 0077) != 0) {
    error = path + ": the token file must be a regular file of this user with mode 0600";
    return false;
  }
  if (!ToolArgs::ReadInput(path, token, error)) return false;
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) token.pop_back();
  // Measured after trailing blanks and line ends are cut, so 15 characters and a newline are too
  // short even though the file has 16 bytes.
  if (token.size() < 16) {
    error = path + ": the token is shorter than 16 characters";
    return false;
  }
  return true;
}

// A configuration over FOLDER: its glossaries folder (FOLDER/glossaries
// when there is one), and the phonetic data and classifications a kit home
// keeps beside it.
bool FolderConfiguration(const std::string& folder, std::string& text, std::string& error) {
  // back() needs a non-empty folder; main has already passed it to stat, which fails on an empty
  // path. base ends in a slash either way, so file names can be appended directly.
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  // Builds the settings as a registry tree, writes the tree out as XML and releases it, so the
  // engine gets a made configuration in the same form as one read from a file.
  IBServerReg* root = GetSR()->new_node();
  // config writes into a node created under root, which is why writing out root below includes
  // everything set through it.
  BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
  // For "kit" this is "kit/glossaries/" when that folder exists, else "kit/" itself.
  const std::string glossaries = IsFolder(base + "glossaries") ? base + "glossaries/" : base;
  config.SetGlossariesFolder(glossaries.c_str());
  config.SetServerName("tvo-serve");
  // A few monitoring clients (rt=im) may listen at once.
  config.NewParallelService()->SetMaxRequestMonitors(kMonitors);
  // Set only when the file is there, so the configuration doesn't name a file the folder lacks;
  // the classifications below follow the same rule.
  if (IsFile(base + "metaphone.dat")) config.NewCorrections()->SetMetaphoneDataFilePath((base + "metaphone.dat").c_str());
  if (IsFile(base + "classifications.txt")) {
    config.NewTermIndexing()->SetGlossariesOrderFile((base + "classifications.txt").c_str());
  }
  IBServerReg* names = BuildEmbeddedNamesTree();
  char* xml = nullptr;
  int length = 0;
  // names has to live until this call returns. Both trees are released before the result is
  // tested, so the error path leaves neither behind.
  const int written = root->to_xml(&xml, &length, names, false);
  names->Release();
  root->Release();
  if (written != 0 || xml == nullptr) {
    error = "the configuration of " + folder + " could not be written";
    return false;
  }
  text.assign(xml);
  // The text has been copied by now; the buffer came from the registry, so it goes back through
  // sr_free and not free.
  GetSR()->sr_free(xml);
  return true;
}

}  // namespace

// Settles the command line, token, key and configuration before a socket is opened, so mistakes
// there end the program early. Then the listener starts, the engine starts behind it, the words
// index is built and the front door is declared ready. After that this thread just waits for a
// signal and winds everything down.
int main(int argc, char** argv) {
  std::string folder, configurationPath, listen = "127.0.0.1:8080", portFile, publicURL, tokenFile, installFrom,
      keyFile;
  bool messages = false;
  // 64 bits wide so that the option can hold the whole range 0 to 0xFFFFFFFF; the later cast to
  // uint32_t then loses nothing.
  int64_t seed = kDefaultURLCheckSeed;
  ToolArgs::CParser args(kProgram,
                         "Serves the query-string requests of the glossary folder FOLDER over HTTP (GET and POST): "
                         "lite-client lookups (rt=inside), subject information (rt=OL), glossary files and pages, "
                         "page translation and, for the local administrator only, the map, installation, "
                         "internal-data and monitoring requests. Serves until SIGINT or SIGTERM, then lets running "
                         "requests end (5 s at most) and stops the engine.");
  args.Text("config", 0, "CFG", &configurationPath,
            "the engine configuration (XML)", "FOLDER/CSConfig.xml when there is one, else one made for FOLDER "
                                             "(its glossaries folder, metaphone.dat and classifications.txt)");
  args.Text("listen", 0, "ADDR:PORT", &listen,
            "the address and port to listen on (port 0: any free port); another address than loopback is "
            "warned about");
  args.Text("port-file", 0, "F", &portFile, "write the port listened on into F once serving", "none");
  args.Text("public-url", 0, "URL", &publicURL,
            "the scheme, host and port clients reach the server under: the base of every URL in replies and "
            "the one host name (besides loopback) a request's Host may give",
            "http://ADDR:PORT as listened on");
  args.Text("admin-token-file", 0, "F", &tokenFile,
            "a file (mode 0600, this user's) holding the administrator's token: loopback requests with "
            "'Authorization: Bearer TOKEN' may then send ig, bcm, lcm, did and im",
            "none: administrative requests are refused (403)");
  args.Text("install-from", 0, "DIR", &installFrom,
            "the folder from which rt=ig installs (regular files inside it only)", "none: rt=ig is refused");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile,
            "the public key that checks the stamped phonetic data (hexadecimal text)",
            "FOLDER/stamp_key.txt when there is one, else " + ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) +
                ", else the built-in project key");
  args.Flag("messages", 0, &messages, "serve XML message bodies too, to the administrator only");
  args.Integer("transurl-seed", 0, "N", &seed, 0, 0xFFFFFFFFLL,
               "the seed of the page-translation check value (lv) shared with the clients");
  args.Positional("FOLDER", &folder, "the glossary folder (a kit home, or a folder of glossaries)");
  args.Epilog(
      "Replies: the engine's headers and body; 400 for a request the engine refuses\n"
      "(0xC0B60095) or cannot decode, 403 administration refused, 405 another\n"
      "method, 413 body over 1 MiB, 414 target over 16 KiB, 421 a Host naming\n"
      "another site, 503 before the start ends (0xC0BB002A), 500 otherwise; the\n"
      "code and its message as text. At most 256 connections, 32 per address, 30 s\n"
      "idle. Monitoring (rt=im) needs CSI_MaxRequestMonitors in the configuration\n"
      "(8 in the one made for FOLDER).\n"
      "\n"
      "exit status: 0 stopped by a signal, 1 the engine or the listener could not\n"
      "start, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  struct stat given {};
  // Calls stat itself rather than IsFolder so that the system's reason, such as a missing path,
  // can be reported from errno.
  if (stat(folder.c_str(), &given) != 0) return ToolArgs::Fail(kProgram, folder, errno);
  if (!S_ISDIR(given.st_mode)) return ToolArgs::Fail(kProgram, folder + ": not a folder");

  platform::SHttpListenerOptions options;
  std::string error;
  if (!SplitListen(listen, options.address, options.port, error)) return args.UsageError(error);
  // Message bodies are served to the administrator only, and without a token there is no
  // administrator.
  if (messages && tokenFile.empty()) return args.UsageError("--messages needs --admin-token-file");
  if (!installFrom.empty() && !IsFolder(installFrom)) return ToolArgs::Fail(kProgram, installFrom + ": not a folder");
  SFrontDoorSettings settings;
  if (!tokenFile.empty() && !ReadToken(tokenFile, settings.adminToken, error)) return ToolArgs::Fail(kProgram, error);
  settings.installAllowed = !installFrom.empty();
  settings.messages = messages;

  std::string keyUsed;
  // An explicit --stamp-key wins, then the folder's own key file; if keyFile is still empty,
  // UseStampKeyOrDefault picks the key.
  if (keyFile.empty() && IsFile(folder + "/stamp_key.txt")) keyFile = folder + "/stamp_key.txt";
  if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error)) return ToolArgs::Fail(kProgram, error);
  std::string configuration;
  // The configuration has the same kind of order: --config, then the folder's CSConfig.xml, and
  // one is made only when neither exists.
  if (configurationPath.empty() && IsFile(folder + "/CSConfig.xml")) configurationPath = folder + "/CSConfig.xml";
  if (!configurationPath.empty()) {
    if (!ToolArgs::ReadInput(configurationPath, configuration, error)) return ToolArgs::Fail(kProgram, error);
  } else if (!FolderConfiguration(folder, configuration, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  SetURLCheckSettings(static_cast<uint32_t>(seed), std::nullopt);
  // Administration stays off in the engine unless an administrator exists.
  SetWebAdministration({!settings.adminToken.empty(), installFrom});

  // Signals are taken by this thread alone, with sigwait.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  // Must come before the listener and the engine start: new threads inherit the mask, and a thread
  // without it could take the signal, whose default action ends the process without the shutdown
  // below. sigwait also needs the signals blocked.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // Writing to a connection the client has closed would otherwise end the whole process; now the
  // write just fails.
  signal(SIGPIPE, SIG_IGN);

  const bool loopback = IsLoopbackAddress(options.address);
  // Another address is allowed and only warned about.
  if (!loopback) {
    std::fprintf(stderr, "%s: warning: listening on %s, not on loopback: other machines can reach this server\n",
                 kProgram, options.address.c_str());
  }
  // The listener answers 503 until the engine has started.
  std::atomic<CHttpFrontDoor*> door{nullptr};
  // The handler reads door anew for each request, so the door can be swapped while the listener
  // runs. door is null at this point and must be set before Start.
  platform::CHttpListener listener(
      [&door](const platform::SHttpRequestView& request) { return door.load()->Handle(request); });
  // The door needs the public URL, which needs the port: a provisional door
  // answers 503 meanwhile.
  CHttpFrontDoor provisional(GetCS(nullptr), settings);
  // provisional lives until main returns, so a request that read this pointer just before the swap
  // can still finish on it.
  door = &provisional;
  if (!listener.Start(options, error)) return ToolArgs::Fail(kProgram, error);
  // Puts back the brackets that SplitListen removed, as a URL needs them around an IPv6 address:
  // "::1" becomes "[::1]".
  const std::string host = options.address.find(':') != std::string::npos ? "[" + options.address + "]" : options.address;
  settings.publicURL = publicURL.empty() ? "http://" + host + ":" + std::to_string(listener.Port()) : publicURL;
  CHttpFrontDoor front(GetCS(nullptr), settings);
  // From here requests reach the final door, which isn't ready until SetReady(true) below.
  door = &front;

  std::fprintf(stderr, "%s: starting the engine over %s\n", kProgram, folder.c_str());
  const int init = tvo_init(configuration.c_str(), nullptr);
  // The listener is stopped first here, so no request is being handled while the engine is taken
  // down. tvo_terminate is called even though the start failed.
  if (init != kTvoOk) {
    listener.Stop();
    tvo_terminate();
    return ToolArgs::Fail(kProgram, "the engine did not start (tvo_init answered " + std::to_string(init) +
                                        "; tvo-engine status CFG shows the start-up log)");
  }
  std::fprintf(stderr, "%s: building the words index of the installed glossaries\n", kProgram);
  // An unchecked cast: it relies on GetCS returning a BContentImpl, through which the index
  // functions are reached.
  auto& facade = static_cast<BContentImpl&>(*GetCS(nullptr));
  facade.BuildGlobalTermIndex();
  // Without the index every lite-client lookup answers "no results": say
  // why, since the server still serves everything else.
  if (const CGlossaryIndependentLookup* index = facade.GetServer().GetGlossaryIndependentLookup();
      index != nullptr && !index->GetLastBuildFailure().empty()) {
    std::fprintf(stderr, "%s: warning: the words index cannot be built (%ls); lookups will find nothing\n", kProgram,
                 index->GetLastBuildFailure().c_str());
  }
  // Comes after the index is built, so the first lookups already find it. The port file is written
  // later still, so a script that waits for the file can send requests at once. Failing to write
  // it is reported but doesn't stop the server.
  front.SetReady(true);
  if (!portFile.empty() && !ToolArgs::WriteOutput(portFile, std::to_string(listener.Port()) + "\n", error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
  }
  std::fprintf(stderr, "%s: serving %s on %s\n", kProgram, folder.c_str(), settings.publicURL.c_str());

  int signalNumber = 0;
  // Blocks this thread while requests are served on others, and stores the number of the signal
  // that arrived.
  sigwait(&stopping, &signalNumber);
  std::fprintf(stderr, "%s: stopping (%s)\n", kProgram, signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
  // New requests are turned away first; otherwise they could keep the running count above 0 for
  // the whole wait.
  front.SetReady(false);
  listener.AbandonStreams();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
  // Looks every 20 ms and leaves early once nothing runs, so an idle server stops at once and a
  // busy one waits for about 5 s. The steady clock keeps the limit right when the system time is
  // changed.
  while (front.RunningRequests() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // What still streams now is a monitor, whose context the engine holds:
  // stopping the engine frees it, which ends the stream; then the
  // connections go.
  tvo_terminate();
  // Has to happen before main returns: the listener was declared before both doors, so it is
  // destroyed after them, and its handler must not run by then.
  listener.Stop();
  return ToolArgs::kExitOk;
}
