// tvo-engine translate: one translation request built from the command line,
// sent through the engine's C interface, and its reply shown per glossary.

#include "tools/engine/engine_tool.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/engine_interface.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs in three stages: the parsers turn option values into STranslateOptions, BuildRequest turns
// those into request XML, and PrintReply turns the reply XML into a summary and an exit status.
// RunEngineTranslate drives them, and finishes parsing, choosing the stamp key and building the
// request before it starts the engine. From there, each path that called tvo_init also calls
// tvo_terminate. The parsers report a problem as text, with an empty string meaning success.
// Request and reply are written and read against the same built-in names.
constexpr char kTranslateProgram[] = "tvo-engine translate";
// This pair opens one node of the embedded names tree, both for writing the request in
// BuildRequest and for reading the reply in PrintReply. The two uses have to stay on the same
// node.
constexpr int kMessageNamesRoot = 10006;
constexpr int kMessageNamesId = 10;

// Filled by ParseGlossary. The list keeps command-line order, and BuildRequest writes the items in
// that order.
struct SGlossaryItem {
  std::string uri;
  int64_t version = -1;  // -1: not listed
  std::string crossURI;
};

// The numbers are 64-bit because EngineWholeNumber fills an int64_t; BuildRequest narrows them to
// int when it writes the candidate.
struct SCandidate {
  std::string text;
  int64_t click = 0, score = 0, id = 0;
};

struct SClient {
  int64_t type = 0;
  std::string version, country;
};

// The "TVO!FullText!" item's own elements.
struct SFullText {
  bool given = false;
  // -1 is only the starting value: ParseFullText sets both languages before it sets given, and
  // BuildRequest reads them only when given is true.
  int64_t source = -1, target = -1;
  bool translate = false;
  int64_t count = 0, monthly = 0;
};

// Filled while the arguments are parsed and only read by BuildRequest. Most members map to an
// optional part of the request; configuration and xml stay on the tool's side.
struct STranslateOptions {
  std::string configuration;
  std::string text;
  int64_t click = 0;
  std::vector<SGlossaryItem> glossaries;
  bool includeAll = false;
  std::vector<std::string> excluded;
  std::string type = "Translation";
  std::vector<std::string> locales;
  std::vector<SCandidate> candidates;
  // Tells a client of type 0 apart from no client at all, which the type number alone could not
  // do.
  bool hasClient = false;
  SClient client;
  bool xml = false;
  SFullText fullText;
};

// PrintResultText spells the same URI inside its own search text, so the two must change together.
constexpr char kFullTextURI[] = "TVO!FullText!";
constexpr int kTranslateFlag = 0x2;

// The request as the accessors build it, written as XML text against the
// built-in names.
bool BuildRequest(const STranslateOptions& o, std::string& xml, std::string& error) {
  // The parts guarded by an if below are written only when their option was given, so the engine
  // sees a missing element and not an empty one. Text that cannot be converted ends the build with
  // error set, and xml is then left untouched.
  BDomMessageMain message;
  BDomRequestGroup* group = message.NewRequestGroup();
  if (o.hasClient) {
    BDomClientInfo* client = group->NewClientInfo();
    client->SetClientType(static_cast<int>(o.client.type));
    // A client given as 1:: has a type but empty version and country, and then neither of those
    // two elements is written.
    if (!o.client.version.empty()) client->SetClientVersion(o.client.version.c_str());
    if (!o.client.country.empty()) client->SetAllowedCountries(o.client.country.c_str());
  }
  BDomTranslationRequest* request = group->NewRequests()->NewTranslationRequest();
  request->SetRequestType(o.type.c_str());
  BDomClickContext* context = request->NewClickContext();
  BWString text;
  if (!EngineWideText(o.text, text)) {
    error = "--text is not UTF-8 text";
    return false;
  }
  context->SetSourceText(text.c_str());
  // The --click option is limited to the 32-bit range when it is parsed, so this cast loses
  // nothing.
  context->SetClickIndexUTF(static_cast<int>(o.click));
  if (o.fullText.given) {
    // The sentence to translate is the line itself.
    context->SetFullCtx(text.c_str());
    // The full context is the same string as the source text, so the same click index fits both.
    context->SetFullCtxIndex(static_cast<int>(o.click));
  }
  if (o.includeAll) context->SetIncludeAll(true);
  if (!o.locales.empty()) {
    // The list element is created only when there is at least one text; its entries keep the order
    // of the --locale options.
    auto* locales = context->NewLocaleTextList();
    for (const std::string& locale : o.locales) {
      BWString wide;
      if (!EngineWideText(locale, wide)) {
        error = "--locale " + locale + " is not UTF-8 text";
        return false;
      }
      locales->AddNew()->SetText(wide.c_str());
    }
  }
  if (!o.candidates.empty()) {
    auto* candidates = context->NewOptCandidateList();
    for (const SCandidate& c : o.candidates) {
      // The text is converted before AddNew, so a candidate with bad text never gets an entry in
      // the list.
      BWString wide;
      if (!EngineWideText(c.text, wide)) {
        error = "--candidate " + c.text + " is not UTF-8 text";
        return false;
      }
      BDomOptCandidate* candidate = candidates->AddNew();
      candidate->SetCandUText(wide.c_str());
      candidate->SetCandClickIndex(static_cast<int>(c.click));
      candidate->SetCandScore(static_cast<int>(c.score));
      candidate->SetCandID(static_cast<int>(c.id));
    }
  }
  if (!o.glossaries.empty()) {
    auto* list = request->NewTransGlossInfoList();
    for (const SGlossaryItem& g : o.glossaries) {
      BDomTransGlossInfo* item = list->AddNew();
      item->SetGlossURI(g.uri.c_str());
      // -1 stands for no version listed, so the element is left out and the value itself is never
      // sent.
      if (g.version != -1) item->SetVersion(static_cast<int>(g.version));
      if (!g.crossURI.empty()) item->SetCrossURI(g.crossURI.c_str());
      // The language, flag and count elements go only to items with exactly this URI. Other
      // glossaries in the list do not get them, and without --fulltext the two count options have
      // no effect.
      if (o.fullText.given && g.uri == kFullTextURI) {
        item->SetSourceLang(static_cast<int>(o.fullText.source));
        item->SetTargetLang(static_cast<int>(o.fullText.target));
        item->SetGlsReqFlags(o.fullText.translate ? kTranslateFlag : 0);
        item->SetReplyCount(static_cast<int>(o.fullText.count));
        item->SetReplyCountMonthly(static_cast<int>(o.fullText.monthly));
      }
    }
  }
  if (!o.excluded.empty()) {
    auto* list = request->NewExcludeGlossInfoList();
    for (const std::string& uri : o.excluded) list->AddNew()->SetGlossURI(uri.c_str());
  }
  // The names tree is handed back through Release and not delete, hence the custom deleter; it
  // runs on the failing return as well.
  std::unique_ptr<IBServerReg, void (*)(IBServerReg*)> names(BuildEmbeddedNamesTree(),
                                                            [](IBServerReg* t) { t->Release(); });
  char* out = nullptr;
  int length = 0;
  // Success takes both a zero status and a buffer; either one missing counts as a failed write.
  if (message.GetRoot(false)->to_xml(&out, &length, names->open(kMessageNamesRoot, kMessageNamesId), false) != 0 ||
      out == nullptr) {
    error = "the request could not be written as XML";
    return false;
  }
  // The text is copied up to its terminating null before the buffer goes back through sr_free, so
  // xml does not depend on the engine's memory.
  xml = out;
  GetSR()->sr_free(out);
  return true;
}

// Text made only of blanks gives an empty string. The early return matters because the length
// below is computed from first, which would then be npos.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A missing attribute and an empty one both come back as an empty string. xmlGetProp hands out an
// allocated copy, so it is freed here once the text is taken.
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// The node type is tested first, so text and comment nodes between elements never match.
bool Named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Each line of a meaning indented under its definition.
void PrintMeaning(const std::string& meaning, std::ostream& out) {
  // The whole meaning is trimmed before splitting, which drops blank lines at its start and end;
  // trimming each line then removes the source's own indentation. Blank lines in the middle stay.
  for (const std::string& line : EngineSplitText(Trimmed(meaning), '\n')) out << "      " << Trimmed(line) << "\n";
}

// Walks a node and its following siblings, and descends into whatever is not a Term, so terms are
// found at any depth. A Term's own children are searched only for Definition, so a Term nested in
// another is not listed. A null node prints nothing, which also ends the recursion at text nodes
// and empty elements.
void PrintTerms(xmlNode* node, std::ostream& out) {
  for (; node != nullptr; node = node->next) {
    if (Named(node, "Term")) {
      out << "    term: " << Attribute(node, "TermText") << "\n";
      for (xmlNode* d = node->children; d != nullptr; d = d->next) {
        if (!Named(d, "Definition")) continue;
        const std::string source = Attribute(d, "ConjSource");
        out << "    definition:" << (source.empty() ? "" : " (from " + source + ")") << "\n";
        for (xmlNode* m = d->children; m != nullptr; m = m->next) {
          if (!Named(m, "Meaning")) continue;
          // xmlNodeGetContent joins the text of all nested nodes, so markup inside a meaning
          // disappears from the output. The caller owns the returned string.
          xmlChar* content = xmlNodeGetContent(m);
          PrintMeaning(content != nullptr ? reinterpret_cast<const char*>(content) : "", out);
          xmlFree(content);
        }
      }
    } else {
      PrintTerms(node->children, out);
    }
  }
}

// The result's terms and definitions; the text as it came when it is not
// XML.
void PrintResultText(const std::string& text, std::ostream& out) {
  // The free-text item's text is the document translation's own XML.
  if (text.find("tvo:URI='TVO!FullText!'") != std::string::npos) {
    out << "    text: " << text << "\n";
    return;
  }
  // Plain text is an expected input here, so libxml2's error and warning output is switched off
  // and a null document simply means the text is printed as it is. NONET keeps the parser from
  // fetching anything over the network.
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    out << "    text: " << text << "\n";
    return;
  }
  PrintTerms(xmlDocGetRootElement(doc), out);
  // The nodes belong to the document, so it is freed only after PrintTerms has finished with them.
  xmlFreeDoc(doc);
}

void PrintGlossaryReply(BDomGlossReply* reply, std::ostream& out) {
  TVO::BaseString<char> uri, headers, phrase, text;
  reply->GetGlossURI(uri);
  out << "glossary " << uri << "\n";
  BDomResultReply* result = reply->OpenResultReply();
  out << "  found: " << (result != nullptr ? "yes" : "no") << "\n";
  // INT32_MIN is passed as the default so that a missing relevancy prints as none, while 0 or a
  // negative value is still shown as a number.
  const int relevancy = reply->GetRelevancy(INT32_MIN);
  out << "  relevancy: " << (relevancy == INT32_MIN ? std::string("none") : std::to_string(relevancy)) << "\n";
  // The headers are read only to learn whether the reply carries them; a zero status means yes,
  // and their content is not printed.
  out << "  headers sent: " << (reply->GetHeaders(headers) == 0 ? "yes" : "no") << "\n";
  // The lines that follow all read the result reply, so a glossary that found nothing ends here.
  if (result == nullptr) return;
  out << "  score: " << result->GetScore(0) << "\n";
  // Missing positions print as -1, the default passed to both getters.
  out << "  selection: " << result->GetSelectFrom(-1) << "-" << result->GetSelectTo(-1) << "\n";
  out << "  cross request: " << (result->isCrossRequest(false) ? "yes" : "no")
      << ", cross translation: " << (result->isCrossTranslation(false) ? "yes" : "no") << "\n";
  out << "  candidate id: " << result->GetOptCanID(-1) << "\n";
  if (result->GetOrigTranslatePhrase(phrase) == 0) out << "  phrase: " << phrase << "\n";
  if (BDomResultText* resultText = result->OpenResultText(); resultText != nullptr && resultText->GetText(text) == 0) {
    PrintResultText(text, out);
  }
}

// The reply per glossary, or the error reply.
int PrintReply(const std::string& xml, std::ostream& out) {
  std::unique_ptr<IBServerReg, void (*)(IBServerReg*)> names(BuildEmbeddedNamesTree(),
                                                            [](IBServerReg* t) { t->Release(); });
  int consumed = 0, line = 0;
  // message is declared after names, so it is destroyed first and the names tree is still there
  // for as long as the message lives.
  BDomMessageMain message(
      GetSR()->from_xml(xml.c_str(), &consumed, names->open(kMessageNamesRoot, kMessageNamesId), &line), true);
  BDomReplyGroup* group = message.OpenReplyGroup();
  if (group == nullptr) {
    out << "no reply group\n";
    return ToolArgs::kExitFailure;
  }
  bool found = false;
  if (BDomList<BDomGlossReply>* list = group->OpenGlossReplyList()) {
    while (BDomGlossReply* reply = list->GetNext()) {
      PrintGlossaryReply(reply, out);
      // A result reply counts as found whatever its score. One such glossary is enough, and later
      // ones without a result do not reset the flag.
      found = found || reply->OpenResultReply() != nullptr;
    }
  }
  // Checked after the glossaries, so their results are already printed when an error reply turns
  // up. The error decides the exit status even if a glossary found something.
  if (BDomServerReply* server = group->OpenServerReply()) {
    if (BDomErrorReply* error = server->OpenErrorReply()) {
      TVO::BaseString<char> text;
      error->GetErrorText(text);
      out << "error reply: " << EngineCodeText(error->GetErrorCode(0)) << " " << text << "\n";
      return ToolArgs::kExitFailure;
    }
  }
  return found ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
}

std::string ParseGlossary(const std::string& value, SGlossaryItem& item) {
  // parts[0] is read without a check, so this relies on EngineSplitText giving at least one part,
  // even for an empty value.
  const std::vector<std::string> parts = EngineSplitText(value, ':');
  item.uri = parts[0];
  if (item.uri.empty()) return "the glossary URI is empty";
  // An empty version is allowed, so a cross glossary can be named without one: G1::X leaves
  // version at -1 and sets crossURI to X.
  if (parts.size() > 1 && !parts[1].empty() && !EngineWholeNumber(parts[1], item.version)) {
    return "the version '" + parts[1] + "' is not a whole number";
  }
  // Cut from the original value and not taken from parts[2], so a cross URI may hold colons
  // itself. For G1:12:X:Y the offset is 2 + 2 + 2 = 6, which leaves X:Y.
  if (parts.size() > 2) item.crossURI = value.substr(parts[0].size() + parts[1].size() + 2);
  return "";
}

// TEXT:CLICK:SCORE:ID, the numbers taken from the right so that the text
// may hold colons.
std::string ParseCandidate(const std::string& value, SCandidate& c) {
  std::vector<std::string> parts = EngineSplitText(value, ':');
  if (parts.size() < 4) return "a candidate is TEXT:CLICK:SCORE:ID";
  const size_t n = parts.size();
  if (!EngineWholeNumber(parts[n - 3], c.click) || !EngineWholeNumber(parts[n - 2], c.score) ||
      !EngineWholeNumber(parts[n - 1], c.id)) {
    return "CLICK, SCORE and ID of a candidate are whole numbers";
  }
  // The three number parts plus the colon before each. For a:b:3:10:7 that is 1 + 2 + 1 + 3 = 7 of
  // 10 characters, so the text is the first three, a:b.
  const size_t numbers = parts[n - 3].size() + parts[n - 2].size() + parts[n - 1].size() + 3;
  c.text = value.substr(0, value.size() - numbers);
  return "";
}

// A language as an ISO code (en), an English name (English) or its number.
bool ParseLanguage(const std::string& text, int64_t& index) {
  // Text that is a whole number is settled here and never tried as a name. -1 passes as well as
  // the numbers below kCount.
  if (EngineWholeNumber(text, index)) return index >= -1 && index < TargetLanguage::kCount;
  BWString wide;
  if (!EngineWideText(text, wide)) return false;
  // The ISO code is tried first and the English name only when that gives a negative index, so a
  // text that matched both would be read as the code.
  index = TargetLanguage::GetIndexByIsoName(wide.c_str());
  if (index < 0) index = TargetLanguage::GetIndexByName(wide.c_str());
  return index >= 0;
}

std::string ParseFullText(const std::string& value, SFullText& fullText) {
  const std::vector<std::string> parts = EngineSplitText(value, ':');
  // A third part is accepted only if it is exactly the word translate, so en:fr:yes is refused and
  // not quietly treated as an examination only.
  if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != "translate")) {
    return "--fulltext is SRC:TGT or SRC:TGT:translate";
  }
  if (!ParseLanguage(parts[0], fullText.source)) return "--fulltext: '" + parts[0] + "' is no language";
  if (!ParseLanguage(parts[1], fullText.target)) return "--fulltext: '" + parts[1] + "' is no language";
  fullText.translate = parts.size() == 3;
  // Set last, after both languages were understood. count and monthly are left alone because their
  // own options fill them, before or after this one.
  fullText.given = true;
  return "";
}

std::string ParseClient(const std::string& value, SClient& client) {
  const std::vector<std::string> parts = EngineSplitText(value, ':');
  // Exactly three parts are needed, so both colons must be there even when version or country is
  // empty.
  if (parts.size() != 3 || !EngineWholeNumber(parts[0], client.type)) return "a client is TYPE:VERSION:COUNTRY";
  client.version = parts[1];
  client.country = parts[2];
  return "";
}

}  // namespace

int RunEngineTranslate(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  STranslateOptions o;
  std::string keyFile;
  ToolArgs::CParser args(kTranslateProgram,
                         "Starts the engine with CFG, sends one translation request of a line and a click through "
                         "the engine's C interface (tvo_init, tvo_processXMLBuffer, tvo_freeMem, tvo_terminate) "
                         "and prints the reply of each glossary: whether it found something, its score, the "
                         "selection in the line, relevancy, cross flags, candidate id, phrase, whether headers "
                         "were sent, and the result's terms and definitions.");
  args.Text("text", 0, "TEXT", &o.text, "the line the user sees (UTF-8); required");
  args.Integer("click", 0, "N", &o.click, INT32_MIN, INT32_MAX,
               "the clicked character of the line, counted in code points from 0");
  args.Custom(
      "glossary", 0, "URI[:VERSION[:CROSS]]",
      [&o](const std::string& value) {
        SGlossaryItem item;
        const std::string error = ParseGlossary(value, item);
        // An item is added only when it parsed; the returned text tells the parser what was wrong,
        // and empty text means accepted.
        if (error.empty()) o.glossaries.push_back(item);
        return error;
      },
      "a glossary of the request's list, in order: its URI, the version the client holds (headers come when it "
      "is not the installed one; default: none listed) and the URI of a cross glossary; repeatable",
      "none", true);
  args.Flag("all", 0, &o.includeAll, "ask each glossary for all its results (the click context's include-all flag)");
  args.Custom(
      "exclude", 0, "URI",
      [&o](const std::string& value) {
        o.excluded.push_back(value);
        return std::string();
      },
      "a glossary that TranslateAll leaves out; repeatable", "none", true);
  args.Text("type", 0, "T", &o.type,
            "the request type: Translation, TranslateAll (every installed glossary), TranslationsList (the "
            "--locale texts), Context (click-context analysis), or another the engine refuses");
  args.Custom(
      "locale", 0, "TEXT",
      [&o](const std::string& value) {
        o.locales.push_back(value);
        return std::string();
      },
      "an alternative text of the line for TranslationsList, in order; repeatable", "none", true);
  args.Custom(
      "candidate", 0, "TEXT:CLICK:SCORE:ID",
      [&o](const std::string& value) {
        SCandidate c;
        const std::string error = ParseCandidate(value, c);
        if (error.empty()) o.candidates.push_back(c);
        return error;
      },
      "a candidate reading of the clicked word: its text, the click in it, its score and id; repeatable", "none",
      true);
  args.Custom(
      "client", 0, "TYPE:VERSION:COUNTRY",
      [&o](const std::string& value) {
        o.hasClient = true;
        return ParseClient(value, o.client);
      },
      "the client's type number, version (such as 5.1.2) and allowed countries", "no client information");
  args.Custom(
      "fulltext", 0, "SRC:TGT[:translate]",
      [&o](const std::string& value) { return ParseFullText(value, o.fullText); },
      "the languages of the \"TVO!FullText!\" item of the list (each an ISO code such as en, an English name "
      "or a language number), and whether to translate (without \"translate\" only the languages are "
      "examined); the line and click are its sentence; the item's result text, the service's XML, is printed "
      "as it came. List the item with --glossary 'TVO!FullText!'[:VERSION], VERSION being the service "
      "description the client holds",
      "no free-text item elements");
  args.Integer("fulltext-count", 0, "N", &o.fullText.count, INT32_MIN, INT32_MAX,
               "the translations the client says it has had in total (with --fulltext)");
  args.Integer("fulltext-monthly", 0, "N", &o.fullText.monthly, INT32_MIN, INT32_MAX,
               "the translations the client says it has had this month (with --fulltext)");
  args.Flag("xml", 0, &o.xml, "print the reply XML as the engine sent it instead of the summary");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile,
            "the public key that checks stamped data files, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Positional("CFG", &o.configuration, "the engine configuration (XML); - reads standard input");
  args.Epilog(
      "Positions (--click, the selection printed) are code points of the line.\n"
      "\n"
      "exit status: 0 a glossary found something, 1 the engine failed or refused the\n"
      "request (its error reply is printed), 2 bad usage, 3 nothing was found.");
  // A value here means the run ends now with that exit status; otherwise the options are filled
  // and the work goes on.
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  // A candidate can stand in for the line, so --text may be left out when at least one --candidate
  // is given.
  if (o.text.empty() && o.candidates.empty()) return args.UsageError("--text is required");
  // BuildRequest attaches the free-text elements to the list item with this URI; without such an
  // item they would be dropped unnoticed.
  if (o.fullText.given && std::none_of(o.glossaries.begin(), o.glossaries.end(),
                                       [](const SGlossaryItem& g) { return g.uri == kFullTextURI; })) {
    return args.UsageError("--fulltext needs --glossary 'TVO!FullText!' in the list");
  }
  std::string keyUsed, error;
  // Done before tvo_init, so the key is chosen by the time the engine starts.
  if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error)) {
    err << kTranslateProgram << ": " << error << "\n";
    return ToolArgs::kExitFailure;
  }
  std::string request;
  // Built before the configuration is read and the engine started, so text that is not UTF-8 ends
  // as a usage error without a start-up.
  if (!BuildRequest(o, request, error)) return args.UsageError(error);
  std::string configuration;
  if (!ToolArgs::ReadInput(o.configuration, configuration, error)) return ToolArgs::Fail(kTranslateProgram, error);
  const int init = tvo_init(configuration.c_str(), nullptr);
  if (init != kTvoOk) {
    err << kTranslateProgram << ": tvo_init answered " << init << " (tvo-engine status CFG shows the start-up log)\n";
    // Called after a failed start too, before the tool gives up.
    tvo_terminate();
    return ToolArgs::kExitFailure;
  }
  char* reply = nullptr;
  int length = 0;
  int result = 0;
  std::vector<std::string> requestLog;
  {
    // The listener lives only for this block, so the log of start-up and shutdown stays out of
    // requestLog. The lines are copied out because they go away with the object.
    CEngineLogLines log;
    result = tvo_processXMLBuffer(request.c_str(), &reply, &length);
    requestLog = log.lines;
  }
  // length is taken to include the closing null, so a length of 6 gives 5 characters; zero or less
  // gives an empty text. The copy is made before the reply is freed on the next line.
  std::string text = result == kTvoOk && reply != nullptr ? std::string(reply, static_cast<size_t>(length > 0 ? length - 1 : 0)) : "";
  tvo_freeMem(reply);
  // Its answer is kept and judged only at the end, so the reply or the request's error is reported
  // first.
  const int terminate = tvo_terminate();
  if (result != kTvoOk) {
    // The engine sends no reply for a failed request; the errors it logged
    // say why.
    err << kTranslateProgram << ": tvo_processXMLBuffer answered " << result << "\n";
    for (const std::string& line : requestLog) {
      // Only lines starting with 0xC are shown, which is how error codes such as 0xC0BB0092 begin;
      // other log lines are skipped.
      if (line.rfind("0xC", 0) == 0) err << "  " << line << "\n";
    }
    return ToolArgs::kExitFailure;
  }
  std::ostringstream summary;
  // Runs even with --xml, because the exit status comes from reading the reply; the summary goes
  // to a string so that it can be dropped in that case.
  const int status = PrintReply(text, summary);
  if (o.xml) {
    out << text;
    if (!text.empty() && text.back() != '\n') out << "\n";
  } else {
    out << summary.str();
  }
  // A failed shutdown overrides the reply's status, so the exit status can be 1 although results
  // were printed.
  if (terminate != kTvoOk) {
    err << kTranslateProgram << ": tvo_terminate answered " << terminate << "\n";
    return ToolArgs::kExitFailure;
  }
  return status;
}
