/*
 * Drives the generated accessor classes through real registry trees and checks what reaches the
 * nodes: list cursors, view and tree ownership, typed reads, golden XML, a file round trip, the
 * schema tables and threaded use. Most tests build or parse a message, reach an element through
 * chained New or Open calls, and compare values or view counts. The live-view count is shared by
 * the whole process, so tests take a baseline and compare with it after their views are gone.
 * Inner scopes matter for that reason: they end the root views, and with them the views handed
 * out, before the count is read again.
 */
#include "engine/registry/accessors/accessor_checks.h"
#include "engine/registry/accessors/dom_member_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace TVO::AccessorChecks;

namespace {

// The requires-expression turns a missing SetCP into false instead of a compile error. It has to
// depend on T for that, so a static_assert can state both that a class has the member and that it
// lacks it.
template <class T>
constexpr bool kHasSetCP = requires(T& t) { t.SetCP(1); };

long LiveViews() { return DNodeAllocCounter::Get()->Count(); }

// A non-zero result from to_xml becomes the text "<failed>", which then shows up as an ordinary
// mismatch in the comparison. The buffer belongs to the registry, so it is copied first and then
// given back through sr_free.
std::string ToXml(BDomNode& view, IBServerReg* names) {
  char* xml = nullptr;
  int len = 0;
  if (view.GetRoot(false)->to_xml(&xml, &len, names, false) != 0) return "<failed>";
  std::string text(xml);
  GetSR()->sr_free(xml);
  return text;
}

// "<absent>" keeps a missing value apart from a stored empty string, which comes back as "". With
// id -1 the text of the viewed node itself is read.
std::string Text(BDomNode& view, int id) {
  BString out;
  return view.GetStrVal(id, out) == 0 ? std::string(out) : "<absent>";
}

// A translation request with items holding the given URIs.
struct SListFixture {
  // Holds the tree and, through the chain of views, the list view as well. The list pointer is
  // therefore borrowed: it is valid while message lives and the fixture never releases it.
  BDomMessageMain message;
  BDomList<BDomTransGlossInfo>* list;
  explicit SListFixture(std::vector<const char*> uris) {
    list = message.NewRequestGroup()->NewRequests()->NewTranslationRequest()->NewTransGlossInfoList();
    // AddNew does not look for an equal key and does not touch the cursor, so items keep the order
    // given and the first GetNext afterwards starts at the first item. Each call also leaves one
    // view with the list.
    for (const char* uri : uris) list->AddNew()->SetGlossURI(uri);
  }
};

// Starts wherever the cursor stands and does not rewind, so a caller that wants the whole list
// after an earlier walk calls Reset first. It leaves the cursor past the end.
std::vector<std::string> Walk(BDomList<BDomTransGlossInfo>* list) {
  std::vector<std::string> uris;
  while (BDomTransGlossInfo* item = list->GetNext()) {
    BString uri;
    item->GetGlossURI(uri);
    uris.push_back(uri);
  }
  return uris;
}

}  // namespace

TEST(DomList, WalksDetachesAndFindsAsAListShould) {
  struct SCase {
    const char* name;
    int detach_after;  // detach the item GetNext returned at this step (0: none)
    std::vector<std::string> rest;  // what the walk returns after the detach
    std::vector<std::string> left;  // URIs left in the list
  };
  // Detaching the item under the cursor moves the cursor back to the previous item. For step 2,
  // "b" leaves, the cursor goes to "a" and the next GetNext gives "c". For step 1 there is no
  // previous item, so the cursor becomes null and the walk starts again at the new first item,
  // "b".
  const SCase cases[] = {
      {"no detach", 0, {}, {"a", "b", "c"}},
      {"detach the current item", 2, {"c"}, {"a", "c"}},
      {"detach the first item", 1, {"b", "c"}, {"b", "c"}},
      {"detach the last item", 3, {}, {"a", "b"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SListFixture f({"a", "b", "c"});
    std::vector<std::string> rest;
    // After Detach the list no longer holds this view and the view owns its node, so the test has
    // to release it itself.
    BDomNode* detached = nullptr;
    for (int step = 1; BDomTransGlossInfo* item = f.list->GetNext(); ++step) {
      // Recording comes before the detach below, so the detached item is not part of rest; only
      // items returned in later steps are.
      if (detached != nullptr) {
        BString uri;
        item->GetGlossURI(uri);
        rest.push_back(uri);
      }
      if (step == c.detach_after) detached = item->Detach();
    }
    EXPECT_EQ(rest, c.rest);
    // Past the end the cursor rests on the null node. That differs from a null cursor, which would
    // make the next call start over at the first item.
    EXPECT_EQ(f.list->GetNext(), nullptr) << "past the end stays past the end";
    EXPECT_EQ(f.list->GetNext(), nullptr);
    // Without the rewind Walk would return nothing, as the cursor is still past the end.
    f.list->Reset();
    EXPECT_EQ(Walk(f.list), c.left);
    if (detached != nullptr) {
      EXPECT_TRUE(detached->Safe());
      EXPECT_EQ(detached->Parent(), nullptr);
      EXPECT_FALSE(detached->GetRoot(false)->get_father()->ok()) << "cut out of the tree";
      detached->Release();
    }
  }
}

TEST(DomList, FindMatchesKeysExactly) {
  SListFixture f({"a", "b"});
  // This third item also serves the check further down, where GetNext after "b" must land on it.
  f.list->AddNew();  // an item without a key
  EXPECT_EQ(f.list->Find(BString("")), nullptr) << "an absent key is no match for the empty key";
  EXPECT_EQ(f.list->Find(BString("A")), nullptr);
  // Find rewinds before it searches, so the two failed look-ups above, which ran to the end, do
  // not hide "b".
  BDomTransGlossInfo* b = f.list->Find(BString("b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Text(*b, -1), "b");
  BDomTransGlossInfo* after = f.list->GetNext();
  ASSERT_NE(after, nullptr) << "the cursor rests on the item found";
  // The preset text makes sure the result below comes from the getter's return value and not from
  // a string that happened to be empty.
  BString uri("junk");
  EXPECT_EQ(after->GetGlossURI(uri), kDomFailure);

  BDomMessageMain empty;
  auto* none = empty.NewRequestGroup()->NewRequests()->NewTranslationRequest()->NewTransGlossInfoList();
  EXPECT_EQ(none->Find(BString("a")), nullptr);
  EXPECT_EQ(none->GetNumberOfItems(), 0);
}

TEST(DomList, AddKeyKeepsOneViewPerKey) {
  // Find releases the views of the items it passes, so filling a keyed list
  // of n items keeps n views, not n*n/2.
  long before = LiveViews();
  {
    SListFixture f({});
    // Taken after the fixture is built, so the views of the message chain are in the baseline and
    // only those from AddKey are counted.
    long base = LiveViews();
    for (int round = 0; round < 2; ++round) {
      // Round 0 adds 100 items with a view each. Round 1 finds every key and adds no item, but
      // each hit hands out a fresh view, giving 100 items and 200 views. Views kept for passed
      // items would add 0+1+...+99 = 4950 in round 0 alone.
      for (int i = 0; i < 100; ++i) f.list->AddKey(BString(std::to_string(i).c_str()));
    }
    EXPECT_EQ(f.list->GetNumberOfItems(), 100);
    EXPECT_EQ(f.list->ChildViewCount(), 200u) << "one view per AddKey call";
    EXPECT_EQ(LiveViews(), base + 200);
  }
  EXPECT_EQ(LiveViews(), before);
}

TEST(DomNode, ViewsReleasedByTheirReceiverLeaveTheirParent) {
  long before = LiveViews();
  {
    BDomMessageMain message;
    BDomRequestGroup* group = message.NewRequestGroup();
    BDomClientInfo* info = group->NewClientInfo();
    info->SetUserID(4);
    EXPECT_EQ(group->ChildViewCount(), 1u);
    // The view does not own its node, so releasing it removes only the view; the user id stays in
    // the message tree for the view opened two lines below.
    info->Release();  // a caller's release: the parent must not release it again
    EXPECT_EQ(group->ChildViewCount(), 0u);
    EXPECT_EQ(group->OpenClientInfo()->GetUserID(0), 4) << "the node stays in the tree";
  }
  {
    // Releasing each item of a walk neither repeats nor skips an item.
    SListFixture f({"a", "b", "c"});
    // Three views are already there, one from each AddNew in the fixture. The walk must end with
    // the same number, as it releases what it receives.
    size_t views = f.list->ChildViewCount();
    std::vector<std::string> seen;
    // Unlike Detach, Release leaves the node in the list, so the cursor must stay on it. Stepping
    // back would return "a" on every turn; the limit of 10 turns that into a failed comparison
    // instead of an endless loop.
    for (int guard = 0; guard < 10; ++guard) {
      BDomTransGlossInfo* item = f.list->GetNext();
      if (item == nullptr) break;
      seen.push_back(Text(*item, -1));
      item->Release();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(f.list->ChildViewCount(), views);
  }
  EXPECT_EQ(LiveViews(), before);
}

TEST(DomNode, OwnershipMovesAsDocumented) {
  // Making it before the baseline puts it in both counts; made later in the test, it would raise
  // the final count by one.
  BDomNode::GetNullNode();  // the shared null view lives until exit
  long before = LiveViews();
  {
    // Create() and Release() leave nothing behind; DuplicateDom copies.
    BDomClientInfo* info = BDomClientInfo::Create();
    info->SetUserID(1);
    // Both views own separate trees, which is why a change through one does not show in the other
    // and each needs its own Release.
    BDomClientInfo* copy = info->DuplicateDom(true);
    copy->SetUserID(2);
    EXPECT_EQ(info->GetUserID(0), 1);
    EXPECT_EQ(copy->GetUserID(0), 2);
    copy->Release();
    info->Release();
  }
  {
    // GetRoot(true) hands the tree over; the view is then not safe.
    BDomMessageMain message;
    BDomReplyGroup* reply = message.NewReplyGroup();
    reply->NewServerInfo()->SetServerVersion("7.5.0.10");
    // The reply view did not own its node, so giving up the view leaves the node in the tree of
    // message. A new view finds the version there, and the returned pointer must not be deleted
    // here.
    IBServerReg* tree = reply->GetRoot(true);
    EXPECT_FALSE(reply->Safe());
    EXPECT_EQ(Text(*message.OpenReplyGroup()->OpenServerInfo(), 6), "7.5.0.10");
    (void)tree;
  }
  {
    // Free twice: the second deletes nothing. CreateEmpty on an owning view frees the old tree.
    BDomCSConfig config;
    config.SetGlossariesFolder("/g");
    config.CreateEmpty(12);
    EXPECT_TRUE(config.Safe());
    EXPECT_EQ(Text(config, 2), "<absent>");
    config.Free();
    config.Free();
    EXPECT_FALSE(config.Safe());
  }
  {
    // Detach of a view over the null node owns nothing that could be deleted.
    BDomMessageMain message(GetSR()->get_null_node(), false);
    BDomRequestGroup* over_null = message.NewRequestGroup();
    over_null->Detach()->Release();
  }
  EXPECT_EQ(BDomNode::GetNullNode(), BDomNode::GetNullNode());
  EXPECT_FALSE(BDomNode::GetNullNode()->Safe());
  EXPECT_EQ(LiveViews(), before);
}

TEST(DomNode, FilesFailCleanly) {
  std::wstring missing = TempFile("no_such_accessor_file.bin");
  // Starts with a tree of its own. The failed load leaves it on the null node, and the two save
  // checks depend on that state.
  BDomPersist persist;
  EXPECT_EQ(persist.LoadFromFile(missing.c_str()), kDomFailure);
  EXPECT_FALSE(persist.Safe());
  std::wstring target = TempFile("accessor_not_written.bin");
  std::string narrow(target.begin(), target.end());
  // A file left by an earlier run would make the last check fail although nothing was written now.
  std::remove(narrow.c_str());
  EXPECT_EQ(persist.SaveAsFile(target.c_str()), kDomFailure);
  EXPECT_EQ(persist.SaveAsXmlFile(target.c_str(), NamesFor(7891), false), kDomFailure);
  EXPECT_FALSE(std::ifstream(narrow).good()) << "no file for a view over the null node";
}

TEST(DomAccessors, RequestFileReadsFieldByField) {
  std::string text = ReadFile("../testdata/request.xml");
  ASSERT_FALSE(text.empty());
  // Passing true makes the view the owner of the parsed tree, so the tree goes when message does.
  BDomMessageMain message(GetSR()->from_xml(text.c_str(), nullptr, NamesFor(10), nullptr), true);
  ASSERT_TRUE(message.Safe());
  BString s;
  EXPECT_EQ(message.GetInterfaceVersion(s), 0);
  EXPECT_EQ(std::string(s), "1.0");
  EXPECT_EQ(message.GetMessageNumber(-1), 17);
  EXPECT_EQ(message.GetSessionID(-1), -1) << "absent";
  BDomRequestGroup* group = message.OpenRequestGroup();
  ASSERT_NE(group, nullptr);
  BDomClientInfo* client = group->OpenClientInfo();
  ASSERT_NE(client, nullptr);
  // The stored value is -1 and the default passed is 0, so the result can only come from the file.
  // The absent session id above is checked the other way, by getting the default back.
  EXPECT_EQ(client->GetUserID(0), -1);
  EXPECT_EQ(client->GetClientVersion(s), 0);
  EXPECT_EQ(std::string(s), "5.2 beta");
  BDomTranslationRequest* request = group->OpenRequests()->OpenTranslationRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->GetRequestType(s), 0);
  EXPECT_EQ(std::string(s), "Translation");
  BDomClickContext* context = request->OpenClickContext();
  ASSERT_NE(context, nullptr);
  BWString wide;
  EXPECT_EQ(context->GetSourceText(wide), 0);
  EXPECT_EQ(std::wstring(wide), L"caf\u00e9 <noir> & cr\u00e8me");
  EXPECT_EQ(context->GetClickIndexUTF(-1), 2);
  EXPECT_EQ(context->GetFullCtx(s), 0);
  EXPECT_EQ(std::string(s), "<p>un caf&eacute; noir</p>");
  EXPECT_FALSE(context->isExistIncludeAll());
  BDomList<BDomTransGlossInfo>* glossaries = request->OpenTransGlossInfoList();
  ASSERT_NE(glossaries, nullptr);
  std::vector<std::pair<std::string, int>> seen;
  while (BDomTransGlossInfo* item = glossaries->GetNext()) {
    item->GetGlossURI(s);
    // s is reused for every item, so the pair takes its own std::string copy before the next
    // getter overwrites it.
    seen.emplace_back(s, item->GetUserOrder(-1));
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"tvd://fr-en/general", 1}, {"tvd://fr-en/food", 2}}));
  unsigned char mask[4] = {};
  int len = 0;
  // The buffer holds 4 bytes and the stored value 17. The call copies the first 4, reports the
  // full 17 in len and returns non-zero because bytes were copied.
  EXPECT_NE(request->OpenMoreResultsInfo()->GetTargetLanguageMaskBuffLen(mask, 4, &len), 0);
  EXPECT_EQ(len, 17);
  EXPECT_EQ(std::vector<unsigned char>(mask, mask + 4), (std::vector<unsigned char>{0x00, 0xFF, 0x10, 0x20}));
}

TEST(DomAccessors, ClientInputOfTheWrongShapeReadsAsAbsent) {
  // Requests come from clients: values of the wrong type, repeated ids and
  // list children of any id are read without harm.
  const char* xml =
      "<DOM_ServerMessage><CSI_RequestGroup><CSI_ClientInfo>"
      "<CSI_UserID>\"abc\"</CSI_UserID><CSI_ClientVersion>5</CSI_ClientVersion>"
      "<CSI_ClientType>3</CSI_ClientType><CSI_ClientType>4</CSI_ClientType>"
      "</CSI_ClientInfo><CSI_Requests><CSI_TranslationRequest><CSI_TransGlossInfoList>"
      "<CSI_TransGlossInfo>\"x\"</CSI_TransGlossInfo><N7>\"y\"</N7>"
      "</CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests>"
      "</CSI_RequestGroup></DOM_ServerMessage>";
  BDomMessageMain message(GetSR()->from_xml(xml, nullptr, NamesFor(10), nullptr), true);
  ASSERT_TRUE(message.Safe());
  BDomClientInfo* client = message.OpenRequestGroup()->OpenClientInfo();
  EXPECT_EQ(client->GetUserID(-7), -7) << "text read as a number";
  // Preset so that the empty check below proves the failing getter clears its output.
  BString s("junk");
  EXPECT_EQ(client->GetClientVersion(s), kDomFailure) << "a number read as text";
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(client->GetClientType(0), 3) << "the first of repeated ids";
  auto* list = message.OpenRequestGroup()->OpenRequests()->OpenTranslationRequest()->OpenTransGlossInfoList();
  // The walk steps from child to child without testing ids, so the second element counts as an
  // item even though its name differs.
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"x", "y"})) << "items of any id";
}

TEST(DomAccessors, RequestAndReplyWriteTheGoldenXml) {
  struct SCase {
    const char* golden;
    // A plain function pointer, so the builders below must be lambdas without captures.
    void (*build)(BDomMessageMain&);
  };
  const SCase cases[] = {
      {"testdata/golden_request.xml",
       [](BDomMessageMain& m) {
         m.SetInterfaceVersion("1.0.3.0");
         m.SetMessageNumber(3);
         m.SetChunkEnabled(true);
         BDomRequestGroup* group = m.NewRequestGroup();
         group->NewClientInfo()->SetUserID(42);
         BDomTranslationRequest* request = group->NewRequests()->NewTranslationRequest();
         request->SetRequestType("Translation");
         BDomClickContext* context = request->NewClickContext();
         context->SetSourceText(L"caf\u00e9 <noir>");
         context->SetClickIndexUTF(2);
         auto* glossaries = request->NewTransGlossInfoList();
         glossaries->AddKey(BString("tvd://fr-en/general"))->SetUserOrder(1);
         glossaries->AddKey(BString("tvd://fr-en/food"))->SetUserOrder(2);
         // The key exists already, so AddKey returns the first item and the version lands there:
         // three calls, two items in the golden file.
         glossaries->AddKey(BString("tvd://fr-en/general"))->SetVersion(7);
       }},
      {"testdata/golden_reply.xml",
       [](BDomMessageMain& m) {
         m.SetMessageNumber(3);
         BDomReplyGroup* group = m.NewReplyGroup();
         BDomServerInfo* info = group->NewServerInfo();
         info->SetServerID("");
         info->SetServerVersion("7.5.0.10");
         auto* replies = group->NewGlossReplyList();
         BDomGlossReply* reply = replies->AddKey(BString("tvd://fr-en/general"));
         reply->SetHeaders("<h>&</h>");
         BDomResultReply* result = reply->NewResultReply();
         result->SetSelectFrom(0);
         result->SetSelectTo(4);
         result->NewResultText()->SetText("caf\xC3\xA9 = coffee");
         // Finds the reply added above instead of adding a second one, so the score goes under the
         // same key.
         replies->AddKey(BString("tvd://fr-en/general"))->NewResultReply()->SetScore(90);
         // The value is above the largest int, so the cast stores it as -1061814144.
         group->NewServerReply()->NewErrorReply()->SetErrorCode(static_cast<int>(0xC0B60080u));
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.golden);
    BDomMessageMain message;
    c.build(message);
    std::string xml = ToXml(message, NamesFor(10));
    // With the variable set, the present output replaces the golden file before the comparison, so
    // such a run records and does not check. The temporary stream closes at the end of the
    // statement, and the read below sees the whole file.
    if (std::getenv("TVO_WRITE_GOLDEN") != nullptr) std::ofstream(c.golden, std::ios::binary) << xml;
    EXPECT_EQ(xml, ReadFile(c.golden));
  }
}

TEST(DomAccessors, StoredMapOfSixteenSectionsRoundTrips) {
  constexpr long long kFourGiB = 1LL << 32;
  std::wstring path = TempFile("accessor_persist.dat");
  {
    BDomPersist persist;
    BDomSaveTVDDetails* item = persist.NewContentServerData()->NewSaveTVDDetailsList()->AddNew();
    item->SetSaveFileName("general.tvd");
    // This is 21474836481; cut to 32 bits it would read back as 1, so the test fails if any step
    // narrows it.
    item->SetSaveFileSize(5 * kFourGiB + 1);
    BDomSaveFileTime* time = item->NewSaveFileTime();
    time->SetSaveFTYear(2026);
    time->SetSaveFTSecond(59);
    auto* sections = item->NewSaveTVDTables()->NewSaveTablesList();
    for (int k = 0; k < 16; ++k) {
      BDomSaveTables* section = sections->AddNew();
      // Offsets fall on both sides of 32 bits: k = 1 gives 1431655766, k = 3 gives 4294967299.
      section->SetSaveTableOffset(k * kFourGiB / 3 + k);
      section->SetSaveTableSize(kFourGiB + 100 * k);
    }
    ASSERT_EQ(persist.SaveAsFile(path.c_str()), 0);
  }
  // A second view with its own tree; the writer above is gone, so what is read here comes from the
  // file.
  BDomPersist persist;
  ASSERT_EQ(persist.LoadFromFile(path.c_str()), 0);
  // NewContentServerData must return the loaded child when there is one. A fresh empty child would
  // have no list to open.
  BDomList<BDomSaveTVDDetails>* items = persist.NewContentServerData()->OpenSaveTVDDetailsList();
  ASSERT_NE(items, nullptr);
  BDomSaveTVDDetails* item = items->GetNext();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(items->GetNext(), nullptr);
  BString name;
  EXPECT_EQ(item->GetSaveFileName(name), 0);
  EXPECT_EQ(std::string(name), "general.tvd");
  EXPECT_EQ(item->GetSaveFileSize(0), 5 * kFourGiB + 1);
  EXPECT_EQ(item->OpenSaveFileTime()->GetSaveFTYear(0), 2026);
  EXPECT_EQ(item->OpenSaveFileTime()->GetSaveFTMonth(-1), -1);
  EXPECT_EQ(item->GetSaveInstallationCounter(1), 1) << "absent fields give the reader's default";
  BDomList<BDomSaveTables>* sections = item->OpenSaveTVDTables()->OpenSaveTablesList();
  ASSERT_NE(sections, nullptr);
  ASSERT_EQ(sections->GetNumberOfItems(), 16);
  int k = 0;
  while (BDomSaveTables* section = sections->GetNext()) {
    EXPECT_EQ(section->GetSaveTableOffset(-1), k * kFourGiB / 3 + k) << k;
    EXPECT_EQ(section->GetSaveTableSize(-1), kFourGiB + 100 * k) << k;
    ++k;
  }
  EXPECT_EQ(k, 16);
}

TEST(DomAccessors, SchemaRulesShapeTheClasses) {
  // An untyped leaf gives no member; a key is the item's own value.
  static_assert(!kHasSetCP<BDomResultText>);
  static_assert(kHasSetCP<BDomLocaleText>);
  BDomLocaleText* text = BDomLocaleText::Create();
  text->SetText("x");
  EXPECT_EQ(text->GetRoot(false)->num_children(), 0) << "a Self leaf is the node's own value";
  text->Release();
  BDomGlossSyncReqInfo* sync = BDomGlossSyncReqInfo::Create();
  sync->SetKey(BString("k"));
  // Key placement differs by class: here SetKey writes to a child, elsewhere to the item itself.
  // List code therefore goes through SetKey and does not write the value directly.
  EXPECT_EQ(sync->GetRoot(false)->open(2)->ok(), true) << "this key lives in child 2";
  sync->Release();
}

TEST(DomMemberTable, MarksTheSecretsAndListsEveryClass) {
  std::set<std::string> secrets;
  for (const SDomMember& m : DomMembers()) {
    if (m.secret) secrets.insert(std::string(m.class_name) + "." + m.name);
  }
  // Whole sets are compared, so both a lost mark and an additional one fail.
  EXPECT_EQ(secrets, (std::set<std::string>{"BDomSSPI.Password", "BDomDatabaseAccessParameters.DatabaseUserPassword",
                                            "BDomWebTranslationProvider.DocTransWebServerKey"}));
  const SDomClass* sspi = FindDomClass("BDomSSPI");
  ASSERT_NE(sspi, nullptr);
  EXPECT_EQ(sspi->element_id, 12);
  bool password = false;
  // Both conditions must hold for the same member; id 16 without the mark does not count.
  for (const SDomMember& m : DomClassMembers(*sspi)) password |= m.id == 16 && m.secret;
  EXPECT_TRUE(password);
  EXPECT_EQ(FindDomClass("BDomNoSuchClass"), nullptr);
  int roots = 0;
  for (const SDomClass& c : DomClasses()) roots += c.root ? 1 : 0;
  EXPECT_EQ(roots, 4);
}

// Views on several threads over one tree, beside raw registry calls: the
// accessors take the registry lock like every registry call (run under the
// tsan preset to see races), and views made on one thread and freed on
// another leave the live-view count where it was.
TEST(DomAccessors, ThreadsShareOneTreeThroughTheirOwnViews) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 50;
  BDomMessageMain message;
  // Only the raw node is kept, because threads make their own views over it. It stays valid as
  // long as message owns the tree.
  IBServerReg* list_node = message.NewRequestGroup()->NewRequests()->NewTranslationRequest()->NewTransGlossInfoList()
                               ->GetRoot(false);
  IBServerReg* counter = message.GetRoot(false)->create(900);
  const long before = LiveViews();
  // Each thread gets its own views, made here and released here after the threads end.
  std::vector<std::unique_ptr<BDomList<BDomTransGlossInfo>>> lists;
  // Cursor and child list belong to the view and are not guarded by it, so no two threads share
  // one. None of these views owns the node, so deleting them leaves the list in place.
  for (int k = 0; k < kThreads; ++k) lists.emplace_back(new BDomList<BDomTransGlossInfo>(list_node, false));
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int k = 0; k < kThreads; ++k) {
    writers.emplace_back([&, k] {
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "tvd://" + std::to_string(k) + "/" + std::to_string(i);
        // AddKey searches and then adds in separate steps. The thread number in the key keeps two
        // threads from adding the same one, so the final item count is exact.
        BDomTransGlossInfo* item = lists[static_cast<size_t>(k)]->AddKey(BString(key.c_str()));
        item->SetUserOrder(i);
        item->SetRelevancy(item->GetUserOrder(-1) + 1);
        counter->inc();
      }
    });
  }
  // A reader walks the list while it grows: every item it sees is whole
  // or still being filled, never torn.
  std::thread reader([&] {
    BDomList<BDomTransGlossInfo> view(list_node, false);
    while (!stop.load()) {
      view.Reset();
      while (BDomTransGlossInfo* item = view.GetNext()) {
        BString uri;
        // An item is in the list before its key is set, so the reader may meet one without a URI
        // and skips the check.
        if (item->GetGlossURI(uri) == 0) {
          EXPECT_EQ(uri.rfind("tvd://", 0), 0u);
        }
        // The writer sets the order before the relevancy, so read them the
        // other way round: a relevancy seen means its order is there too
        // (read first, the order could still be missing when the relevancy
        // had arrived by the second read).
        const int relevancy = item->GetRelevancy(-1);
        const int order = item->GetUserOrder(-1);
        // Stored relevancies run from 1 to 50, so -1 can only mean not written yet.
        if (relevancy != -1) {
          EXPECT_EQ(relevancy, order + 1);
        }
      }
      // Each pass makes a view per item seen; without this they would pile up over all passes
      // until the reader ends.
      view.__DelAllNodeChild();
    }
  });
  for (auto& t : writers) t.join();
  // Set only after the writers have ended, so the reader overlaps their whole run, and before its
  // join, which would otherwise wait forever.
  stop = true;
  reader.join();

  EXPECT_EQ(counter->get_int(0), kThreads * kKeys);
  EXPECT_EQ(list_node->num_children(), kThreads * kKeys);
  {
    BDomList<BDomTransGlossInfo> check(list_node, false);
    for (int k = 0; k < kThreads; ++k) {
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "tvd://" + std::to_string(k) + "/" + std::to_string(i);
        BDomTransGlossInfo* item = check.Find(BString(key.c_str()));
        ASSERT_NE(item, nullptr) << key;
        EXPECT_EQ(item->GetUserOrder(-1), i);
        EXPECT_EQ(item->GetRelevancy(-1), i + 1);
      }
    }
  }
  // Deletes, on this thread, the item views made on the writer threads. It has to come before the
  // count is read.
  lists.clear();
  EXPECT_EQ(LiveViews(), before);
}
