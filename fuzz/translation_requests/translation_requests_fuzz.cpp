// Translation messages through the engine's C interface, started over two
// small glossaries (English-French, English-German). The first byte says
// whether the rest is a whole message text (even) or the fields of one
// translation request built through the accessors (odd): lines of request
// type, line text, click, then glossary items "URI VERSION FLAGS CROSS AUTO"
// and candidates "+TEXT CLICK SCORE ID" and alternative texts "=TEXT", so
// that fuzzed clicks, texts, lists and candidates reach the handlers. Every
// message is answered with a reply that parses and holds a reply group, or
// refused with one of the interface's codes and no reply.
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/testing/small_glossaries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kEnFr[] = "test!en-fr!a";
constexpr char kEnDe[] = "test!en-de!a";

void Start() {
  static const bool started = [] {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tvo_translation_requests_fuzz/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    using ServerTesting::SmallTerm;
    if (!ServerTesting::WriteSmallGlossary(
            folder + "g/en-fr.tvd", kEnFr, '\x01',
            {SmallTerm("house", "maison"), SmallTerm("house of worship", "eglise"), SmallTerm("take", "prendre")}) ||
        !ServerTesting::WriteSmallGlossary(folder + "g/en-de.tvd", kEnDe, '\x06',
                                           {SmallTerm("house", "Haus"), SmallTerm("mouse", "Maus")})) {
      return false;
    }
    return tvo_init(ServerTesting::SmallEngineConfiguration(folder + "g/").c_str(), nullptr) == kTvoOk;
  }();
  if (!started) std::abort();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Number(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// The fields as one translation message written through the accessors.
std::string BuiltMessage(const std::string& fields) {
  const std::vector<std::string> lines = Lines(fields);
  auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  BDomMessageMain message;
  BDomRequestGroup* group = message.NewRequestGroup();
  BDomTranslationRequest* request = group->NewRequests()->NewTranslationRequest();
  request->SetRequestType(line(0).c_str());
  BDomClickContext* context = request->NewClickContext();
  context->SetSourceText(WideFromUtf8(line(1)).c_str());
  context->SetClickIndexUTF(Number(line(2)));
  auto* items = request->NewTransGlossInfoList();
  for (size_t i = 3; i < lines.size(); ++i) {
    std::istringstream parts(lines[i].size() > 1 ? lines[i].substr(1) : "");
    std::string a, b, c, d, e;
    parts >> a >> b >> c >> d >> e;
    if (lines[i][0] == '+') {
      BDomOptCandidate* candidate = context->NewOptCandidateList()->AddNew();
      candidate->SetCandUText(WideFromUtf8(a).c_str());
      candidate->SetCandClickIndex(Number(b));
      candidate->SetCandScore(Number(c));
      candidate->SetCandID(Number(d));
    } else if (lines[i][0] == '=') {
      context->NewLocaleTextList()->AddNew()->SetText(WideFromUtf8(lines[i].substr(1)).c_str());
    } else {
      std::istringstream item(lines[i]);
      item >> a >> b >> c >> d >> e;
      // Short names stand for the two installed glossaries.
      const std::string uri = a == "fr" ? kEnFr : a == "de" ? kEnDe : a;
      BDomTransGlossInfo* info = items->AddNew();
      info->SetGlossURI(uri.c_str());
      if (!b.empty()) info->SetVersion(Number(b));
      if (!c.empty()) info->SetGlsReqFlags(Number(c));
      if (!d.empty() && d != "-") info->SetCrossURI(d.c_str());
      if (!e.empty()) info->SetAutoGloss(e == "1");
    }
  }
  IBServerReg* names = BuildEmbeddedNamesTree();
  char* out = nullptr;
  int length = 0;
  std::string xml;
  if (message.GetRoot(false)->to_xml(&out, &length, names->open(10006, 10), false) == 0 && out != nullptr) xml = out;
  GetSR()->sr_free(out);
  names->Release();
  return xml;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Start();
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string message = data[0] % 2 == 0 ? std::string(rest.c_str()) : BuiltMessage(rest);
  char* reply = nullptr;
  int length = -7;
  const int result = tvo_processXMLBuffer(message.c_str(), &reply, &length);
  if (result == kTvoOk) {
    if (reply == nullptr || length < 1 || reply[length - 1] != '\0') std::abort();
    IBServerReg* names = BuildEmbeddedNamesTree();
    int consumed = 0, line = 0;
    BDomMessageMain parsed(GetSR()->from_xml(reply, &consumed, names->open(10006, 10), &line), true);
    if (!parsed.GetRoot(false)->ok() || parsed.OpenReplyGroup() == nullptr) std::abort();
    names->Release();
  } else if (result != kTvoEmptyRequest && result != kTvoBadRequest && result != kTvoRequestFailed &&
             result != kTvoNoReply) {
    std::abort();
  } else if (reply != nullptr || length != -7) {
    std::abort();
  }
  tvo_freeMem(reply);
  return 0;
}
