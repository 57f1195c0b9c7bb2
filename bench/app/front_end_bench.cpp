// The front end's offline road against the bare engine and against dictd,
// in one run, on an engine home of FreeDict eng-fra, fra-eng, eng-deu and
// deu-eng (made with tvo-enginekit) and the bundle's resources. The words
// are the 10,000-word mix of the translation road's benchmark (8,000
// eng-deu headwords, 2,000 misspelt ones), each the whole line, clicked at
// 0, over the four glossaries:
//   (a) bare: the bridge's filled translation request through
//       tvo_processXMLBuffer, reply freed;
//   (b) bridged: CServer::TranslateLine, which sends the same request and
//       builds the offline reply (its 1 ms delivery pacing is not timed);
//   (d) below: one glossary's result (the offline reply's first glossary
//       for "garden", headers included) rendered through the bundle's
//       style sheet, apply and save, against xsltproc --timing --repeat
//       (apply plus save) on the same input; aim: no slower.
//   (c) the headless road: the lookup controller's TranslateText, the
//       offline reply delivered, every glossary rendered through the
//       style sheet, merged and written into the page in memory (again
//       without the 1 ms pacing), against dictd's DEFINE * on the same
//       four databases.
// Aims: (b) at most 1.3x the time of (a); (c) at least 2x dictd's words/s.
//   front_end_bench HOME [RESOURCES]
#include "app/core/app_log.h"
#include "app/core/engine_bridge.h"
#include "app/core/linked_engine.h"
#include "app/core/request_templates.h"
#include "app/core/translator.h"
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "engine/server/core/engine_interface.h"
#include "platform/files/atomic_file.h"
#include "platform/runloop/run_loop.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xsl_transform.h"
#include "platform/webview/web_view.h"
#include "tools/common/stamp_key_file.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const kPairs[] = {"eng-fra", "fra-eng", "eng-deu", "deu-eng"};

std::string Uri(const char* pair) { return std::string("FreeDict!freedict-") + pair + "!" + pair; }

class CCounting : public talvero::ILookupDelegate {
public:
  size_t found = 0, replies = 0;
  void ReceiveTranslations(const std::optional<std::string>& reply) override {
    ++replies;
    if (reply && reply->find("<tvo:Glossary") != std::string::npos) ++found;
  }
  void ReceiveCorrections(const std::optional<std::string>&) override {}
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: front_end_bench HOME [RESOURCES]\n"
                 "HOME: an engine home made with\n"
                 "  tvo-enginekit home HOME --glossary freedict:eng-fra --glossary freedict:fra-eng \\\n"
                 "    --glossary freedict:eng-deu --glossary freedict:deu-eng\n";
    return 2;
  }
  const std::string home = argv[1];
  // The misspelt words ask for corrections, which this engine refuses.
  talvero::SetAppLogSink([](const std::string&) {});
  const std::string resourcesFolder = argc > 2 ? argv[2] : TVO_APP_RESOURCES;
  std::string keyUsed, error;
  if (!ToolArgs::UseStampKeyOrDefault(home + "/stamp_key.txt", keyUsed, error)) {
    std::cerr << "front_end_bench: " << error << "\n";
    return 1;
  }
  std::vector<benchmix::SEntry> entries;
  if (!benchmix::ReadFreeDictEntries("/usr/share/dictd/freedict-eng-deu", entries)) {
    std::cerr << "front_end_bench: needs dict-freedict-eng-deu\n";
    return 1;
  }
  const std::vector<std::string> mix = benchmix::MakeWordMix(entries, 8000, 2000);
  std::vector<std::string> uris;
  std::vector<benchpeer::SDictdDatabase> databases;
  for (const char* pair : kPairs) {
    uris.push_back(Uri(pair));
    const std::string base = std::string("/usr/share/dictd/freedict-") + pair;
    databases.push_back({std::string("fd-") + pair, base + ".dict.dz", base + ".index"});
  }
  const std::string scratch = "/tmp/front_end_bench_" + std::to_string(getpid());
  talvero::CLinkedEngine engine;
  talvero::CFolderResources resources(resourcesFolder);
  talvero::CGlossaryRegistry registry(scratch);
  platform::CMemoryDefaults defaults;
  defaults.Set(talvero::kOfflineOnlyKey, platform::CPlistValue::Boolean(true));
  platform::CRunLoop& loop = platform::CRunLoop::Current();
  talvero::SServerSetup setup;
  setup.engine = &engine;
  setup.resources = &resources;
  setup.registry = &registry;
  setup.defaults = &defaults;
  setup.loop = &loop;
  setup.temporaryFolder = home + "/temporary";
  setup.sharedFolder = home;
  setup.phoneticDataFile = home + "/metaphone.dat";
  std::unique_ptr<talvero::CServer> server = talvero::CServer::Start(setup);
  if (!server) {
    std::cerr << "front_end_bench: the engine did not start on " << home << " with " << resourcesFolder << "\n";
    return 1;
  }
  std::string request;
  resources.Text("TranslationRequest", "xml", request);
  auto requestFor = [&](const std::string& word) {
    std::string text = request;
    talvero::FillCData(text, "CSI_SourceText", word);
    talvero::FillContent(text, "CSI_ClickIndexUTF", "0");
    talvero::FillList(text, "CSI_TransGlossInfoList", uris);
    return text;
  };
  std::printf("%zu words (8,000 eng-deu headwords, 2,000 misspelt) over the four glossaries, on %u cores\n",
              mix.size(), std::thread::hardware_concurrency());
  // (a) bare.
  double bare = 0;
  size_t bareFound = 0;
  for (const std::string& word : mix) {
    const std::string text = requestFor(word);
    const auto start = Clock::now();
    char* reply = nullptr;
    int length = 0;
    if (tvo_processXMLBuffer(text.c_str(), &reply, &length) == kTvoOk && reply != nullptr &&
        std::string(reply).find("<CSI_ResultText>") != std::string::npos) {
      ++bareFound;
    }
    tvo_freeMem(reply);
    bare += Seconds(Clock::now() - start);
  }
  // (b) bridged.
  auto counting = std::make_shared<CCounting>();
  double bridged = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    const auto start = Clock::now();
    server->TranslateLine(mix[i], 0, uris, counting);
    bridged += Seconds(Clock::now() - start);
    if (i % 200 == 199) {
      while (counting->replies < i + 1) loop.RunOnce(5);
    }
  }
  while (counting->replies < mix.size()) loop.RunOnce(5);
  std::printf("(a) bare tvo_processXMLBuffer: %8.0f words/s (%zu found)\n", mix.size() / bare, bareFound);
  std::printf("(b) bridged TranslateLine:     %8.0f words/s (%zu found), %.2fx the bare time (aim: at most 1.3x)\n",
              mix.size() / bridged, counting->found, bridged / bare);
  // (d) one glossary's rendering.
  {
    std::optional<std::string> reply;
    class CKeep : public talvero::ILookupDelegate {
    public:
      explicit CKeep(std::optional<std::string>& out) : m_out(out) {}
      void ReceiveTranslations(const std::optional<std::string>& data) override { m_out = data; }
      void ReceiveCorrections(const std::optional<std::string>&) override {}

    private:
      std::optional<std::string>& m_out;
    };
    auto keep = std::make_shared<CKeep>(reply);
    server->TranslateLine("garden", 0, {Uri("eng-fra")}, keep);
    while (!reply) loop.RunOnce(5);
    auto doc = platform::CXmlDocument::Parse(*reply, error);
    auto glossary = doc ? platform::CXmlDocument::FromCopyOf(doc->Last("//tvo:Glossary")) : nullptr;
    std::string sheetText;
    resources.Text("TranslationReply", "xsl", sheetText);
    auto sheet = platform::CXslTransform::Compile(sheetText, error);
    if (glossary && sheet) {
      constexpr int kRenders = 2000;
      const auto start = Clock::now();
      size_t bytes = 0;
      for (int i = 0; i < kRenders; ++i) {
        auto result = sheet->Apply(*glossary, error);
        bytes += result ? result->NodeText(result->Root()).size() : 0;
      }
      const double ours = Seconds(Clock::now() - start) / kRenders * 1e6;
      const std::string input = scratch + "-glossary.xml";
      const std::string text = glossary->NodeText(glossary->Root());
      ReplaceFileAtomically(input, text.data(), text.size());
      // xsltproc reports milliseconds for 20 applies: many runs summed.
      constexpr int kRuns = 50;
      double peerMs = 0;
      for (int run = 0; run < kRuns; ++run) {
        const std::string command = "xsltproc --timing --repeat '" + resourcesFolder + "/TranslationReply.xsl' '" +
                                    input + "' 2>&1 >/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
          char line[256];
          while (std::fgets(line, sizeof line, pipe) != nullptr) {
            int ms = 0;
            if (std::sscanf(line, "Applying stylesheet 20 times took %d ms", &ms) == 1) peerMs += ms;
            if (std::sscanf(line, "Saving result took %d ms", &ms) == 1) peerMs += ms * 20.0;
          }
          pclose(pipe);
        }
      }
      const double peer = peerMs * 1000 / (kRuns * 20.0);
      std::printf("(d) one glossary rendered (%zu bytes of input): %.1f us per render, xsltproc %.1f us (ms "
                  "resolution) (aim: no slower)\n",
                  text.size(), ours, peer);
      (void)bytes;
    }
  }
  // (c) the headless road.
  platform::CFakeWebView view;
  talvero::STranslatorSetup lookup;
  talvero::CServer* raw = server.get();
  lookup.server = [raw]() { return raw; };
  lookup.registry = &registry;
  lookup.defaults = &defaults;
  lookup.resources = &resources;
  lookup.view = &view;
  lookup.loop = &loop;
  std::shared_ptr<talvero::CTranslator> translator = talvero::CTranslator::Make(lookup);
  // The lookup controller asks the ordered glossaries: the four, in order.
  platform::CPlistValue installed = platform::CPlistValue::Dict();
  platform::CPlistValue languages = platform::CPlistValue::Array();
  for (int language : {0, 1, 6}) {
    platform::CPlistValue entry = platform::CPlistValue::Dict();
    entry.Set(talvero::kLanguageValue, platform::CPlistValue::Integer(language));
    entry.Set(talvero::kLanguageOn, platform::CPlistValue::Boolean(true));
    languages.Items().push_back(entry);
  }
  defaults.Set(talvero::kLanguagesKey, languages);
  const int targets[] = {1, 0, 6, 0};
  for (size_t i = 0; i < uris.size(); ++i) {
    platform::CPlistValue entry = platform::CPlistValue::Dict();
    entry.Set(talvero::kEntryLanguage, platform::CPlistValue::Integer(targets[i]));
    installed.Set(uris[i], entry);
  }
  registry.Write(installed);
  double road = 0;
  size_t shown = 0;
  for (const std::string& word : mix) {
    auto start = Clock::now();
    translator->TranslateText(word, 0);
    road += Seconds(Clock::now() - start);
    // The 1 ms delivery pacing, untimed; then the delivery and rendering.
    std::this_thread::sleep_for(std::chrono::microseconds(1100));
    start = Clock::now();
    while (loop.RunOnce(0) > 0) {
    }
    road += Seconds(Clock::now() - start);
    if (view.InnerHtml("results").find("class=\"glossary\"") != std::string::npos) ++shown;
  }
  benchpeer::CDictdPeer dictd(databases);
  double peer = 0;
  size_t peerFound = 0;
  if (dictd.Ready()) {
    const int fd = benchpeer::ConnectLoopback(dictd.Port());
    std::string pending;
    const auto start = Clock::now();
    for (const std::string& word : mix) {
      bool matched = false;
      benchpeer::SendAll(fd, "DEFINE * \"" + word + "\"\r\n");
      benchpeer::ReadDefineReply(fd, pending, matched);
      peerFound += matched ? 1 : 0;
    }
    peer = mix.size() / Seconds(Clock::now() - start);
    close(fd);
  }
  std::printf("(c) headless road:             %8.0f words/s (%zu shown) against dictd DEFINE * %8.0f words/s "
              "(%zu found): %.2fx (aim: at least 2x)\n",
              mix.size() / road, shown, peer, peerFound, peer > 0 ? (mix.size() / road) / peer : 0.0);
  return 0;
}
