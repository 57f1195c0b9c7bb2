// Cost of the typed accessors over the registry tree:
// - one accessor call beside the raw registry calls it forwards to (an int
//   getter, an int setter, a text getter);
// - reading every field of a parsed request with 10 glossaries, and building
//   a reply with 20 glossaries through AddKey, beside libxml2 doing the same
//   on its own tree of the same XML text (elements found by name, no XPath);
// - AddKey of 1,000 and 10,000 keys: time and the live views left.
// The BM_*Ratio* runs alternate the two sides in one loop on the thread's CPU
// clock and report the ratio; they are the figures to compare on a loaded
// machine, where separate runs drift.
#include "bench/common/smoke.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Builds one request text per process, parses it into a registry tree and a libxml2 document, and
// lets two readers fill the same SRequestFields, which CheckReaders compares before a read
// benchmark starts timing. The single-call pairs work on one list entry held by SItem, through its
// accessor and through its registry node. Reply building has one function per side, both making
// the same structure from the same numbers. RunInterleaved takes any such pair as two callables
// and turns their CPU times into counters. A field added to one reader or builder has to be added
// to its counterpart too.
constexpr int kRequestGlossaries = 10;
constexpr int kReplyGlossaries = 20;

// Resolved once, on the first call, and kept until the process ends. The lookup by two ids is
// tried first; when its node is not ok(), the element id alone is used. Writing the request and
// parsing it back both pass this node, so the two steps agree on element names.
IBServerReg* MessageNames() {
  static IBServerReg* const names = [] {
    IBServerReg* tree = BuildEmbeddedNamesTree();
    IBServerReg* message = tree->open(10006, BDomMessageMain::kElementId);
    return message->ok() ? message : tree->open(BDomMessageMain::kElementId);
  }();
  return names;
}

std::string Uri(int g) { return "tvd://fr-en/general-" + std::to_string(g); }

// A translation request as a client sends it, written as registry XML.
std::string RequestXml() {
  BDomMessageMain m;
  m.SetInterfaceVersion("1.0.3.0");
  m.SetMessageNumber(17);
  m.SetSessionID(4242);
  BDomRequestGroup* group = m.NewRequestGroup();
  BDomClientInfo* client = group->NewClientInfo();
  client->SetUserID(1001);
  client->SetClientVersion("5.2 beta");
  client->SetClientType(3);
  client->SetInterfaceLang("fr");
  BDomTranslationRequest* request = group->NewRequests()->NewTranslationRequest();
  request->SetRequestType("Translation");
  BDomClickContext* context = request->NewClickContext();
  // Accented bytes and an ampersand make the comparison of the readers cover text that needs
  // escaping. CheckReaders tests against this same literal, so the two have to change together.
  context->SetSourceText("caf\xc3\xa9 noir & cr\xc3\xa8me");
  context->SetClickIndexUTF(2);
  context->SetFullCtx("<p>un caf&eacute; noir</p>");
  context->SetURL("https://example.org/page?id=7");
  context->SetAppName("reader");
  auto* list = request->NewTransGlossInfoList();
  // Most values depend on g, so entries read in the wrong order or mixed up show as a difference:
  // g = 3 gives version 4, order 3 and relevancy 97.
  for (int g = 0; g < kRequestGlossaries; ++g) {
    BDomTransGlossInfo* item = list->AddKey(BString(Uri(g).c_str()));
    item->SetVersion(g + 1);
    item->SetUserOrder(g);
    item->SetSourceLang(3);
    item->SetTargetLang(7);
    item->SetRelevancy(100 - g);
  }
  char* xml = nullptr;
  int len = 0;
  m.GetRoot(false)->to_xml(&xml, &len, MessageNames(), false);
  // The copy reads up to the terminating NUL and has to come before sr_free, which gives the
  // buffer back to the registry.
  std::string text(xml);
  GetSR()->sr_free(xml);
  return text;
}

// The text is built on the first call only. CheckReaders makes that call ahead of the timed loops,
// so the parse benchmarks do not count the cost of writing the request.
const std::string& RequestText() {
  static const std::string text = RequestXml();
  return text;
}

// What a server takes from the request; both readers fill it.
struct SRequestFields {
  std::string version, client_version, interface_lang, request_type, source, full_ctx, url, app;
  long number = 0, session = 0, user = 0, client_type = 0, click = 0;
  struct SGloss {
    std::string uri;
    long version = 0, order = 0, source = 0, target = 0, relevancy = 0;
  };
  std::vector<SGloss> glossaries;
};

// Expects a tree shaped like the one RequestXml writes: the result of each Open call goes straight
// into the next one. The -1 handed to the number getters is the same default the libxml2 reader
// uses, so an absent number reads alike on both sides.
void ReadWithAccessors(IBServerReg* tree, SRequestFields& f) {
  BDomMessageMain m(tree, false);
  // One string serves all text getters, so each value has to be copied into f before the next
  // getter overwrites it.
  BString s;
  m.GetInterfaceVersion(s);
  f.version = s;
  f.number = m.GetMessageNumber(-1);
  f.session = m.GetSessionID(-1);
  BDomRequestGroup* group = m.OpenRequestGroup();
  BDomClientInfo* client = group->OpenClientInfo();
  f.user = client->GetUserID(-1);
  client->GetClientVersion(s);
  f.client_version = s;
  f.client_type = client->GetClientType(-1);
  client->GetInterfaceLang(s);
  f.interface_lang = s;
  BDomTranslationRequest* request = group->OpenRequests()->OpenTranslationRequest();
  request->GetRequestType(s);
  f.request_type = s;
  BDomClickContext* context = request->OpenClickContext();
  context->GetSourceText(s);
  f.source = s;
  f.click = context->GetClickIndexUTF(-1);
  context->GetFullCtx(s);
  f.full_ctx = s;
  context->GetURL(s);
  f.url = s;
  context->GetAppName(s);
  f.app = s;
  auto* list = request->OpenTransGlossInfoList();
  // f is reused from one iteration to the next; without the clear the entries would pile up and
  // each read would leave a longer list.
  f.glossaries.clear();
  while (BDomTransGlossInfo* item = list->GetNext()) {
    SRequestFields::SGloss g;
    item->GetGlossURI(s);
    g.uri = s;
    g.version = item->GetVersion(-1);
    g.order = item->GetUserOrder(-1);
    g.source = item->GetSourceLang(-1);
    g.target = item->GetTargetLang(-1);
    g.relevancy = item->GetRelevancy(-1);
    f.glossaries.push_back(std::move(g));
  }
}

// libxml2 side: the same tree walked by element name. Registry XML holds a
// value as the element's first text: a number, or a quoted text with %XX
// escapes.
xmlNode* Child(xmlNode* parent, const char* name) {
  // Null in gives null out, so lookups can be chained without a test at each level. Only direct
  // children are searched, and the first with the name wins. Each lookup starts again at the first
  // child, so later fields cost a longer walk.
  if (parent == nullptr) return nullptr;
  for (xmlNode* c = parent->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0) return c;
  return nullptr;
}

// The pointer belongs to the document and is valid only until the document is freed or the node
// changes.
const char* OwnText(xmlNode* node) {
  if (node == nullptr) return nullptr;
  for (xmlNode* c = node->children; c != nullptr; c = c->next)
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) return reinterpret_cast<const char*>(c->content);
  return nullptr;
}

// strtol skips leading blanks and stops at the first character that is no digit, so "17" followed
// by a newline gives 17. With no digits at all end stays at text and def is returned, as it is for
// a missing element.
long XmlInt(xmlNode* node, const char* name, long def) {
  const char* text = OwnText(Child(node, name));
  if (text == nullptr) return def;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  return end != text ? v : def;
}

// The terminating NUL also gives -1. The decoders rely on this to look one character ahead without
// leaving the string.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void DecodeText(const char* text, std::string& out) {
  // Cleared first because callers reuse their strings: a missing value, or one without an opening
  // quote, must come out empty and not as the text of the previous read.
  out.clear();
  if (text == nullptr) return;
  while (*text == ' ' || *text == '\n' || *text == '\t' || *text == '\r') ++text;
  if (*text != '"') return;
  for (++text; *text != '\0' && *text != '"'; ++text) {
    // The order of the tests matters: if text[1] is the terminating NUL, the second test fails and
    // text[2] is not read. A percent sign without two hex digits behind it is kept as an ordinary
    // character. "caf%C3%A9" becomes five bytes, the last two C3 and A9.
    if (*text == '%' && Hex(text[1]) >= 0 && Hex(text[2]) >= 0) {
      out.push_back(static_cast<char>(Hex(text[1]) * 16 + Hex(text[2])));
      // Moves to the second hex digit; the loop's own step then passes it.
      text += 2;
    } else {
      out.push_back(*text);
    }
  }
}

// A value the registry wrote as bytes (type="buf"): hex pairs, one trailing NUL dropped.
void DecodeHex(const char* text, std::string& out) {
  out.clear();
  for (; text != nullptr && *text != '\0'; ++text) {
    // A character that does not start a pair is skipped alone, so blanks or line breaks between
    // pairs do no harm. "63616600" gives c, a, f and NUL, and the NUL is taken off after the loop.
    if (Hex(text[0]) >= 0 && Hex(text[1]) >= 0) {
      out.push_back(static_cast<char>(Hex(text[0]) * 16 + Hex(text[1])));
      ++text;
    }
  }
  if (!out.empty() && out.back() == '\0') out.pop_back();
}

// The type attribute picks the decoder: "buf" means hex pairs, while another type or none means
// quoted text. A null node ends in DecodeText with null, which leaves out empty.
void DecodeValue(xmlNode* node, std::string& out) {
  xmlAttr* type = node != nullptr ? xmlHasProp(node, BAD_CAST "type") : nullptr;
  if (type != nullptr && type->children != nullptr &&
      std::strcmp(reinterpret_cast<const char*>(type->children->content), "buf") == 0)
    DecodeHex(OwnText(node), out);
  else
    DecodeText(OwnText(node), out);
}

void XmlText(xmlNode* node, const char* name, std::string& out) { DecodeValue(Child(node, name), out); }

// Takes the same fields in the same order as ReadWithAccessors. A missing element gives -1 or an
// empty string, and a missing group makes all fields below it come out that way.
void ReadWithLibxml2(xmlDoc* doc, SRequestFields& f) {
  xmlNode* m = xmlDocGetRootElement(doc);
  XmlText(m, "CSI_InterfaceVersion", f.version);
  f.number = XmlInt(m, "CSI_MessageNumber", -1);
  f.session = XmlInt(m, "CSI_SessionID", -1);
  xmlNode* group = Child(m, "CSI_RequestGroup");
  xmlNode* client = Child(group, "CSI_ClientInfo");
  f.user = XmlInt(client, "CSI_UserID", -1);
  XmlText(client, "CSI_ClientVersion", f.client_version);
  f.client_type = XmlInt(client, "CSI_ClientType", -1);
  XmlText(client, "CSI_InterfaceLang", f.interface_lang);
  xmlNode* request = Child(Child(group, "CSI_Requests"), "CSI_TranslationRequest");
  XmlText(request, "CSI_RequestType", f.request_type);
  xmlNode* context = Child(request, "CSI_ClickContext");
  XmlText(context, "CSI_SourceText", f.source);
  f.click = XmlInt(context, "CSI_ClickIndexUTF", -1);
  XmlText(context, "CSI_FullCtx", f.full_ctx);
  XmlText(context, "CSI_URL", f.url);
  XmlText(context, "CSI_AppName", f.app);
  xmlNode* list = Child(request, "CSI_TransGlossInfoList");
  f.glossaries.clear();
  // Every element child of the list counts as an entry, whatever its name; the blank text between
  // elements is passed over. A missing list gives no entries.
  for (xmlNode* item = list != nullptr ? list->children : nullptr; item != nullptr; item = item->next) {
    if (item->type != XML_ELEMENT_NODE) continue;
    SRequestFields::SGloss g;
    // The URI is the entry's own value, ahead of its child elements, so it is decoded from the
    // entry itself and not looked up by name.
    DecodeValue(item, g.uri);
    g.version = XmlInt(item, "CSI_Version", -1);
    g.order = XmlInt(item, "CSI_UserOrder", -1);
    g.source = XmlInt(item, "CSI_SourceLang", -1);
    g.target = XmlInt(item, "CSI_TargetLang", -1);
    g.relevancy = XmlInt(item, "CSI_Relevancy", -1);
    f.glossaries.push_back(std::move(g));
  }
}

// The caller owns the document and frees it with xmlFreeDoc. The result is null when the text
// cannot be parsed; XML_PARSE_NONET keeps the parser from fetching anything over the network.
xmlDoc* ParseWithLibxml2(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
}

// Both readers must see the same request, else the comparison means nothing.
bool SameFields(const SRequestFields& a, const SRequestFields& b) {
  // The sizes are compared first so that the index into b below stays in range.
  if (a.glossaries.size() != b.glossaries.size()) return false;
  for (size_t i = 0; i < a.glossaries.size(); ++i) {
    const auto& x = a.glossaries[i];
    const auto& y = b.glossaries[i];
    if (x.uri != y.uri || x.version != y.version || x.order != y.order || x.source != y.source ||
        x.target != y.target || x.relevancy != y.relevancy)
      return false;
  }
  return a.version == b.version && a.client_version == b.client_version && a.interface_lang == b.interface_lang &&
         a.request_type == b.request_type && a.source == b.source && a.full_ctx == b.full_ctx && a.url == b.url &&
         a.app == b.app && a.number == b.number && a.session == b.session && a.user == b.user &&
         a.client_type == b.client_type && a.click == b.click;
}

// The comparison runs once per process and its result is kept, but the error is set again for each
// benchmark that asks. A caller has to return on false before it enters its timing loop.
bool CheckReaders(benchmark::State& state) {
  static const bool same = [] {
    IBServerReg* tree = GetSR()->from_xml(RequestText().c_str(), nullptr, MessageNames(), nullptr);
    xmlDoc* doc = ParseWithLibxml2(RequestText());
    SRequestFields a, b;
    ReadWithAccessors(tree, a);
    ReadWithLibxml2(doc, b);
    // The fields hold their own copies of the text, so the tree and the document can go before the
    // comparison.
    tree->Release();
    xmlFreeDoc(doc);
    // Equality alone would also hold if both readers had found nothing. The entry count and the
    // known source text rule that out.
    return SameFields(a, b) && a.glossaries.size() == kRequestGlossaries && a.source == "caf\xc3\xa9 noir & cr\xc3\xa8me";
  }();
  if (!same) state.SkipWithError("the two readers disagree on the request");
  return same;
}

// One accessor call beside the raw calls it forwards to.
struct SItem {
  // item and node are reached through message, so the benchmarks keep the whole SItem in scope for
  // as long as they use either pointer.
  BDomMessageMain message;
  BDomTransGlossInfo* item;
  IBServerReg* node;
  SItem() {
    item = message.NewRequestGroup()->NewRequests()->NewTranslationRequest()->NewTransGlossInfoList()->AddKey(
        BString("tvd://fr-en/general"));
    // Gives the getters a stored value to find; otherwise they would time the path that returns
    // the default.
    item->SetUserOrder(5);
    node = item->GetRoot(false);
  }
};

void BM_CallIntGetAccessor(benchmark::State& state) {
  SItem s;
  for (auto _ : state) benchmark::DoNotOptimize(s.item->GetUserOrder(-1));
}
void BM_CallIntGetRaw(benchmark::State& state) {
  SItem s;
  for (auto _ : state) {
    // Has to open the child that GetUserOrder reads, with the same default, or the pair would
    // compare different work.
    IBServerReg* target = s.node->open(14);
    benchmark::DoNotOptimize(target->ok() ? target->get_int(-1) : -1);
  }
}
void BM_CallIntSetAccessor(benchmark::State& state) {
  SItem s;
  // Counts up so that each call writes a value different from the one before.
  int v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.item->SetUserOrder(++v));
}
void BM_CallIntSetRaw(benchmark::State& state) {
  SItem s;
  int v = 0;
  for (auto _ : state) {
    IBServerReg* target = s.node->create(14);
    benchmark::DoNotOptimize(target->ok() && target->set(++v) == 0 ? 0 : 1);
  }
}
void BM_CallTextGetAccessor(benchmark::State& state) {
  SItem s;
  BString out;
  for (auto _ : state) {
    s.item->GetGlossURI(out);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_CallTextGetRaw(benchmark::State& state) {
  SItem s;
  BString out;
  for (auto _ : state) {
    int len = 0;
    char* bytes = s.node->get_buf(&len);
    if (bytes != nullptr) {
      if (len > 0 && bytes[len - 1] == '\0') --len;
      out.assign(bytes, static_cast<size_t>(len));
      GetSR()->sr_free(bytes);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// The same pairs interleaved in one loop: blocks of calls through the
// accessor and through the raw registry alternate, each timed on this
// thread's CPU clock, so that load on the machine falls on both alike.
// Counters: ns per call each way and their ratio.
double ThreadSeconds() {
  // The clock counts only the CPU time of the calling thread, so time spent waiting for a
  // processor is left out. Only the difference of two readings taken on the same thread means
  // anything; 2 s and 500,000,000 ns read as 2.5.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One benchmark iteration runs block calls of each side, so the framework's own time per iteration
// covers both, and the counters hold the figures per call. The block spreads the cost of reading
// the clock over many calls; slow operations pass a small one. With 512 calls taking 51.2 us on
// one side and 25.6 us on the other, the counters show 100 ns, 50 ns and a ratio of 2.
template <class Accessor, class Raw>
void RunInterleaved(benchmark::State& state, Accessor accessor, Raw raw, int block = 512,
                    const char* other = "raw_ns") {
  double through_accessor = 0, through_raw = 0;
  long calls = 0;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    for (int i = 0; i < block; ++i) accessor();
    double t1 = ThreadSeconds();
    for (int i = 0; i < block; ++i) raw();
    double t2 = ThreadSeconds();
    through_accessor += t1 - t0;
    through_raw += t2 - t1;
    // Counts the calls of one side only; both sides make the same number, so it divides either
    // total.
    calls += block;
  }
  state.counters["accessor_ns"] = through_accessor * 1e9 / static_cast<double>(calls);
  state.counters[other] = through_raw * 1e9 / static_cast<double>(calls);
  // A total of zero on the second side gives a ratio of 0 instead of a division by zero.
  state.counters["ratio"] = through_raw > 0 ? through_accessor / through_raw : 0;
}

void BM_CallRatioIntGet(benchmark::State& state) {
  SItem s;
  RunInterleaved(
      state, [&] { benchmark::DoNotOptimize(s.item->GetUserOrder(-1)); },
      [&] {
        IBServerReg* target = s.node->open(14);
        benchmark::DoNotOptimize(target->ok() ? target->get_int(-1) : -1);
      });
}
void BM_CallRatioIntSet(benchmark::State& state) {
  SItem s;
  // Shared by both callables, so the count runs on from one block to the next and neither side
  // writes the value that is already there.
  int v = 0;
  RunInterleaved(
      state, [&] { benchmark::DoNotOptimize(s.item->SetUserOrder(++v)); },
      [&] {
        IBServerReg* target = s.node->create(14);
        benchmark::DoNotOptimize(target->ok() && target->set(++v) == 0 ? 0 : 1);
      });
}
void BM_CallRatioTextGet(benchmark::State& state) {
  SItem s;
  BString out;
  RunInterleaved(
      state,
      [&] {
        s.item->GetGlossURI(out);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        int len = 0;
        char* bytes = s.node->get_buf(&len);
        if (bytes != nullptr) {
          if (len > 0 && bytes[len - 1] == '\0') --len;
          out.assign(bytes, static_cast<size_t>(len));
          GetSR()->sr_free(bytes);
        }
        benchmark::DoNotOptimize(out.data());
      });
}

// Reading every field of the parsed request.
void BM_ReadRequestAccessors(benchmark::State& state) {
  if (!CheckReaders(state)) return;
  // Parsed ahead of the loop, so only the reading is timed. f also stays outside the loop, which
  // lets its strings and vector keep their capacity, as on the libxml2 side.
  IBServerReg* tree = GetSR()->from_xml(RequestText().c_str(), nullptr, MessageNames(), nullptr);
  SRequestFields f;
  for (auto _ : state) {
    ReadWithAccessors(tree, f);
    benchmark::DoNotOptimize(f.glossaries.data());
  }
  tree->Release();
}
void BM_ReadRequestLibxml2(benchmark::State& state) {
  if (!CheckReaders(state)) return;
  xmlDoc* doc = ParseWithLibxml2(RequestText());
  SRequestFields f;
  for (auto _ : state) {
    ReadWithLibxml2(doc, f);
    benchmark::DoNotOptimize(f.glossaries.data());
  }
  xmlFreeDoc(doc);
}

// The same with the parse of the text counted.
void BM_ParseAndReadRequestAccessors(benchmark::State& state) {
  if (!CheckReaders(state)) return;
  SRequestFields f;
  for (auto _ : state) {
    // Parse, read and release all fall inside the loop, so freeing the tree is part of the figure,
    // just as xmlFreeDoc is in the libxml2 run.
    IBServerReg* tree = GetSR()->from_xml(RequestText().c_str(), nullptr, MessageNames(), nullptr);
    ReadWithAccessors(tree, f);
    tree->Release();
    benchmark::DoNotOptimize(f.glossaries.data());
  }
}
void BM_ParseAndReadRequestLibxml2(benchmark::State& state) {
  if (!CheckReaders(state)) return;
  SRequestFields f;
  for (auto _ : state) {
    xmlDoc* doc = ParseWithLibxml2(RequestText());
    ReadWithLibxml2(doc, f);
    xmlFreeDoc(doc);
    benchmark::DoNotOptimize(f.glossaries.data());
  }
}

// The request read and the reply built, interleaved with libxml2 as above.
void BM_RatioReadRequest(benchmark::State& state) {
  if (!CheckReaders(state)) return;
  IBServerReg* tree = GetSR()->from_xml(RequestText().c_str(), nullptr, MessageNames(), nullptr);
  xmlDoc* doc = ParseWithLibxml2(RequestText());
  SRequestFields f;
  // Eight reads per block, since one read costs far more than a single accessor call and needs
  // less spreading of the clock's cost.
  RunInterleaved(
      state, [&] { ReadWithAccessors(tree, f); }, [&] { ReadWithLibxml2(doc, f); }, 8, "libxml2_ns");
  benchmark::DoNotOptimize(f.glossaries.data());
  xmlFreeDoc(doc);
  tree->Release();
}

void BuildReplyWithAccessors();
void BuildReplyWithLibxml2();
void BM_RatioBuildReply(benchmark::State& state) {
  RunInterleaved(state, BuildReplyWithAccessors, BuildReplyWithLibxml2, 2, "libxml2_ns");
}

// Building the reply: server information and one result per glossary, each
// glossary's entry found or added by its URI.
void BuildReplyWithAccessors() {
  // The message is local, so its destruction is timed with the build; the libxml2 side frees its
  // document inside its function for the same reason.
  BDomMessageMain m;
  m.SetMessageNumber(17);
  BDomReplyGroup* group = m.NewReplyGroup();
  BDomServerInfo* info = group->NewServerInfo();
  info->SetServerID("srv-01");
  info->SetServerVersion("7.5.0.10");
  auto* replies = group->NewGlossReplyList();
  for (int g = 0; g < kReplyGlossaries; ++g) {
    BDomGlossReply* reply = replies->AddKey(BString(Uri(g).c_str()));
    reply->SetRelevancy(100 - g);
    BDomResultReply* result = reply->NewResultReply();
    result->SetSelectFrom(0);
    result->SetSelectTo(4);
    result->SetScore(90 - g);
    result->NewResultText()->SetText("caf\xc3\xa9 = coffee");
  }
  benchmark::DoNotOptimize(m.GetRoot(false));
}

// Walks the list and decodes each entry's value until one equals the key, so the cost grows with
// the list. With 20 distinct keys nothing matches, and one reply takes 0 + 1 + ... + 19 = 190
// comparisons.
xmlNode* AddKeyXml(xmlNode* list, const std::string& key) {
  std::string value;
  for (xmlNode* item = list->children; item != nullptr; item = item->next) {
    if (item->type != XML_ELEMENT_NODE) continue;
    DecodeValue(item, value);
    if (value == key) return item;
  }
  // The key goes between the quotes as it stands, without %XX escapes. That is enough for the keys
  // from Uri, which hold no quote, percent sign or ampersand.
  std::string quoted = "\"" + key + "\"";
  return xmlNewChild(list, nullptr, BAD_CAST "CSI_GlossReply", BAD_CAST quoted.c_str());
}

void AddIntXml(xmlNode* parent, const char* name, long v) {
  // A 64-bit long needs at most 20 characters with its sign, plus the NUL. xmlNewChild copies the
  // text, so a local buffer is enough.
  char text[24];
  std::snprintf(text, sizeof text, "%ld", v);
  xmlNewChild(parent, nullptr, BAD_CAST name, BAD_CAST text);
}

void BuildReplyWithLibxml2() {
  xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
  xmlNode* m = xmlNewNode(nullptr, BAD_CAST "DOM_ServerMessage");
  // From here the document owns the root and all nodes added below it, so the single xmlFreeDoc at
  // the end frees everything.
  xmlDocSetRootElement(doc, m);
  AddIntXml(m, "CSI_MessageNumber", 17);
  xmlNode* group = xmlNewChild(m, nullptr, BAD_CAST "CSI_ReplyGroup", nullptr);
  xmlNode* info = xmlNewChild(group, nullptr, BAD_CAST "CSI_ServerInfo", nullptr);
  xmlNewChild(info, nullptr, BAD_CAST "CSI_ServerID", BAD_CAST "\"srv-01\"");
  xmlNewChild(info, nullptr, BAD_CAST "CSI_ServerVersion", BAD_CAST "\"7.5.0.10\"");
  xmlNode* replies = xmlNewChild(group, nullptr, BAD_CAST "CSI_GlossReplyList", nullptr);
  for (int g = 0; g < kReplyGlossaries; ++g) {
    xmlNode* reply = AddKeyXml(replies, Uri(g));
    AddIntXml(reply, "CSI_Relevancy", 100 - g);
    xmlNode* result = xmlNewChild(reply, nullptr, BAD_CAST "CSI_ResultReply", nullptr);
    AddIntXml(result, "CSI_SelectFrom", 0);
    AddIntXml(result, "CSI_SelectTo", 4);
    AddIntXml(result, "CSI_Score", 90 - g);
    // The text is already escaped here: %C3%A9 stands for the same two bytes that the accessor
    // side passes raw.
    xmlNewChild(result, nullptr, BAD_CAST "CSI_ResultText", BAD_CAST "\"caf%C3%A9 = coffee\"");
  }
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_BuildReplyAccessors(benchmark::State& state) {
  for (auto _ : state) BuildReplyWithAccessors();
}
void BM_BuildReplyLibxml2(benchmark::State& state) {
  for (auto _ : state) BuildReplyWithLibxml2();
}

// AddKey of n distinct keys into one list; reports the live views while the
// list is still open (one per AddKey call: the list keeps what it handed out).
void BM_AddKey(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<BString> keys;
  keys.reserve(static_cast<size_t>(n));
  // The keys are made before the loop, so the time covers the AddKey calls and not the building of
  // strings.
  for (int k = 0; k < n; ++k) keys.emplace_back(("tvd://fr-en/g" + std::to_string(k)).c_str());
  // Views that are already alive when the run starts are subtracted from both counters.
  long base = DNodeAllocCounter::Get()->Count();
  long views = 0;
  for (auto _ : state) {
    BDomMessageMain m;
    auto* list = m.NewReplyGroup()->NewGlossReplyList();
    for (const BString& key : keys) list->AddKey(key);
    // Read while m and its list are still in scope; one line further down they are destroyed. The
    // second counter, taken after the loop, shows what is left then.
    views = DNodeAllocCounter::Get()->Count() - base;
  }
  state.counters["live_views"] = static_cast<double>(views);
  state.counters["views_after_release"] = static_cast<double>(DNodeAllocCounter::Get()->Count() - base);
}

// The registry takes its process-wide lock in every operation; a single-
// threaded user may switch it off. The same two runs without it show how
// much of the accessor side is that lock.
template <void (*Run)(benchmark::State&)>
void BM_WithoutRegistryLock(benchmark::State& state) {
  // The switch affects the whole process, so it has to be turned on again before the next
  // benchmark. Run also comes back here when it stops early because the readers disagree.
  GetSR()->EnableGlobalSRProtection(false);
  Run(state);
  GetSR()->EnableGlobalSRProtection(true);
}

BENCHMARK(BM_CallIntGetAccessor);
BENCHMARK(BM_CallIntGetRaw);
BENCHMARK(BM_CallIntSetAccessor);
BENCHMARK(BM_CallIntSetRaw);
BENCHMARK(BM_CallTextGetAccessor);
BENCHMARK(BM_CallTextGetRaw);
BENCHMARK(BM_CallRatioIntGet);
BENCHMARK(BM_CallRatioIntSet);
BENCHMARK(BM_CallRatioTextGet);
BENCHMARK(BM_ReadRequestAccessors);
BENCHMARK(BM_ReadRequestLibxml2);
BENCHMARK(BM_ParseAndReadRequestAccessors);
BENCHMARK(BM_ParseAndReadRequestLibxml2);
BENCHMARK(BM_BuildReplyAccessors);
BENCHMARK(BM_BuildReplyLibxml2);
BENCHMARK(BM_RatioReadRequest);
BENCHMARK(BM_RatioBuildReply);
BENCHMARK_TEMPLATE(BM_WithoutRegistryLock, BM_ReadRequestAccessors)->Name("BM_ReadRequestAccessors/no_registry_lock");
BENCHMARK_TEMPLATE(BM_WithoutRegistryLock, BM_BuildReplyAccessors)->Name("BM_BuildReplyAccessors/no_registry_lock");
BENCHMARK_TEMPLATE(BM_WithoutRegistryLock, BM_RatioReadRequest)->Name("BM_RatioReadRequest/no_registry_lock");
BENCHMARK_TEMPLATE(BM_WithoutRegistryLock, BM_RatioBuildReply)->Name("BM_RatioBuildReply/no_registry_lock");
// One iteration, so the time and live_views both describe a single list built from empty.
BENCHMARK(BM_AddKey)->Arg(1000)->Arg(benchsmoke::SmokeOr(10000, 2000))->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
