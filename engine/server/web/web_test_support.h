#pragma once
// Test-only: a started engine over a folder of small glossaries, and a
// reply sink that records what a query-string request sends.

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/testing/small_glossaries.h"
#include "engine/server/web/query_request_context.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace WebTesting {

// A well-formed XML document (nothing fetched, nothing reported).
inline bool ParsesAsXml(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "reply.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

class CRecordingSink : public IQueryReplySink {
public:
  std::vector<std::string> headers;
  std::vector<std::string> bodies;
  bool failSends = false;
  bool automaticFlush = false;

  bool SendHeaders(const char* text, int length) override {
    headers.emplace_back(text, static_cast<size_t>(length));
    return !failSends;
  }
  bool SendBody(const unsigned char* bytes, int length) override {
    bodies.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return !failSends;
  }
  bool SetAutomaticFlush(bool on) override {
    automaticFlush = on;
    return true;
  }
  std::string Header() const { return Join(headers); }
  std::string Body() const { return Join(bodies); }

private:
  static std::string Join(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) all += part;
    return all;
  }
};

inline constexpr char kFrenchURI[] = "sample!eng-fra!web";
inline constexpr char kGermanURI[] = "sample!eng-deu!web";
inline constexpr char kFilesURI[] = "sample!files!web";
inline constexpr char kBareURI[] = "!!bare-eng";
inline constexpr char kIconBytes[] = "icon bytes, not a real icon";

inline char LanguageNumber(const wchar_t* iso) {
  return static_cast<char>(TargetLanguage::GetIndexByIsoName(iso));
}

inline std::vector<STVDFixtureTerm> Terms(const std::vector<const char*>& texts) {
  std::vector<STVDFixtureTerm> terms;
  for (const char* text : texts) terms.push_back(ServerTesting::SmallTerm(text, std::string("def of ") + text));
  return terms;
}

// The lite-client "query" value as a client writes it: the Base64 text of
// the packed pairs, unescaped.
inline std::string LiteClientBase64(const std::string& packed) {
  TVO::BaseString<char> out;
  Base64Encode(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<unsigned>(packed.size()), out);
  return std::string(out.data(), out.size());
}

// A form a Base64 text can take that form decoding may spoil: padding "="
// or "==", none, a "+" (a space once form-decoded) or a "/".
struct SBase64Form {
  const char* name;
  bool (*holds)(const std::string& base64);
};

inline const std::vector<SBase64Form>& Base64Forms() {
  static const std::vector<SBase64Form> forms = {
      {"one =", [](const std::string& b) { return b.size() > 1 && b.back() == '=' && b[b.size() - 2] != '='; }},
      {"==", [](const std::string& b) { return b.size() > 1 && b.compare(b.size() - 2, 2, "==") == 0; }},
      {"no padding", [](const std::string& b) { return !b.empty() && b.back() != '='; }},
      {"+", [](const std::string& b) { return b.find('+') != std::string::npos; }},
      {"/", [](const std::string& b) { return b.find('/') != std::string::npos; }},
      {"+, / and =", [](const std::string& b) {
         return b.find('+') != std::string::npos && b.find('/') != std::string::npos && b.back() == '=';
       }},
  };
  return forms;
}

// packed with a "&pad=" pair of "~", "?" and ">" (Base64 "+" and "/"),
// the first pad of up to six bytes whose Base64 text has the form; empty
// when none has.
inline std::string PackedInBase64Form(const std::string& packed, const SBase64Form& form) {
  static constexpr char kPadBytes[] = "~?>";
  for (size_t length = 0; length <= 6; ++length) {
    size_t combinations = 1;
    for (size_t i = 0; i < length; ++i) combinations *= 3;
    for (size_t n = 0; n < combinations; ++n) {
      std::string pad;
      for (size_t i = 0, rest = n; i < length; ++i, rest /= 3) pad += kPadBytes[rest % 3];
      const std::string candidate = packed + "&pad=" + pad;
      if (form.holds(LiteClientBase64(candidate))) return candidate;
    }
  }
  return "";
}

// A started facade over four glossaries: French and German ones that share
// "milk", one with an icon and three embedded files ("notes" without a
// dot, "picture.bmp", "readme.txt"), and one whose URI is a bare
// identifier behind "!!". The MIME types know .txt and .ico only.
struct SWebEngine {
  // With a metaphones file the words index can be built (its words get
  // phonetic keys); the file is stamped with the test key.
  // configure, when given, adds to the configuration before the start.
  explicit SWebEngine(const std::string& name, const char* metaphones = nullptr,
                      const std::function<void(BDomCSConfig&, const std::string& folder)>& configure = {})
      : folder(::testing::TempDir() + "/server_web_" + name + "/") {
    namespace fs = std::filesystem;
    fs::remove_all(folder);
    fs::create_directories(folder + "glossaries");
    const std::string g = folder + "glossaries/";
    ok = ServerTesting::WriteSmallGlossary(g + "fra.tvd", kFrenchURI, LanguageNumber(L"fr"),
                                           Terms({"9lives", "hat", "house", "mat", "milk", "mouse"})) &&
         ServerTesting::WriteSmallGlossary(g + "deu.tvd", kGermanURI, LanguageNumber(L"de"),
                                           Terms({"hello", "map", "milk", "moon"})) &&
         ServerTesting::WriteSmallGlossary(g + "bare.tvd", kBareURI, LanguageNumber(L"fr"), Terms({"bread"}));
    STVDFixture files = ServerTesting::SmallGlossaryFixture(kFilesURI, LanguageNumber(L"fr"), Terms({"file"}));
    files.properties[11] = kIconBytes;
    files.files = {{"notes", "plain notes"}, {"picture.bmp", "BMpicture"}, {"readme.txt", "read me"}};
    ok = ok && ServerTesting::WriteFixtureGlossary(g + "files.tvd", files);
    std::ofstream(folder + "mime.types") << "text/plain txt\nimage/x-icon ico\n";
    configuration = GetSR()->new_node();
    BDomCSConfig config(configuration->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder(g.c_str());
    config.SetInitialVersion("8.0.1");
    BDomWebServices* web = config.NewWebServices();
    fs::create_directories(folder + "templates");
    web->NewXSLTemplates()->SetXSLTemplatesDirectory((folder + "templates/").c_str());
    web->NewXSLTemplates()->SetXSLTemplatesURLPrefix("/xsl/");
    web->NewFileServer()->SetMimeTypesFileName((folder + "mime.types").c_str());
    if (metaphones != nullptr) {
      ok = ok && TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
      config.NewCorrections()->SetMetaphoneDataFilePath(metaphones);
    }
    if (configure) configure(config, folder);
    started = ok && facade.InitCS(configuration->open(10006, BDomCSConfig::kElementId), &host) == 0;
  }
  ~SWebEngine() {
    facade.DeleteCS();
    configuration->Release();
  }
  SWebEngine(const SWebEngine&) = delete;
  SWebEngine& operator=(const SWebEngine&) = delete;

  // Serves one request through the query-string request context.
  int Run(const std::string& query, CRecordingSink& sink, const std::string& body = "") {
    CQueryRequestContext context({"http://127.0.0.1:8080/tvo", "localhost", "192.0.2.7"}, &sink);
    if (!context.Init(query, body)) return kRefused;
    return facade.ProcessRequest(&context, nullptr, nullptr);
  }

  static constexpr int kRefused = 12345;
  std::string folder;
  bool ok = false;
  bool started = false;
  IBServerReg* configuration = nullptr;
  BSimpleHost host;
  BContentImpl facade;
};

}  // namespace WebTesting
