// What the repeated-request pool, the request collector and a listener
// cost a request, side by side in one run:
//   Ours: translation messages (one word of the fixed 10,000-word mix of
//     the FreeDict English-German dictionary each, click 0, one glossary)
//     through IBContent::ProcessRequest as XML, with the pool at 4,096
//     entries and maxima no request reaches (checked afterwards), the
//     collector writing every request text to a file and one listener;
//     and the same engine with all three off.
//   dictd: DEFINE for the same words on one loopback connection while it
//     logs every command to a file.
// Figures: requests per second, median of three passes, and the ratios
// (targets: at least 10 times dictd's rate, and within 10 % of our own
// rate without protection). Then Google Benchmark of one LogClientRequest
// at ring sizes 16, 4,096 and 65,536 and of one DistributeText to 0, 1 and
// 8 listeners.
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "bench/common/smoke.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/request_context.h"
#include "engine/server/stats/familiar_requests.h"
#include "engine/server/stats/request_listeners.h"
#include "engine/server/stats/serving_times.h"
#include "tools/freedict2tvg/converter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// SmokeOr chooses the dictionary files. The names used further down stay the same with either
// choice: the glossary file and the dictd database are called eng-deu even when the second path is
// read.
const char* const kBase =
    benchsmoke::SmokeOr("/usr/share/dictd/freedict-eng-deu", "/usr/share/dictd/freedict-eng-fra");
const size_t kHeadwords = benchsmoke::SmokeOr<size_t>(8000, 80);
const size_t kMisses = benchsmoke::SmokeOr<size_t>(2000, 20);
const int kPasses = benchsmoke::SmokeOr(3, 1);
constexpr char kGlossaryURI[] = "bench!eng-deu!protection";
constexpr int kPoolSize = 4096;
// The 10,000 messages of a full pass are spread over 64 clients, so one client sends at most 157,
// far below this limit.
constexpr int kUnreachedMaximum = 1000000;
constexpr int kClients = 64;

// A request context that keeps nothing: the bytes sent are only counted.
class CCountingContext final : public IBRequestContext {
public:
  // The default input lets BM_DistributeText build a whole vector of contexts that only listen and
  // have no request text.
  explicit CCountingContext(std::string input = {}) : m_input(std::move(input)) {}
  const char* GetInputText() const override { return m_input.c_str(); }
  int GetInputLength() const override { return static_cast<int>(m_input.size()); }
  bool SetNextParameter() override { return false; }
  const unsigned char* GetRawInputBuffer() const override { return nullptr; }
  int GetRawInputLength() const override { return 0; }
  const char* GetServerName() const override { return "localhost"; }
  const char* GetApplicationURL() const override { return "http://127.0.0.1/tvo"; }
  const char* GetClientAddress() const override { return "127.0.0.1"; }
  // Headers add to the bytes but not to the replies. RunEngine compares Replies() with the number
  // of messages, so only SendReply may raise that count.
  bool SendHttpHeaders(const char*, int length) override {
    m_bytes += static_cast<uint64_t>(length);
    return true;
  }
  bool SendReply(const unsigned char*, int length) override {
    m_bytes += static_cast<uint64_t>(length);
    ++m_replies;
    return true;
  }
  bool SetAutomaticBufferFlush(bool) override { return true; }
  int AddRef() override { return ++m_references; }
  // Reaching zero frees nothing, because the contexts here are locals or vector elements whose
  // storage belongs to the scope that declares them.
  int Release() override { return --m_references; }
  uint64_t Bytes() const { return m_bytes; }
  uint64_t Replies() const { return m_replies; }

private:
  std::string m_input;
  std::atomic<int> m_references{1};
  uint64_t m_bytes = 0;
  uint64_t m_replies = 0;
};

// Set once in main before SideBySide runs. The glossary, names file, collected texts and logs all
// live under it, and main removes the whole tree at the end.
std::string g_folder;

// Writes one glossary term per dictionary entry, so that the engine answers from the same data
// dictd serves. Returns false if the file cannot be written.
bool BuildGlossary(const std::vector<benchmix::SEntry>& entries, const std::string& path) {
  STVDFixture f;
  f.properties[1] = "FreeDict English-German";
  // The explicit length is needed: built from a plain C string, a value starting with a zero byte
  // would end there and come out empty. The four-byte value of property 17 depends on this too.
  f.properties[7] = std::string("\x00", 1);
  f.properties[8] = std::string("\x06", 1);
  f.properties[17] = std::string("\x00\x00\x80\x00", 4);
  f.properties[26] = "U";
  f.properties[27] = "U";
  f.properties[55] = kGlossaryURI;
  CSimilarCharactersMatch folding;
  folding.SetInputType(253, 0);
  // The lambda holds its own copy of folding, taken here, so SetInputType has to come before this
  // line to have an effect on the folded terms.
  f.fold = [folding](const std::string& bytes) { return folding.FoldBytes(bytes); };
  for (const benchmix::SEntry& e : entries) {
    STVDFixtureTerm term;
    term.text = e.headword;
    term.definitions.push_back({FreeDict::TextMarkup(e.definition), "", std::nullopt});
    f.terms.push_back(std::move(term));
  }
  return WriteTVDFixtureFile(WideFromUtf8(path), BuildTVDFixture(f));
}

// Replaces the five XML special characters with decimal character references, so a word can stand
// inside the quoted source text: a & becomes &#38; and a double quote &#34;. These codes all have
// two digits, so five characters and the terminator fit the buffer of eight. Other bytes,
// including those of UTF-8 sequences, pass unchanged.
std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '<' || c == '>' || c == '&' || c == '\'') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "&#%d;", c);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Only the word is escaped; the glossary URI goes in as it is, so kGlossaryURI must stay free of
// XML special characters. It must also match property 55 of the built glossary.
std::string Message(const std::string& word, int user, int number) {
  return "<DOM_ServerMessage><CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>" + std::to_string(user) +
         "</CSI_UserID></CSI_ClientInfo><CSI_Requests><CSI_TranslationRequest><CSI_RequestType>\"Translation\""
         "</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"" +
         XmlText(word) +
         "\"</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></CSI_ClickContext><CSI_TransGlossInfoList>"
         "<CSI_TransGlossInfo>\"" +
         kGlossaryURI + "\"</CSI_TransGlossInfo></CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests>"
         "</CSI_RequestGroup><CSI_MessageNumber>" +
         std::to_string(number) + "</CSI_MessageNumber></DOM_ServerMessage>";
}

struct SEngineRun {
  double rate = 0;
  uint64_t bytes = 0;
  // Starts true and is only ever cleared, so one failed check marks the whole pass.
  bool checked = true;
};

// One pass of the messages through a facade started over the glossary,
// with protection, collector and a listener, or with none of them.
SEngineRun RunEngine(const std::vector<std::string>& messages, bool protectedRun) {
  SEngineRun run;
  IBServerReg* root = GetSR()->new_node();
  BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
  config.SetGlossariesFolder((g_folder + "/glossaries/").c_str());
  config.SetInitialVersion("8.0.1");
  config.SetCSINamesXMLFilePath((g_folder + "/names.xml").c_str());
  const std::string collected = g_folder + "/collected.txt";
  // Each pass uses the same file name. Without the removal, text left by an earlier pass could
  // satisfy the size check at the end.
  std::filesystem::remove(collected);
  if (protectedRun) {
    BDomServerProtection* protection = config.NewServerProtection();
    protection->SetRequestIdentificationArraySize(kPoolSize);
    protection->SetMaxIdenticalClientMessageNumbers(kUnreachedMaximum);
    protection->SetMaxIdenticalClients(kUnreachedMaximum);
    config.NewParallelService()->SetMaxRequestMonitors(2);
    BDomServerCollectData* collect = config.NewServerCollectData();
    collect->SetServerCollectLimit(-1);
    collect->SetServerCollectFileName(collected.c_str());
  }
  BSimpleHost host;
  CCountingContext listener;
  {
    // The host and the listener are declared outside this block so that they outlive the facade
    // that is given pointers to them. After a successful start, the block also ends the facade
    // before the configuration tree is released and the collected file is measured.
    BContentImpl facade;
    if (facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host) != 0) {
      std::cerr << "the engine did not start\n";
      // This early return bypasses the release at the end of the function, so the tree is released
      // here. The rate stays 0 and the pass counts as unchecked.
      root->Release();
      run.checked = false;
      return run;
    }
    BContentServer& server = facade.GetServer();
    // Registration comes before the first message, since the later check expects the listener to
    // hear all of them, and before the clock starts, so it is not timed.
    if (protectedRun && !server.GetRequestMonitors()->RegisterListener(&listener, 0)) run.checked = false;
    const auto start = Clock::now();
    for (const std::string& message : messages) {
      CCountingContext context(message);
      facade.ProcessRequest(&context, nullptr, nullptr);
      run.bytes += context.Bytes();
    }
    // Only the message loop is timed, without engine start and shutdown. Building each context is
    // included, in both kinds of run alike. 10,000 messages in 2 seconds would give 5,000 per
    // second.
    run.rate = static_cast<double>(messages.size()) / std::chrono::duration<double>(Clock::now() - start).count();
    // No request reached a maximum, and every text reached the listener.
    if (server.GetServingTimes()->GetRequest(kRequestReplayAttack).count != 0) run.checked = false;
    // The comparison is exact, so a lost text and a text delivered twice both fail the pass.
    if (protectedRun && listener.Replies() != messages.size()) run.checked = false;
    // The server reference comes from the facade, so its figures are read before this call.
    facade.DeleteCS();
  }
  root->Release();
  if (protectedRun && std::filesystem::file_size(collected) == 0) run.checked = false;
  return run;
}

// Times one pass of DEFINE commands and returns requests per second, or 0 if dictd does not start,
// the connection fails or a reply cannot be read. The count in found restarts with each call, so
// the printed figure is that of the last pass.
double RunDictd(const std::vector<std::string>& mix, size_t& found) {
  found = 0;
  const std::string log = g_folder + "/dictd.log";
  benchpeer::CDictdPeer dictd({{"eng-deu", std::string(kBase) + ".dict.dz", std::string(kBase) + ".index"}},
                              {"-L", log, "-l", "all"});
  const int fd = dictd.Ready() ? benchpeer::ConnectDictd(dictd.Port()) : -1;
  if (fd < 0) return 0;
  // Kept outside the loop so that whatever ReadDefineReply leaves in it is still there for the
  // next reply.
  std::string pending;
  bool matched = false;
  const auto start = Clock::now();
  for (const std::string& word : mix) {
    // Each reply is read before the next word is sent, so the rate includes a full loopback round
    // trip per word.
    if (!benchpeer::SendAll(fd, "DEFINE eng-deu \"" + word + "\"\r\n") ||
        !benchpeer::ReadDefineReply(fd, pending, matched)) {
      close(fd);
      return 0;
    }
    found += matched ? 1 : 0;
  }
  const double rate = static_cast<double>(mix.size()) / std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  return rate;
}

// Sorts its own copy and takes the middle: 0, 900 and 1000 give 900, so one failed dictd pass out
// of three does not zero the figure. An even count would give the upper of the two middle values.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The result becomes the exit status of the program. It reflects setup failures and the checks
// within the engine passes; a missed speed target or an absent dictd is only printed.
int SideBySide() {
  std::vector<benchmix::SEntry> entries;
  if (!benchmix::ReadFreeDictEntries(kBase, entries)) {
    std::cerr << "no dictionary at " << kBase << " (Debian dict-freedict-eng-deu)\n";
    return 1;
  }
  std::filesystem::create_directories(g_folder + "/glossaries");
  // The temporary stream closes at the end of this statement, so the names file is complete before
  // an engine is pointed at it.
  std::ofstream(g_folder + "/names.xml") << GetEmbeddedNamesSchema();
  if (!BuildGlossary(entries, g_folder + "/glossaries/eng-deu.tvd")) {
    std::cerr << "the glossary could not be written\n";
    return 1;
  }
  const std::vector<std::string> mix = benchmix::MakeWordMix(entries, kHeadwords, kMisses);
  std::vector<std::string> messages;
  for (size_t i = 0; i < mix.size(); ++i) {
    // Client numbers run from 1 to 64 and message numbers never repeat within a pass: messages 0
    // and 64 both come from client 1, but with numbers 0 and 64.
    messages.push_back(Message(mix[i], static_cast<int>(i % kClients) + 1, static_cast<int>(i)));
  }
  std::vector<double> on, off, peer;
  bool checked = true;
  size_t found = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    // The three sides take turns within each pass, so a slow change in the machine's load falls on
    // all of them rather than on one.
    const SEngineRun a = RunEngine(messages, true);
    const SEngineRun b = RunEngine(messages, false);
    checked = checked && a.checked && b.checked;
    on.push_back(a.rate);
    off.push_back(b.rate);
    peer.push_back(RunDictd(mix, found));
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const double ours = Median(on), bare = Median(off), dictd = Median(peer);
  std::printf("requests: %zu translation messages (%zu headwords, %zu misspelt), %d passes, load %.2f\n",
              messages.size(), kHeadwords, kMisses, kPasses, load[0]);
  std::printf("ours, pool %d + collector + 1 listener: %.0f requests/s (median)\n", kPoolSize, ours);
  std::printf("ours, all off:                         %.0f requests/s (median)\n", bare);
  std::printf("dictd DEFINE, logging every command:   %.0f requests/s (median; %zu of %zu found)\n", dictd, found,
              mix.size());
  if (dictd > 0) std::printf("ours / dictd: %.1f (target at least 10)\n", ours / dictd);
  if (bare > 0) std::printf("protected / off: %.3f (target at least 0.90)\n", ours / bare);
  std::printf("maxima unreached, every text collected and heard: %s\n", checked ? "yes" : "NO");
  return checked ? 0 : 1;
}

void BM_LogClientRequest(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  CFamiliarClientRequestsPool pool(size);
  // With a ring of 16 the client numbers run from 1 to 32 and start over, while the message number
  // keeps rising, so a returning client brings a new number.
  int32_t i = 0;
  for (auto _ : state) {
    bool allowed = true;
    // Clients return while they are still in the ring about half the time.
    pool.LogClientRequest(i % (size * 2) + 1, i, allowed);
    benchmark::DoNotOptimize(allowed);
    ++i;
  }
}
BENCHMARK(BM_LogClientRequest)->Arg(16)->Arg(4096)->Arg(65536);

void BM_DistributeText(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  // Created at full size at once: the atomic member makes a context impossible to copy or move,
  // and the monitors are given the elements' addresses, which must not change.
  std::vector<CCountingContext> listeners(count);
  CListenersTextDistribution monitors(16);
  for (CCountingContext& listener : listeners) monitors.RegisterListener(&listener, 0);
  const std::string line = Message("house", 1, 1) + "\n";
  for (auto _ : state) {
    // With no listeners only the HasListeners test is timed, so the figure for 0 is the cost of
    // having the feature idle.
    if (monitors.HasListeners()) monitors.DistributeText(line.data(), static_cast<int>(line.size()));
  }
  monitors.FreeAll();
}
BENCHMARK(BM_DistributeText)->Arg(0)->Arg(1)->Arg(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* temporary = std::getenv("TMPDIR");
  // mkdtemp needs the six trailing X characters and overwrites them in place, which is why the
  // path is a writable string.
  std::string folder = std::string(temporary != nullptr ? temporary : "/tmp") + "/protection_benchXXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 1;
  // dictd drops its privileges and must still write its log here.
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  g_folder = folder;
  // Set before SideBySide starts the first engine, so that the log path is already in the
  // environment by then.
  setenv("TVO_ENGINE_LOG", (g_folder + "/Talvero.log").c_str(), 1);
  const int status = SideBySide();
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(g_folder);
  return status;
}
