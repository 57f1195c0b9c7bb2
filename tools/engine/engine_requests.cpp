// tvo-engine correct, conjugate, browse, more and clients: a correction,
// conjugation, browse or more-results request built from the command line
// and sent through the engine's C interface, and the client statistics of
// request files.

#include "tools/engine/engine_tool.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/stats/client_habits.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds request messages from command-line options, sends them through the engine's C interface
// and turns the replies into short text. Correct, Conjugate, Browse and More build a
// BDomMessageMain and hand it with a print function to SendBuilt, which writes it as XML. Exchange
// then runs one engine from start to stop, parses the reply into an SReply and lets the print
// function choose the exit status. Clients drives CEngineRun itself, because it sends several
// requests to one engine and reads the statistics before stopping it. The text helpers at the end
// are shared with the tool's other commands.
constexpr int kRequestNamesRoot = 10006;
constexpr int kRequestNamesId = 10;

using NamesTree = std::unique_ptr<IBServerReg, void (*)(IBServerReg*)>;

// Each call builds a tree of its own, and the deleter gives it back through Release instead of
// delete.
NamesTree RequestNames() {
  return NamesTree(BuildEmbeddedNamesTree(), [](IBServerReg* t) { t->Release(); });
}

// The engine started with the configuration for one run; every request
// sent is answered with its reply text or a failure on err.
class CEngineRun {
public:
  CEngineRun(const char* program, std::ostream& err) : m_program(program), m_err(err) {}
  // Covers the ways out that skip Stop, such as a failed start or a failed Send in Exchange.
  ~CEngineRun() {
    if (m_started) tvo_terminate();
  }
  // A copy would call tvo_terminate a second time for the same engine.
  CEngineRun(const CEngineRun&) = delete;
  CEngineRun& operator=(const CEngineRun&) = delete;

  // kExitOk, or the exit status once the failure is told.
  int Start(const std::string& configurationPath, const std::string& keyFile) {
    std::string keyUsed, error, configuration;
    if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error)) {
      m_err << m_program << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    if (!ToolArgs::ReadInput(configurationPath, configuration, error)) return ToolArgs::Fail(m_program, error);
    const int init = tvo_init(configuration.c_str(), nullptr);
    // Set before the result is looked at, so the destructor also terminates after a failed start.
    // The returns above leave it false, because tvo_init has not been called by then.
    m_started = true;
    if (init != kTvoOk) {
      m_err << m_program << ": tvo_init answered " << init << " (tvo-engine status CFG shows the start-up log)\n";
      return ToolArgs::kExitFailure;
    }
    return ToolArgs::kExitOk;
  }
  // False when the engine sent no reply; the errors it logged are told.
  bool Send(const std::string& request, std::string& reply) {
    char* text = nullptr;
    int length = 0;
    int result = 0;
    std::vector<std::string> lines;
    {
      // The collector lives only for this block, around the one call, so its lines have to be
      // copied out before the block ends.
      CEngineLogLines log;
      result = tvo_processXMLBuffer(request.c_str(), &text, &length);
      lines = log.lines;
    }
    // The length counts the terminating zero, so one is taken off: 6 gives a text of 5 characters.
    // A length of 0, a null text or a failed call gives an empty reply.
    reply = result == kTvoOk && text != nullptr ? std::string(text, static_cast<size_t>(length > 0 ? length - 1 : 0))
                                                : std::string();
    // The engine allocated the buffer, so it goes back through the engine's own function, after
    // the text has been copied.
    tvo_freeMem(text);
    if (result == kTvoOk) return true;
    m_err << m_program << ": tvo_processXMLBuffer answered " << result << "\n";
    // Errors and warnings: a refused word is logged as a warning.
    for (const std::string& line : lines) {
      // The codes are matched at the start of a line only, so one quoted inside a message does not
      // count.
      if (line.rfind("0xC", 0) == 0 || line.rfind("0x8", 0) == 0) m_err << "  " << line << "\n";
    }
    return false;
  }
  // Builds the words-to-glossary index when the installed glossaries
  // changed, as the application does before more-results lookups.
  void BuildWordsIndex() { GetCS(L"")->BuildGlobalTermIndex(); }
  // kExitOk, or kExitFailure once tvo_terminate's failure is told.
  int Stop() {
    // Cleared before the call, so the destructor does not terminate again even when tvo_terminate
    // fails.
    m_started = false;
    const int terminate = tvo_terminate();
    if (terminate == kTvoOk) return ToolArgs::kExitOk;
    m_err << m_program << ": tvo_terminate answered " << terminate << "\n";
    return ToolArgs::kExitFailure;
  }

private:
  const char* m_program;
  std::ostream& m_err;
  bool m_started = false;
};

// The parsed reply; its error reply, when there is one, printed.
struct SReply {
  // Parse needs names to be built already. That holds because names is declared before message;
  // the order in this initializer list has no say in it.
  explicit SReply(const std::string& xml) : names(RequestNames()), message(Parse(names, xml), true) {}
  static IBServerReg* Parse(const NamesTree& names, const std::string& xml) {
    int consumed = 0, line = 0;
    // This is the same names subtree that EngineMessageXml writes with, so requests and replies
    // share one set of names. The consumed count and the line are required by the call but not
    // used.
    return GetSR()->from_xml(xml.c_str(), &consumed, names->open(kRequestNamesRoot, kRequestNamesId), &line);
  }
  BDomReplyGroup* Group() { return message.OpenReplyGroup(); }
  // Prints the error reply; whether there was one.
  bool PrintError(std::ostream& out) {
    // Each level may be absent, so a null is carried down the chain. A reply without a group then
    // gives false and prints nothing.
    BDomReplyGroup* group = Group();
    BDomServerReply* server = group != nullptr ? group->OpenServerReply() : nullptr;
    BDomErrorReply* error = server != nullptr ? server->OpenErrorReply() : nullptr;
    if (error == nullptr) return false;
    out << "error reply: " << EngineCodeText(error->GetErrorCode(0)) << "\n";
    return true;
  }
  // Keeps the order of the list and gives an empty vector when the group or the list is absent.
  // Callers do not free the pointers and use them only while the SReply exists.
  std::vector<BDomGlossReply*> GlossaryReplies() {
    std::vector<BDomGlossReply*> replies;
    BDomReplyGroup* group = Group();
    if (BDomList<BDomGlossReply>* list = group != nullptr ? group->OpenGlossReplyList() : nullptr) {
      // The list keeps its own reading position, so it is rewound before it is read.
      list->Reset();
      while (BDomGlossReply* reply = list->GetNext()) replies.push_back(reply);
    }
    return replies;
  }

  // Members are destroyed in reverse order, so the message goes before the tree it was parsed
  // with.
  NamesTree names;
  BDomMessageMain message;
};

// A missing result or one without text gives an empty string, from which AttributeValues then
// makes an empty list.
std::string ResultText(BDomResultReply* result) {
  TVO::BaseString<char> text;
  if (result != nullptr) {
    if (BDomResultText* resultText = result->OpenResultText()) resultText->GetText(text);
  }
  return text;
}

// Every attribute value named name in the document, in document order.
void CollectAttributes(xmlNode* node, const char* name, std::vector<std::string>& values) {
  // Siblings are walked in the loop and children by recursion, after the node's own attributes,
  // which gives document order. The recursion gets as deep as the XML is nested.
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
      if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0) continue;
      xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
      // libxml2 can return null for an attribute with an empty value. It is stored as an empty
      // string so that the list keeps one entry per attribute, which Conjugate needs when it pairs
      // two lists by position.
      values.push_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
      xmlFree(value);
    }
    CollectAttributes(node->children, name, values);
  }
}

// The values are copies, so the document is freed before the return. Text that does not parse
// gives the same empty list as text without the attribute, and no message, since libxml2's error
// output is turned off. XML_PARSE_NONET keeps the parser from fetching anything over the network.
std::vector<std::string> AttributeValues(const std::string& xml, const char* name) {
  std::vector<std::string> values;
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return values;
  CollectAttributes(xmlDocGetRootElement(doc), name, values);
  xmlFreeDoc(doc);
  return values;
}

// Sends the request and prints the reply as sent (--xml) or through print.
int Exchange(const char* program, const std::string& configuration, const std::string& keyFile,
             const std::string& request, bool xml, const std::function<int(SReply&, std::ostream&)>& print,
             std::ostream& out, std::ostream& err, bool wordsIndex = false) {
  // When the start, the request or the stop fails, nothing is written to out, and the destructor
  // ends a run that did not reach Stop.
  CEngineRun engine(program, err);
  if (const int started = engine.Start(configuration, keyFile); started != ToolArgs::kExitOk) return started;
  // Has to come after the start and before Send, because the request searches through this index.
  if (wordsIndex) engine.BuildWordsIndex();
  std::string reply;
  if (!engine.Send(request, reply)) return ToolArgs::kExitFailure;
  if (const int stopped = engine.Stop(); stopped != ToolArgs::kExitOk) return stopped;
  // reply is a copy of the engine's text, so it can be parsed after the engine has stopped.
  SReply parsed(reply);
  std::ostringstream summary;
  // The print function runs with --xml too, because it decides the exit status. Its text goes to a
  // buffer, which is then dropped.
  const int status = print(parsed, summary);
  if (xml) {
    out << reply;
    if (!reply.empty() && reply.back() != '\n') out << "\n";
  } else {
    out << summary.str();
  }
  return status;
}

// The message written as XML and exchanged.
int SendBuilt(const char* program, const std::string& configuration, const std::string& keyFile,
              BDomMessageMain& message, bool xml, const std::function<int(SReply&, std::ostream&)>& print,
              std::ostream& out, std::ostream& err, bool wordsIndex = false) {
  std::string request;
  // A message that cannot be written ends the command here, before an engine is started.
  if (!EngineMessageXml(message, request)) return ToolArgs::Fail(program, "the request could not be written as XML");
  return Exchange(program, configuration, keyFile, request, xml, print, out, err, wordsIndex);
}

// The parser fills these variables through their addresses, so they must live until Parse has run.
// The commands call this before they add positionals of their own, which puts CFG ahead of them.
void CommonOptions(ToolArgs::CParser& args, std::string& configuration, std::string& keyFile, bool& xml) {
  args.Flag("xml", 0, &xml, "print the reply XML as the engine sent it instead of the summary");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile, "the public key that checks stamped data files, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Positional("CFG", &configuration, "the engine configuration (XML); - reads standard input");
}

// Fills in what Correct and More have in common and returns the request, so that they can add
// their own parts to it. The click counts from 0: in "the cat", 4 is the c.
BDomTranslationRequest* NewLookup(BDomMessageMain& message, const char* type, const BWString& text, int64_t click) {
  BDomTranslationRequest* request = message.NewRequestGroup()->NewRequests()->NewTranslationRequest();
  request->SetRequestType(type);
  BDomClickContext* context = request->NewClickContext();
  context->SetSourceText(text.c_str());
  // The --click options limit the value to the 32-bit range, so the cast does not change it.
  context->SetClickIndexUTF(static_cast<int>(click));
  return request;
}

// ---- correct

struct SListedGlossary {
  std::string uri;
  int64_t number = -1;  // relevancy (correct) or request flags (more); -1 none
};

// Returns an empty string on success, else the text of the error. The word in what names the
// number in that text, since one parser serves both commands.
std::string ParseListed(const std::string& value, SListedGlossary& g, const char* what) {
  const size_t colon = value.rfind(':');
  g.uri = value;
  // The last colon starts a number only when it comes after the first exclamation mark. "A!B!:5"
  // gives the URI "A!B!" and 5, while "a:b" is a URI as a whole and number stays -1.
  if (colon != std::string::npos && colon > value.find('!') && value.find('!') != std::string::npos) {
    int64_t number = 0;
    if (EngineWholeNumber(value.substr(colon + 1), number)) {
      g.uri = value.substr(0, colon);
      g.number = number;
    } else {
      // Behind an exclamation mark the colon is not taken as part of the URI, so "A!B:x" is an
      // error.
      return std::string("the ") + what + " '" + value.substr(colon + 1) + "' is not a whole number";
    }
  }
  return g.uri.empty() ? "the glossary URI is empty" : "";
}

// The listed glossaries as the request's list; number, when given, goes
// through set (relevancy or request flags).
void AddListed(BDomTranslationRequest* request, const std::vector<SListedGlossary>& glossaries,
               int (BDomTransGlossInfo::*set)(int)) {
  // Without glossaries the request gets no list at all, rather than an empty one.
  if (glossaries.empty()) return;
  auto* list = request->NewTransGlossInfoList();
  for (const SListedGlossary& g : glossaries) {
    BDomTransGlossInfo* item = list->AddNew();
    item->SetGlossURI(g.uri.c_str());
    // A negative number is left out, so ":-1" acts like no number. The member pointer lets both
    // commands share this loop while they fill different fields.
    if (g.number >= 0) (item->*set)(static_cast<int>(g.number));
  }
}

// Prints the TermText values of the reply whose URI is TVO!Corrections!, in the order in which the
// reply holds them; nothing is sorted here.
int Correct(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  static constexpr char kProgram[] = "tvo-engine correct";
  std::string configuration, keyFile, text;
  int64_t click = 0;
  bool xml = false;
  std::vector<SListedGlossary> glossaries;
  ToolArgs::CParser args(kProgram,
                         "Starts the engine with CFG, sends one \"Correction\" request for the clicked word of a "
                         "line, asking the listed glossaries in the engine's order, and prints the corrections "
                         "offered, best first.");
  args.Text("text", 0, "TEXT", &text, "the line (UTF-8); required");
  args.Integer("click", 0, "N", &click, INT32_MIN, INT32_MAX, "the clicked character, counted in code points from 0");
  args.Custom(
      "glossary", 0, "URI[:RELEVANCY]",
      [&glossaries](const std::string& value) {
        SListedGlossary g;
        const std::string error = ParseListed(value, g, "relevancy");
        // Only an entry that parsed is added. A non-empty return is the error text for the parser.
        if (error.empty()) glossaries.push_back(g);
        return error;
      },
      "a glossary to ask, with the relevancy the client gives it (higher is asked first; default none); "
      "repeatable",
      "none: the reply holds the empty-corrections marker", true);
  CommonOptions(args, configuration, keyFile, xml);
  args.Epilog("exit status: 0 corrections were offered, 1 the engine failed, 2 bad usage, 3 none were\noffered "
              "(or the request was stopped and got no reply).");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  BWString wide;
  // An absent --text and an empty one look the same here, and both are refused before the engine
  // starts.
  if (text.empty()) return args.UsageError("--text is required");
  if (!EngineWideText(text, wide)) return args.UsageError("--text is not UTF-8 text");
  BDomMessageMain message;
  BDomTranslationRequest* request = NewLookup(message, "Correction", wide, click);
  AddListed(request, glossaries, &BDomTransGlossInfo::SetRelevancy);
  return SendBuilt(
      kProgram, configuration, keyFile, message, xml,
      [](SReply& reply, std::ostream& o) {
        // Asked first, so that a reply holding an error is not reported as one without
        // corrections.
        if (reply.PrintError(o)) return ToolArgs::kExitFailure;
        for (BDomGlossReply* item : reply.GlossaryReplies()) {
          TVO::BaseString<char> uri;
          item->GetGlossURI(uri);
          // Replies of other glossaries are passed over. The first one with this URI settles the
          // outcome, because the loop returns from inside.
          if (uri != "TVO!Corrections!") continue;
          const std::vector<std::string> words = AttributeValues(ResultText(item->OpenResultReply()), "TermText");
          for (const std::string& w : words) o << "correction: " << w << "\n";
          if (words.empty()) o << "no corrections\n";
          // A reply without words gives the same status as a missing reply; the printed line tells
          // the two apart.
          return words.empty() ? ToolArgs::kExitNotFound : ToolArgs::kExitOk;
        }
        o << "no corrections reply\n";
        return ToolArgs::kExitNotFound;
      },
      out, err);
}

// ---- conjugate

int Conjugate(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  static constexpr char kProgram[] = "tvo-engine conjugate";
  std::string configuration, keyFile, uri, word, code;
  bool xml = false;
  ToolArgs::CParser args(kProgram,
                         "Starts the engine with CFG, asks the glossary URI for the conjugation table of WORD by "
                         "the conjugation code CODE, and prints one form a line: its title and the word.");
  CommonOptions(args, configuration, keyFile, xml);
  args.Positional("URI", &uri, "the installed glossary whose conjugation rules are used");
  args.Positional("WORD", &word, "the word (UTF-8)");
  args.Positional("CODE", &code, "the conjugation code, such as 3 or 2@p");
  args.Epilog("exit status: 0 a table came, 1 the engine failed or refused (its code is printed), 2 bad\nusage.");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  BWString wide;
  if (!EngineWideText(word, wide)) return args.UsageError("WORD is not UTF-8 text");
  BDomMessageMain message;
  BDomConjugationRequest* request = message.NewRequestGroup()->NewRequests()->NewConjugationRequest();
  request->NewGlossInfo()->SetGlossURI(uri.c_str());
  request->SetWordText(wide.c_str());
  request->SetConjugator(code.c_str());
  return SendBuilt(
      kProgram, configuration, keyFile, message, xml,
      [](SReply& reply, std::ostream& o) {
        for (BDomGlossReply* item : reply.GlossaryReplies()) {
          BDomConjugationReply* conjugation = item->OpenConjugationReply();
          TVO::BaseString<char> text;
          // A glossary reply without a conjugation or without its text is skipped, and the loop
          // goes on with the next.
          if (conjugation == nullptr || conjugation->OpenResultText() == nullptr) continue;
          conjugation->OpenResultText()->GetText(text);
          // The table is XML held as text inside the reply, so it needs a parse of its own, one
          // for each attribute name.
          const std::vector<std::string> titles = AttributeValues(text, "Title");
          const std::vector<std::string> words = AttributeValues(text, "Word");
          // The lists are joined by position: titles[0] goes with words[0]. This is right only
          // while the rows carry both attributes. The shorter list ends the loop, so the index
          // stays inside both.
          for (size_t i = 0; i < titles.size() && i < words.size(); ++i) {
            // A row is dropped only when both parts are empty; a title without a word still
            // prints.
            if (!titles[i].empty() || !words[i].empty()) o << titles[i] << ": " << words[i] << "\n";
          }
        }
        return reply.PrintError(o) ? ToolArgs::kExitFailure : ToolArgs::kExitOk;
      },
      out, err);
}

// ---- browse

int Browse(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  static constexpr char kProgram[] = "tvo-engine browse";
  std::string configuration, keyFile, uri;
  int64_t from = 0, to = -1, count = 20;
  bool forward = false, xml = false;
  ToolArgs::CParser args(kProgram,
                         "Starts the engine with CFG, asks the glossary URI for a page of its alphabetical index "
                         "next to a position, and prints the positions after the browse and the page's terms.");
  args.Integer("first", 0, "P", &from, INT64_MIN, INT64_MAX,
               "the position the page starts from, as a lookup's browse context gives it; positions are 32 bits "
               "and the engine refuses larger ones");
  args.Integer("last", 0, "P", &to, INT64_MIN, INT64_MAX, "the page's other end; -1: the first position");
  args.Integer("count", 0, "N", &count, INT32_MIN, INT32_MAX, "terms on the page");
  args.Flag("forward", 0, &forward, "browse forward (default: backward)");
  CommonOptions(args, configuration, keyFile, xml);
  args.Positional("URI", &uri, "the installed glossary");
  args.Epilog("exit status: 0 a page came, 1 the engine failed, 2 bad usage, 3 no page came (the\nbrowse failed or "
              "the position was refused).");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  BDomMessageMain message;
  BDomBrowseRequest* request = message.NewRequestGroup()->NewRequests()->NewBrowseRequest();
  request->NewGlossInfo()->SetGlossURI(uri.c_str());
  request->SetBrowseContextFirst(from);
  // -1 stands for not given, so the value is left out of the request; typing --last -1 has the
  // same effect.
  if (to != -1) request->SetBrowseContextLast(to);
  // The option's range keeps count within 32 bits, so this cast is harmless. The two positions
  // above are passed without one, because their options take the full 64-bit range.
  request->SetN(static_cast<int>(count));
  if (forward) request->SetForward(true);
  return SendBuilt(
      kProgram, configuration, keyFile, message, xml,
      [](SReply& reply, std::ostream& o) {
        for (BDomGlossReply* item : reply.GlossaryReplies()) {
          BDomResultReply* result = item->OpenResultReply();
          // The first glossary reply that has a result is taken as the page, and the loop returns
          // from inside it.
          if (result == nullptr) continue;
          // Read into a variable because it is printed and also handed to the read of the last
          // position.
          const long long firstAfter = result->GetIntVal64(4, 0);
          o << "first: " << firstAfter << "\nlast: " << result->GetIntVal64(5, firstAfter) << "\n";
          for (const std::string& term : AttributeValues(ResultText(result), "TermText")) o << "term: " << term << "\n";
          return ToolArgs::kExitOk;
        }
        o << "no page\n";
        return ToolArgs::kExitNotFound;
      },
      out, err);
}

// ---- more

std::string ParseMask(const std::string& hex, std::string& bytes) {
  // Turns pairs of digits into bytes in the order typed. "0102" gives the bytes 1 and 2, which set
  // bit 0 of the first and bit 1 of the second: language indexes 0 and 8 + 1 = 9. An empty mask
  // passes and gives no bytes. On an error, bytes may already hold the pairs before the wrong one.
  if (hex.size() % 2 != 0) return "a mask is an even number of hexadecimal digits";
  for (size_t at = 0; at < hex.size(); at += 2) {
    const std::string pair = hex.substr(at, 2);
    // The digits are checked first because stoi would throw on "zz" and would accept "+1".
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return "'" + hex + "' is not hexadecimal";
    bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  }
  return "";
}

// The page, flags, client, language and mask options are left out of the message when they are not
// given, so a default is not sent as if the user had chosen it.
int More(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  static constexpr char kProgram[] = "tvo-engine more";
  std::string configuration, keyFile, text, mask, client;
  int64_t click = 0, page = -1, flags = -1;
  bool xml = false;
  std::vector<int64_t> languages;
  std::vector<SListedGlossary> glossaries;
  ToolArgs::CParser args(kProgram,
                         "Starts the engine with CFG, sends one \"MoreResults\" request for the clicked word of a "
                         "line, and prints the glossaries the engine asked (with whether each found something) "
                         "and those it reports for the next page.");
  args.Text("text", 0, "TEXT", &text, "the line (UTF-8); required");
  args.Integer("click", 0, "N", &click, INT32_MIN, INT32_MAX, "the clicked character, counted in code points from 0");
  args.Integer("page", 0, "N", &page, INT32_MIN, INT32_MAX,
               "glossaries with answers a page holds; -1 leaves it out, and one glossary is asked");
  args.Custom(
      "langs", 0, "L,...",
      [&languages](const std::string& value) {
        for (const std::string& part : EngineSplitText(value, ',')) {
          int64_t language = 0;
          // An empty piece is not a number, so "0,,9" is refused, while "0,9" adds the indexes 0
          // and 9.
          if (!EngineWholeNumber(part, language)) return "'" + part + "' is not a language index";
          languages.push_back(language);
        }
        return std::string();
      },
      "the target languages, as indexes of the language table", "none (the mask, or the client's)");
  args.Text("mask", 0, "HEX", &mask, "the target languages as a bit mask of language indexes, byte by byte, least "
                                     "significant bit first (0102: English and Chinese, traditional)");
  args.Text("client", 0, "TYPE:COUNTRY", &client, "the client's type number (17: the free online client) and its "
                                                  "allowed countries", "no client information");
  args.Integer("flags", 0, "N", &flags, -1, INT32_MAX,
               "the client's custom flags: 1 cross glossaries, 2 the languages also as source, 4 the maker's own "
               "glossaries only; -1 leaves them out");
  args.Custom(
      "glossary", 0, "URI[:FLAGS]",
      [&glossaries](const std::string& value) {
        SListedGlossary g;
        const std::string error = ParseListed(value, g, "flags");
        if (error.empty()) glossaries.push_back(g);
        return error;
      },
      "a glossary the client listed, with its request flags (without 4 it has answered and is not asked "
      "again; with 4 it sets the client's order); repeatable",
      "none", true);
  CommonOptions(args, configuration, keyFile, xml);
  args.Epilog("exit status: 0 a glossary found something, 1 the engine failed, 2 bad usage, 3 nothing\nwas found.");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  BWString wide;
  if (text.empty()) return args.UsageError("--text is required");
  if (!EngineWideText(text, wide)) return args.UsageError("--text is not UTF-8 text");
  std::string maskBytes;
  // Wrong digits are a usage error, found before the message is built or an engine started.
  if (const std::string error = ParseMask(mask, maskBytes); !error.empty()) return args.UsageError(error);
  BDomMessageMain message;
  BDomTranslationRequest* request = NewLookup(message, "MoreResults", wide, click);
  // Either option is enough to add the client information, so --flags also works without --client.
  if (!client.empty() || flags >= 0) {
    BDomClientInfo* info = message.NewRequestGroup()->NewClientInfo();
    if (!client.empty()) {
      const std::vector<std::string> parts = EngineSplitText(client, ':');
      int64_t type = 0;
      // There must be exactly one colon, with a number before it. "17:" passes with empty
      // countries, since only the type is checked.
      if (parts.size() != 2 || !EngineWholeNumber(parts[0], type)) return args.UsageError("a client is TYPE:COUNTRY");
      info->SetClientType(static_cast<int>(type));
      info->SetAllowedCountries(parts[1].c_str());
    }
    if (flags >= 0) info->SetCustomFlags(static_cast<int>(flags));
  }
  BDomMoreResultsInfo* more = request->NewMoreResultsInfo();
  if (page != -1) more->SetPageResultsCount(static_cast<int>(page));
  if (!languages.empty()) {
    auto* list = more->NewTargetLanguageList();
    for (const int64_t language : languages) list->AddNew()->SetLanguage(static_cast<int>(language));
  }
  if (!maskBytes.empty()) {
    // The length goes along with the pointer because a mask can contain zero bytes, as "0001"
    // does.
    more->SetTargetLanguageMaskBuff(reinterpret_cast<const unsigned char*>(maskBytes.data()),
                                    static_cast<int>(maskBytes.size()));
  }
  AddListed(request, glossaries, &BDomTransGlossInfo::SetGlsReqFlags);
  // The true at the end of this call has the words index built once the engine runs, before the
  // request is sent.
  return SendBuilt(
      kProgram, configuration, keyFile, message, xml,
      [](SReply& reply, std::ostream& o) {
        if (reply.PrintError(o)) return ToolArgs::kExitFailure;
        bool found = false;
        for (BDomGlossReply* item : reply.GlossaryReplies()) {
          TVO::BaseString<char> uri;
          item->GetGlossURI(uri);
          // A glossary counts as having found something when its reply has a result part. One such
          // reply is enough for exit status 0.
          const bool answered = item->OpenResultReply() != nullptr;
          found = found || answered;
          o << "asked: " << uri << (answered ? " (found)" : " (nothing)") << "\n";
        }
        BDomReplyGroup* group = reply.Group();
        // The glossaries for the next page come in the server reply, apart from the glossary
        // replies. They are only listed and do not change the exit status.
        BDomServerReply* server = group != nullptr ? group->OpenServerReply() : nullptr;
        BDomMoreResultsReply* moreReply = server != nullptr ? server->OpenMoreResultsReply() : nullptr;
        if (BDomList<BDomGlossURI>* uris = moreReply != nullptr ? moreReply->OpenGlossURIList() : nullptr) {
          uris->Reset();
          while (BDomGlossURI* item = uris->GetNext()) {
            TVO::BaseString<char> uri;
            item->GetGlossURI(uri);
            o << "next page: " << uri << "\n";
          }
        }
        return found ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
      },
      out, err, true);
}

// ---- clients

int Clients(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  static constexpr char kProgram[] = "tvo-engine clients";
  std::string configuration, keyFile;
  std::vector<std::string> requests;
  bool xml = false;
  ToolArgs::CParser args(kProgram,
                         "Starts the engine with CFG, sends each request file, and prints the client statistics "
                         "the requests left as the engine's HTML tables: client versions, click contexts, client "
                         "types, target languages, translation numbers, sentence usage, then the applications "
                         "clicks came from.");
  CommonOptions(args, configuration, keyFile, xml);
  args.Rest("REQUEST.xml", &requests, 1, "the request files, each one XML message");
  args.Epilog("--xml also prints each reply as the engine sent it. Client versions and types are\n"
              "counted for requests that come through a request context, which the C\n"
              "interface these requests go through is not: their tables stay empty.\n\nexit status: 0 every request was answered, "
              "1 the engine failed or a file could not\nbe read, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  std::vector<std::string> texts;
  // The files are read before the engine starts, so an unreadable one ends the command before a
  // request has been sent.
  for (const std::string& path : requests) {
    std::string text, error;
    if (!ToolArgs::ReadInput(path, text, error)) return ToolArgs::Fail(kProgram, error);
    texts.push_back(text);
  }
  CEngineRun engine(kProgram, err);
  if (const int started = engine.Start(configuration, keyFile); started != ToolArgs::kExitOk) return started;
  bool allAnswered = true;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string reply;
    // Send is called on a line of its own, not behind the && below, so the remaining requests are
    // still sent after one has failed.
    const bool answered = engine.Send(texts[i], reply);
    allAnswered = allAnswered && answered;
    // texts was filled in the order of requests, so the same index names the file a reply belongs
    // to.
    if (xml && answered) out << requests[i] << ":\n" << reply << "\n";
  }
  TVO::BaseString<wchar_t> tables;
  // The collection belongs to the running server, so the tables are produced before Stop. Without
  // a collection the text stays empty and only a line end is printed.
  if (CClientHabitsCollection* habits =
          static_cast<BContentImpl*>(GetCS(L""))->GetServer().GetClientHabitsCollection()) {
    habits->ProduceHTMLTables(tables);
    habits->ProduceApplicationNameTable(tables);
  }
  out << UtfString(tables) << "\n";
  // The engine is stopped even when a request failed, and either failure gives the failure status.
  const int stopped = engine.Stop();
  return allAnswered && stopped == ToolArgs::kExitOk ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
}

}  // namespace

// Writes the message with the names subtree that SReply parses with. When the result is false, xml
// is left as it was.
bool EngineMessageXml(BDomMessageMain& message, std::string& xml) {
  NamesTree names = RequestNames();
  char* out = nullptr;
  int length = 0;
  if (message.GetRoot(false)->to_xml(&out, &length, names->open(kRequestNamesRoot, kRequestNamesId), false) != 0 ||
      out == nullptr) {
    return false;
  }
  xml = out;
  // The registry allocated the buffer, so it is given back through sr_free, once xml holds a copy.
  GetSR()->sr_free(out);
  return true;
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a::b" split at the colon gives a, an
// empty piece and b, and an empty text gives one empty piece. Callers that expect a pair rely on
// this when they compare the count with 2.
std::vector<std::string> EngineSplitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    // The next search starts just past the separator, so the same one is not found again.
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// True only when the whole text is one decimal number: "12" passes, while for "12x" stoll uses 2
// of 3 characters and the text is refused. A sign or leading spaces pass, as stoll takes them;
// trailing spaces do not. value may have changed even when the result is false.
bool EngineWholeNumber(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  size_t used = 0;
  // stoll throws when the text does not begin with a number or the number does not fit into 64
  // bits; both become a plain false.
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size();
}

// Checks the text by converting it and back. A text that the conversion had to change does not
// compare equal, and neither does one with a zero byte inside, which c_str() cuts short. wide is
// written in either case, so use it only after true.
bool EngineWideText(const std::string& utf8, BWString& wide) {
  wide.FromUTF8(utf8.c_str());
  return UtfString(wide) == utf8;
}

// Keep this list in step with RunEngineRequestCommand, which relies on the name having been
// accepted here.
bool IsEngineRequestCommand(const std::string& command) {
  return command == "correct" || command == "conjugate" || command == "browse" || command == "more" ||
         command == "clients";
}

// Needs argv[1] to exist and to be a name that IsEngineRequestCommand accepts. The name clients is
// not compared but is what remains at the end, so an unknown name would run it too. The options
// start at index 2, after the command name.
int RunEngineRequestCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  const std::string command = argv[1];
  if (command == "correct") return Correct(argc, argv, 2, out, err);
  if (command == "conjugate") return Conjugate(argc, argv, 2, out, err);
  if (command == "browse") return Browse(argc, argv, 2, out, err);
  if (command == "more") return More(argc, argv, 2, out, err);
  return Clients(argc, argv, 2, out, err);
}
