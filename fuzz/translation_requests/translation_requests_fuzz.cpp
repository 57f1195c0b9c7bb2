// Translation messages through the engine's C interface, started over two
// small glossaries (English-French, English-German). The first byte says
// whether the rest is a whole message text (even) or the fields of one
// translation request built through the accessors (odd): lines of request
// type, line text, click, then glossary items "URI VERSION FLAGS CROSS AUTO"
// and candidates "+TEXT CLICK SCORE ID", alternative texts "=TEXT" and
// more-results fields "#PAGE MASK TYPE COUNTRY FLAGS", so that fuzzed
// clicks, texts, lists, candidates, masks and page sizes reach the handlers. A
// first line "!words", "!corrections", "!sync", "!conjugate", "!browse" or
// "!delete" builds that request instead (see ManagementMessage). Every
// message is answered with a reply that parses and holds a reply group, or
// refused with one of the interface's codes and no reply. Whole messages
// that install or delete glossaries are skipped: they would change the
// glossaries every later input runs on (built deletions name glossaries
// that are never installed).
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

std::string ShortURI(const std::string& a) {
  return a == "fr" ? kEnFr : a == "de" ? kEnDe : a;
}

std::string XmlOf(BDomMessageMain& message) {
  IBServerReg* names = BuildEmbeddedNamesTree();
  char* out = nullptr;
  int length = 0;
  std::string xml;
  if (message.GetRoot(false)->to_xml(&out, &length, names->open(10006, 10), false) == 0 && out != nullptr) xml = out;
  GetSR()->sr_free(out);
  names->Release();
  return xml;
}

// "!words" then prefix, maximum count, source language and one glossary
// URI a line; "!corrections" then the URI and one text a line; "!sync"
// then the recalculation flag and "URI VERSION" lines; "!conjugate" then
// the URI, the word and the conjugation code; "!browse" then the URI, the
// first and last positions (64 bits), the count and "1" for forward;
// "!delete" then a name that is never installed.
std::string ManagementMessage(const std::vector<std::string>& lines) {
  auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  BDomMessageMain message;
  BDomRequests* requests = message.NewRequestGroup()->NewRequests();
  const std::string kind = line(0);
  if (kind == "!words") {
    BDomGlossaryWordsList* words = requests->NewGlossaryWordsList();
    words->SetWordPrefix(WideFromUtf8(line(1)).c_str());
    if (!line(2).empty()) words->SetMaxResultsCount(Number(line(2)));
    if (!line(3).empty()) words->SetSourceLang(Number(line(3)));
    auto* items = words->NewTransGlossInfoList();
    for (size_t i = 4; i < lines.size(); ++i) items->AddNew()->SetGlossURI(ShortURI(lines[i]).c_str());
  } else if (kind == "!corrections") {
    BDomGlossaryCorrectionList* corrections = requests->NewGlossaryCorrectionList();
    corrections->SetGlossURI(ShortURI(line(1)).c_str());
    auto* contexts = corrections->NewClickContextList();
    for (size_t i = 2; i < lines.size(); ++i) contexts->AddNew()->SetSourceText(WideFromUtf8(lines[i]).c_str());
  } else if (kind == "!sync") {
    BDomGlossaryListSyncRequest* sync = requests->NewGlossaryListSyncRequest();
    sync->SetAlwaysRecalculateHeaders(line(1) == "1");
    auto* items = sync->NewGlossSyncReqInfoList();
    for (size_t i = 2; i < lines.size(); ++i) {
      std::istringstream item(lines[i]);
      std::string uri, version;
      item >> uri >> version;
      BDomGlossSyncReqInfo* info = items->AddNew();
      info->SetGlossURI(ShortURI(uri).c_str());
      if (!version.empty()) info->SetGlossVersion(Number(version));
    }
  } else if (kind == "!conjugate") {
    BDomConjugationRequest* conjugation = requests->NewConjugationRequest();
    conjugation->NewGlossInfo()->SetGlossURI(ShortURI(line(1)).c_str());
    conjugation->SetWordText(WideFromUtf8(line(2)).c_str());
    conjugation->SetConjugator(line(3).c_str());
  } else if (kind == "!browse") {
    BDomBrowseRequest* browse = requests->NewBrowseRequest();
    browse->NewGlossInfo()->SetGlossURI(ShortURI(line(1)).c_str());
    if (!line(2).empty()) browse->SetBrowseContextFirst(std::strtoll(line(2).c_str(), nullptr, 10));
    if (!line(3).empty()) browse->SetBrowseContextLast(std::strtoll(line(3).c_str(), nullptr, 10));
    if (!line(4).empty()) browse->SetN(Number(line(4)));
    browse->SetForward(line(5) == "1");
  } else {
    requests->NewDeleteGlossRequest()->SetGlossURI(("never!" + line(1)).c_str());
  }
  return XmlOf(message);
}

// The fields as one translation message written through the accessors.
std::string BuiltMessage(const std::string& fields) {
  const std::vector<std::string> lines = Lines(fields);
  auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  if (!line(0).empty() && line(0)[0] == '!') {
    return ManagementMessage(lines);
  }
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
    } else if (lines[i][0] == '#') {
      // "#PAGE MASK TYPE COUNTRY FLAGS": the more-results page size, the
      // target-language mask (hexadecimal bytes) and the client.
      BDomMoreResultsInfo* more = request->NewMoreResultsInfo();
      if (!a.empty()) more->SetPageResultsCount(Number(a));
      std::string mask;
      for (size_t at = 0; at + 1 < b.size(); at += 2) {
        mask.push_back(static_cast<char>(std::strtol(b.substr(at, 2).c_str(), nullptr, 16)));
      }
      if (!mask.empty()) {
        more->SetTargetLanguageMaskBuff(reinterpret_cast<const unsigned char*>(mask.data()),
                                        static_cast<int>(mask.size()));
      }
      BDomClientInfo* client = group->NewClientInfo();
      if (!c.empty()) client->SetClientType(Number(c));
      if (!d.empty()) client->SetAllowedCountries(d.c_str());
      if (!e.empty()) client->SetCustomFlags(Number(e));
    } else {
      std::istringstream item(lines[i]);
      item >> a >> b >> c >> d >> e;
      // Short names stand for the two installed glossaries.
      const std::string uri = ShortURI(a);
      BDomTransGlossInfo* info = items->AddNew();
      info->SetGlossURI(uri.c_str());
      if (!b.empty()) info->SetVersion(Number(b));
      if (!c.empty()) info->SetGlsReqFlags(Number(c));
      if (!d.empty() && d != "-") info->SetCrossURI(d.c_str());
      if (!e.empty()) info->SetAutoGloss(e == "1");
    }
  }
  return XmlOf(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Start();
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string message = data[0] % 2 == 0 ? std::string(rest.c_str()) : BuiltMessage(rest);
  if (data[0] % 2 == 0 &&
      (message.find("InstallGloss") != std::string::npos || message.find("DeleteGloss") != std::string::npos)) {
    return 0;
  }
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
