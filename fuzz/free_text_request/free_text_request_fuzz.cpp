// "TVO!FullText!" items of translation requests through the engine's C
// interface, with scripted providers in place of the host's factory (one
// that echoes, one that fails, one that fails twice, one that answers text
// that is not UTF-8 and one whose result addition would break the reply),
// and a source limit so that long texts are cut. The input's lines: "SRC
// TGT FLAGS VERSION COUNT MONTHLY" of the item, the full context, its click
// index, the line clicked. Every message is answered with a reply that
// parses and holds a reply group.
#include "engine/foundation/strings/code_page.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/doctrans/testing/test_providers.h"
#include "engine/server/testing/message_trees.h"
#include "engine/server/testing/small_glossaries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The provider names have to match those that Start adds to the factory. Four entries list a
// single language pair each, and the echo entry lists none. The block is spliced as it stands into
// the engine configuration, so it has to stay a well-formed XML fragment.
constexpr char kServices[] =
    "<CSI_DocumentTranslationServices><CSI_MaxDocTransSourceLength>64</CSI_MaxDocTransSourceLength>"
    "<CSI_MaxUserTranslations>1000</CSI_MaxUserTranslations><CSI_WebTranslationProviderList>"
    "<CSI_WebTranslationProvider><CSI_DocTransProviderName>\"fail\"</CSI_DocTransProviderName>"
    "<CSI_ProviderLanguagePairList><CSI_ProviderLanguagePair><CSI_LanguageName>\"English\"</CSI_LanguageName>"
    "<CSI_LanguagePair>\"French\"</CSI_LanguagePair></CSI_ProviderLanguagePair></CSI_ProviderLanguagePairList>"
    "</CSI_WebTranslationProvider>"
    "<CSI_WebTranslationProvider><CSI_DocTransProviderName>\"twice\"</CSI_DocTransProviderName>"
    "<CSI_ProviderLanguagePairList><CSI_ProviderLanguagePair><CSI_LanguageName>\"English\"</CSI_LanguageName>"
    "<CSI_LanguagePair>\"German\"</CSI_LanguagePair></CSI_ProviderLanguagePair></CSI_ProviderLanguagePairList>"
    "</CSI_WebTranslationProvider>"
    "<CSI_WebTranslationProvider><CSI_DocTransProviderName>\"latin1\"</CSI_DocTransProviderName>"
    "<CSI_ProviderLanguagePairList><CSI_ProviderLanguagePair><CSI_LanguageName>\"German\"</CSI_LanguageName>"
    "<CSI_LanguagePair>\"French\"</CSI_LanguagePair></CSI_ProviderLanguagePair></CSI_ProviderLanguagePairList>"
    "</CSI_WebTranslationProvider>"
    "<CSI_WebTranslationProvider><CSI_DocTransProviderName>\"addition\"</CSI_DocTransProviderName>"
    "<CSI_ProviderLanguagePairList><CSI_ProviderLanguagePair><CSI_LanguageName>\"French\"</CSI_LanguageName>"
    "<CSI_LanguagePair>\"English\"</CSI_LanguagePair></CSI_ProviderLanguagePair></CSI_ProviderLanguagePairList>"
    "</CSI_WebTranslationProvider>"
    "<CSI_WebTranslationProvider><CSI_DocTransProviderName>\"echo\"</CSI_DocTransProviderName>"
    "</CSI_WebTranslationProvider>"
    "</CSI_WebTranslationProviderList></CSI_DocumentTranslationServices>";

// Sets the engine up once per process: the first call runs the lambda and later calls find its
// stored result, so a single engine instance serves all inputs. The factory is static because its
// address is handed to the engine and has to stay valid after this function returns.
void Start() {
  static CTestProviderFactory factory;
  static const bool started = [] {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tvo_free_text_request_fuzz/";
    // Clears what an earlier run left behind; the next call then makes both the folder and its g
    // subfolder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    factory.Add(L"fail", STestProviderScript::Fail(-3));
    factory.Add(L"twice", STestProviderScript::FailTimes(2, -4));
    // The byte E9 opens a three-byte UTF-8 sequence, but a space follows instead of a continuation
    // byte, so the text is malformed. The characters after it also need escaping in XML.
    factory.Add(L"latin1", STestProviderScript::Output("caf\xE9 <&>"));
    STestProviderScript addition = STestProviderScript::Echo();
    // Closes one element and opens another that is never closed, so a reply holding this unescaped
    // would not parse.
    addition.addition = "</tvo:Glossary><x>";
    factory.Add(L"addition", addition);
    factory.Add(L"echo", STestProviderScript::Echo());
    EngineSeams::SetProviderFactory(&factory);
    std::string configuration = ServerTesting::SmallEngineConfiguration(folder + "g/");
    const std::string open = "<CSI_ContentServerConfig>";
    // The opening tag has to occur exactly as spelled here, without attributes, because the
    // position from find is used unchecked.
    configuration.insert(configuration.find(open) + open.size(), kServices);
    return tvo_init(configuration.c_str(), nullptr) == kTvoOk;
  }();
  if (!started) std::abort();
}

int Number(const std::string& text) {
  // Text that does not start with a number gives 0, and whatever follows the digits is dropped, so
  // 12abc gives 12. Where long has 64 bits the cast keeps the low 32, so 4294967297 becomes 1.
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::string Message(const std::string& fields) {
  std::vector<std::string> lines;
  std::istringstream in(fields);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Missing lines read as empty, so even an empty input yields a request with a click context and
  // one item.
  auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  BDomMessageMain message;
  BDomTranslationRequest* request = message.NewRequestGroup()->NewRequests()->NewTranslationRequest();
  request->SetRequestType("Translation");
  BDomClickContext* context = request->NewClickContext();
  context->SetFullCtx(WideFromUtf8(line(1)).c_str());
  // The index is not held to the context's length, so negative and past-the-end positions reach
  // the engine too.
  context->SetFullCtxIndex(Number(line(2)));
  context->SetSourceText(WideFromUtf8(line(3)).c_str());
  BDomTransGlossInfo* item = request->NewTransGlossInfoList()->AddNew();
  item->SetGlossURI("TVO!FullText!");
  std::istringstream numbers(line(0));
  std::string source, target, flags, version, count, monthly;
  // Words are read as text, so one that is no number does not stop those after it. Missing words
  // stay empty and their fields are left unset, which differs from 0: "9 x" sets the source to 9
  // and the target to 0 and leaves the other four out.
  numbers >> source >> target >> flags >> version >> count >> monthly;
  if (!source.empty()) item->SetSourceLang(Number(source));
  if (!target.empty()) item->SetTargetLang(Number(target));
  if (!flags.empty()) item->SetGlsReqFlags(Number(flags));
  if (!version.empty()) item->SetVersion(Number(version));
  if (!count.empty()) item->SetReplyCount(Number(count));
  if (!monthly.empty()) item->SetReplyCountMonthly(Number(monthly));
  return MessageTrees::Xml(message.GetRoot(false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Start();
  const std::string message = Message(std::string(reinterpret_cast<const char*>(data), size));
  char* reply = nullptr;
  int length = 0;
  if (tvo_processXMLBuffer(message.c_str(), &reply, &length) != kTvoOk) std::abort();
  // The length counts the closing NUL, so a reply of three characters has length 4 and its NUL at
  // index 3. Testing for a length below 1 first keeps the index from going negative.
  if (reply == nullptr || length < 1 || reply[length - 1] != '\0') std::abort();
  BDomMessageMain parsed(MessageTrees::Parse(reply), true);
  if (!parsed.GetRoot(false)->ok() || parsed.OpenReplyGroup() == nullptr) std::abort();
  // The engine allocated the reply, so it goes back through the engine's own call; otherwise each
  // input would leak one.
  tvo_freeMem(reply);
  return 0;
}
