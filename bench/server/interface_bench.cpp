// The engine's C interface against libxml2, in one run:
//   ProcessXMLBuffer: tvo_processXMLBuffer of a translation message naming
//     10 glossaries, answered by a test facade with a reply of 20 glossary
//     replies (each with its headers and a definition), then tvo_freeMem:
//     parse, dispatch, write and hand out the reply;
//   Libxml2ReadAndDump: xmlReadMemory of the same request text and
//     xmlDocDumpMemory of the same reply (read once beforehand), freed;
//   RecordRequest / RecordStream: one serving-time recording, from 1 and 8
//     threads on one statistics object.
// The facade copies a prepared reply tree per request, a cost the libxml2
// side does not pay. Each reports ns per message or per recording; the
// interface's ratio to libxml2 is printed at the end, from the medians of
// the repetitions (--benchmark_repetitions; with
// --benchmark_enable_random_interleaving the two sides share the machine's
// load).
#include "bench/common/smoke.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/fake_content.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kConfiguration[] =
    "<ROOT><DOM_ROOT><CSI_ContentServerConfig><CSI_GlossariesFolder>\"/g/\"</CSI_GlossariesFolder>"
    "</CSI_ContentServerConfig></DOM_ROOT></ROOT>";

std::string RequestText() {
  std::string text =
      "<DOM_ServerMessage><CSI_InterfaceVersion>\"1.0.3.0\"</CSI_InterfaceVersion>"
      "<CSI_MessageNumber>17</CSI_MessageNumber><CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>-1</CSI_UserID>"
      "<CSI_ClientVersion>\"5.2\"</CSI_ClientVersion></CSI_ClientInfo><CSI_Requests><CSI_TranslationRequest>"
      "<CSI_ClickContext><CSI_SourceText>\"the quick brown fox jumps over the lazy dog\"</CSI_SourceText>"
      "<CSI_ClickIndexUTF>10</CSI_ClickIndexUTF></CSI_ClickContext>"
      "<CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_TransGlossInfoList>";
  for (int i = 0; i < 10; ++i) {
    text += "<CSI_TransGlossInfo>\"TVO!eng-fra-" + std::to_string(i) + "!k" + std::to_string(i) +
            "\"<CSI_UserOrder>" + std::to_string(i + 1) + "</CSI_UserOrder><CSI_SourceLang>0</CSI_SourceLang>"
            "<CSI_TargetLang>2</CSI_TargetLang></CSI_TransGlossInfo>";
  }
  text += "</CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
  return text;
}

std::string ReplyText() {
  std::string text =
      "<DOM_ServerMessage><CSI_InterfaceVersion>\"1.0.3.0\"</CSI_InterfaceVersion>"
      "<CSI_MessageNumber>17</CSI_MessageNumber><CSI_ReplyGroup><CSI_GlossReplyList>";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    text += "<CSI_GlossReply><CSI_GlossURI>\"TVO!eng-fra-" + n + "!k" + n +
            "\"</CSI_GlossURI><CSI_Headers><![CDATA[<tvo:Title>English-French " + n +
            "</tvo:Title><tvo:GlossaryIcon>http://127.0.0.1/tvo?rt=GetFile&amp;uri=TVO%21eng-fra-" + n +
            "&amp;type=1&amp;index=11</tvo:GlossaryIcon>]]></CSI_Headers><CSI_ResultReply><CSI_Score>" +
            std::to_string(100 - i) +
            "</CSI_Score><CSI_ResultText><![CDATA[<tvo:Term>fox</tvo:Term><tvo:Definition>renard (m); "
            "to fox: tromper, duper; a sly fox: un fin renard</tvo:Definition>]]></CSI_ResultText>"
            "</CSI_ResultReply><CSI_Relevancy>" +
            n + "</CSI_Relevancy></CSI_GlossReply>";
  }
  text += "</CSI_GlossReplyList></CSI_ReplyGroup></DOM_ServerMessage>";
  return text;
}

// Answers every request with a copy of one prepared reply.
class CReplyingContent : public CFakeContent {
public:
  int SubmitSR(IBServerReg*, IBServerReg** reply, IBTranslationCallback*, CThreadCSVariables**) override {
    *reply = prepared->dup_tree();
    return 0;
  }
  IBServerReg* prepared = nullptr;
};

struct SInterface {
  std::string request = RequestText();
  std::string replyXML;  // the reply as the interface writes it
  CReplyingContent facade;
  bool ready = false;

  SInterface() {
    static char logFolder[] = "/tmp/tvo-interface-bench-XXXXXX";
    if (mkdtemp(logFolder) == nullptr) return;
    setenv("TVO_ENGINE_LOG", (std::string(logFolder) + "/Talvero.log").c_str(), 1);
    IBServerReg* names = BuildEmbeddedNamesTree();
    IBServerReg* messageNames = names->open(10006, 10);
    const std::string reply = ReplyText();
    int consumed = 0;
    int line = 0;
    facade.prepared = GetSR()->from_xml(reply.c_str(), &consumed, messageNames, &line);
    EngineSeams::SetContentFacade(&facade);
    if (facade.prepared == nullptr || !facade.prepared->ok() || tvo_init(kConfiguration, nullptr) != 0) return;
    char* text = nullptr;
    int length = 0;
    if (tvo_processXMLBuffer(request.c_str(), &text, &length) != 0) return;
    replyXML.assign(text, static_cast<size_t>(length - 1));
    tvo_freeMem(text);
    ready = true;
  }
};

SInterface& Interface() {
  static SInterface data;
  return data;
}

// The per-message times of each side's runs, one per repetition.
std::vector<double> g_interfaceRuns;
std::vector<double> g_libxmlRuns;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void BM_ProcessXMLBuffer(benchmark::State& state) {
  SInterface& d = Interface();
  if (!d.ready) {
    state.SkipWithError("the interface did not answer the request");
    return;
  }
  for (auto _ : state) {
    char* reply = nullptr;
    int length = 0;
    const int result = tvo_processXMLBuffer(d.request.c_str(), &reply, &length);
    benchmark::DoNotOptimize(result);
    tvo_freeMem(reply);
  }
  state.counters["request_bytes"] = static_cast<double>(d.request.size());
  state.counters["reply_bytes"] = static_cast<double>(d.replyXML.size());
}

void BM_Libxml2ReadAndDump(benchmark::State& state) {
  SInterface& d = Interface();
  if (!d.ready) {
    state.SkipWithError("the interface did not answer the request");
    return;
  }
  xmlDocPtr reply = xmlReadMemory(d.replyXML.data(), static_cast<int>(d.replyXML.size()), "reply.xml", "UTF-8",
                                  XML_PARSE_NONET);
  if (reply == nullptr) {
    state.SkipWithError("libxml2 did not read the interface's reply");
    return;
  }
  for (auto _ : state) {
    xmlDocPtr request = xmlReadMemory(d.request.data(), static_cast<int>(d.request.size()), "request.xml", "UTF-8",
                                      XML_PARSE_NONET);
    benchmark::DoNotOptimize(request);
    xmlFreeDoc(request);
    xmlChar* text = nullptr;
    int length = 0;
    xmlDocDumpMemory(reply, &text, &length);
    benchmark::DoNotOptimize(text);
    xmlFree(text);
  }
  xmlFreeDoc(reply);
}

CServingTimes& SharedTimes() {
  static CServingTimes times;
  return times;
}

void BM_RecordRequest(benchmark::State& state) {
  CServingTimes& times = SharedTimes();
  int64_t microseconds = state.thread_index();
  for (auto _ : state) {
    times.RecordRequestTime(1, ++microseconds & 0xFFFF);
  }
}

void BM_RecordStream(benchmark::State& state) {
  CServingTimes& times = SharedTimes();
  int64_t microseconds = state.thread_index();
  for (auto _ : state) {
    times.RecordStreamTime(IServingTimes::kStreamWebReply, 512, ++microseconds & 0xFFFF);
  }
}

const double kMinTime = benchsmoke::SmokeOr(0.5, 0.001);

}  // namespace

BENCHMARK(BM_ProcessXMLBuffer)->MinTime(kMinTime);
BENCHMARK(BM_Libxml2ReadAndDump)->MinTime(kMinTime);
BENCHMARK(BM_RecordRequest)->MinTime(kMinTime)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RecordStream)->MinTime(kMinTime)->Threads(1)->Threads(8)->UseRealTime();

// Keeps each side's per-repetition times for the closing line; the
// aggregate rows --benchmark_repetitions adds (mean, median, deviation) are
// left to the console.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (name == "BM_ProcessXMLBuffer") g_interfaceRuns.push_back(run.GetAdjustedRealTime());
      if (name == "BM_Libxml2ReadAndDump") g_libxmlRuns.push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double interfaceNs = Median(g_interfaceRuns);
  const double libxmlNs = Median(g_libxmlRuns);
  if (interfaceNs > 0 && libxmlNs > 0) {
    std::printf("tvo_processXMLBuffer %.0f ns per message, libxml2 read and dump %.0f ns (medians of %zu and %zu runs): "
                "%.2fx libxml2's time\n",
                interfaceNs, libxmlNs, g_interfaceRuns.size(), g_libxmlRuns.size(), interfaceNs / libxmlNs);
  }
  tvo_terminate();
  return 0;
}
