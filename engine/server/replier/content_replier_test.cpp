/*
 * Exercises the replier mostly without a server, by parsing small XML messages and inspecting the
 * reply tree that results. SReply bundles the messages with an initialised replier, and the
 * ReplierHandlers fixture swaps recording handlers into the process-wide table to observe order
 * and failure. Other tests cover overwritten results, the translation callback and proxy links.
 * The last one starts a real server on a temporary folder, because header lookup needs an
 * installed glossary. Code that changes the handler table has to restore it, since the tests of
 * one process share it.
 */
#include "engine/server/replier/content_replier.h"

#include "engine/glossary/search/search_test_support.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/request_context.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/testing/message_trees.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// A request message parsed from XML; the test owns it.
IBServerReg* Parse(const std::string& xml) {
  IBServerReg* tree = MessageTrees::Parse(xml);
  EXPECT_TRUE(tree != nullptr && tree->ok()) << xml;
  return tree;
}

// One message through a replier without a server.
struct SReply {
  // With a null server the replier has neither host nor glossary map, which is enough for serving
  // requests and writing replies.
  explicit SReply(const std::string& requestXml, IBTranslationCallback* callback = nullptr)
      : request(Parse(requestXml), true), replier(nullptr, &files, request, reply, callback, nullptr) {
    replier.Init();
  }
  std::string Xml() { return MessageTrees::Xml(reply.GetRoot(false)); }

  // Declared before the replier because it keeps references to them and its constructor already
  // reads the request; they are also destroyed after it.
  CSimpleTransContext files;
  BDomMessage request;
  BDomMessage reply;
  BContentReplier replier;
};

// Each test handler notes its slot in calls and answers its code.
std::vector<int> calls;
// A non-zero value makes the translation handler fail; SetUp resets it so that a failure does not
// leak into the next test.
int translationAnswer = 0;
int TestTranslation(BContentReplier&, IBServerReg* request) {
  // Records the element's id, not the slot index: 2 for translation and 8 for browse.
  calls.push_back(request->get_id());
  return translationAnswer;
}
int TestBrowse(BContentReplier&, IBServerReg* request) {
  calls.push_back(request->get_id());
  return 0;
}

// Puts the test handlers in the table for one test and empties it after.
class ReplierHandlers : public testing::Test {
protected:
  // The previous handlers are kept and TearDown puts them back, so later tests find the table as
  // it was.
  void SetUp() override {
    calls.clear();
    translationAnswer = 0;
    m_translation = SetRequestHandler(ERequestHandlerSlot::translation, TestTranslation);
    m_browse = SetRequestHandler(ERequestHandlerSlot::browse, TestBrowse);
  }
  void TearDown() override {
    SetRequestHandler(ERequestHandlerSlot::translation, m_translation);
    SetRequestHandler(ERequestHandlerSlot::browse, m_browse);
  }
  RequestHandler m_translation = nullptr;
  RequestHandler m_browse = nullptr;
};

// Browse is deliberately written first, so that serving in document order would give 8, 2 instead
// of the expected 2, 8.
constexpr char kTranslationAndBrowse[] =
    "<DOM_ServerMessage><CSI_MessageNumber>7</CSI_MessageNumber><CSI_RequestGroup><CSI_Requests>"
    "<CSI_BrowseRequest><CSI_GlossInfo>\"a\"</CSI_GlossInfo></CSI_BrowseRequest>"
    "<CSI_TranslationRequest><CSI_RequestType>\"Translation\"</CSI_RequestType></CSI_TranslationRequest>"
    "</CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";

}  // namespace

TEST(ContentReplier, AMessageWithoutRequestsGetsTheServerInformationAndItsNumbers) {
  {
    SReply s("<DOM_ServerMessage><CSI_MessageNumber>12</CSI_MessageNumber><CSI_SessionID>34</CSI_SessionID>"
             "<CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>5</CSI_UserID></CSI_ClientInfo></CSI_RequestGroup>"
             "</DOM_ServerMessage>");
    EXPECT_EQ(s.replier.ProcessRequests(), 0);
    // The path is relative, so the test depends on its working directory. A file that cannot be
    // opened reads as empty, which the assertion below turns into a clear failure instead of a
    // confusing comparison.
    std::ifstream in("testdata/empty_message_reply.xml");
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(golden.empty());
    // Compares the whole text, so a change to the server version or to the elements InitReply
    // writes also needs a new golden file.
    EXPECT_EQ(s.Xml(), golden);
    ASSERT_NE(s.replier.GetClientInfo(), nullptr);
    EXPECT_EQ(s.replier.GetClientInfo()->GetUserID(0), 5);
  }
  // Numbers the request does not give are -1 in the reply.
  SReply s("<DOM_ServerMessage></DOM_ServerMessage>");
  EXPECT_EQ(s.replier.ProcessRequests(), 0);
  // The getters are given 0 as default, so reading -1 proves that the value was really written to
  // the reply.
  EXPECT_EQ(s.reply.GetMessageNumber(0), -1);
  EXPECT_EQ(s.reply.GetSessionID(0), -1);
  EXPECT_EQ(s.replier.GetClientID(), -1);
  EXPECT_EQ(s.replier.GetClientInfo(), nullptr);
}

TEST_F(ReplierHandlers, RequestsAreServedInTheFixedOrderAndTheFirstFailureEndsTheMessage) {
  {
    SReply s(kTranslationAndBrowse);
    EXPECT_EQ(s.replier.ProcessRequests(), 0);
    // Translation first, though the message lists browse first.
    EXPECT_EQ(calls, (std::vector<int>{2, 8}));
    // OpenErrorReply answers null when the element is absent, whereas the New calls on the way
    // create what they do not find.
    EXPECT_EQ(s.reply.NewReplyGroup()->NewServerReply()->OpenErrorReply(), nullptr);
  }
  calls.clear();
  // The first handler in slot order now fails, so ProcessRequests must return its code and leave
  // browse uncalled.
  translationAnswer = static_cast<int>(0xC0BB0063u);
  SReply s(kTranslationAndBrowse);
  EXPECT_EQ(s.replier.ProcessRequests(), translationAnswer);
  EXPECT_EQ(calls, (std::vector<int>{2}));
  BDomErrorReply* error = s.reply.NewReplyGroup()->NewServerReply()->OpenErrorReply();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetErrorCode(0), translationAnswer);
  // Starts with a different text, so the empty string below must have come from the reply.
  NString text("unset");
  EXPECT_EQ(error->GetErrorText(text), 0);
  EXPECT_EQ(text, "");
  // The server information stays in the reply beside the error.
  NString version;
  s.reply.NewReplyGroup()->NewServerInfo()->GetServerVersion(version);
  EXPECT_EQ(version, "7.5.0.10");
}

TEST(ContentReplier, ARequestWithoutAHandlerIsRefusedAndTheLogNamesWhatIsMissing) {
  CLogLines log;
  // Every slot has a handler now: empty one for the test.
  const RequestHandler conjugation = SetRequestHandler(ERequestHandlerSlot::conjugation, nullptr);
  // A destructor restores the handler even when a failed ASSERT leaves the test early; without it
  // the slot would stay empty for later tests.
  struct SRestore {
    RequestHandler handler;
    ~SRestore() { SetRequestHandler(ERequestHandlerSlot::conjugation, handler); }
  } restore{conjugation};
  SReply s("<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_ConjugationRequest>"
           "<CSI_GlossInfo>\"u\"</CSI_GlossInfo></CSI_ConjugationRequest></CSI_Requests>"
           "</CSI_RequestGroup></DOM_ServerMessage>");
  EXPECT_EQ(s.replier.ProcessRequests(), ContentReplierCodes::kInvalidClientRequest);
  // Find answers an empty text when no line matches. The line is put together from both texts of
  // the slot's entry in kRequestSlots, so rewording either breaks this check.
  EXPECT_NE(log.Find(L"CSI_ConjugationRequest is not served: the engine has no handler for conjugation requests"),
            L"");
  BDomErrorReply* error = s.reply.NewReplyGroup()->NewServerReply()->OpenErrorReply();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetErrorCode(0), ContentReplierCodes::kInvalidClientRequest);
}

TEST(ContentReplier, ASecondResultForOneGlossaryOverwritesTheFirstAndKeepsNoneOfItsOptionalValues) {
  SReply s("<DOM_ServerMessage></DOM_ServerMessage>");
  const NString uri("test!a!x");
  // The first result sets every optional value: relevancy 5, headers, a browse range of 10 to 12
  // and a phrase. The second omits them all, which shows what is kept and what is removed.
  ASSERT_TRUE(s.replier.SetTranslationReply(true, true, uri, L"<r>first</r>", 90, 1, 4, L"<h/>", true, false, 10, 12,
                                            5, 3, L"first phrase"));
  ASSERT_TRUE(s.replier.SetTranslationReply(true, false, uri, L"<r>second</r>", 70, 2, 6, L"", false, true, 20, 20, 0,
                                            -1, L""));
  BDomList<BDomGlossReply>* list = s.reply.NewReplyGroup()->OpenGlossReplyList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetNumberOfItems(), 1);
  BDomGlossReply* item = list->Find(BString("test!a!x"));
  ASSERT_NE(item, nullptr);
  NString headers;
  item->GetHeaders(headers);
  // Headers and relevancy belong to the glossary item, not to its result. The second call passed
  // empty headers and no relevancy, so the first call's values remain and the 0 it passed as
  // relevancy is ignored.
  EXPECT_EQ(headers, "<h/>");
  EXPECT_EQ(item->GetRelevancy(-9), 5);
  BDomResultReply* result = item->OpenResultReply();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetScore(0), 70);
  EXPECT_EQ(result->GetSelectFrom(0), 2);
  EXPECT_EQ(result->GetSelectTo(0), 6);
  EXPECT_EQ(result->GetOptCanID(0), -1);
  // Each default is the opposite of the expected value, so a missing flag would fail the test.
  EXPECT_FALSE(result->isCrossTranslation(true));
  EXPECT_TRUE(result->isCrossRequest(false));
  EXPECT_EQ(result->GetBrowseContextFirst(0), 20);
  // First and last were both 20, so the earlier 12 was removed and the getter falls back to its
  // default of -1.
  EXPECT_EQ(result->GetBrowseContextLast(-1), -1);
  NString phrase;
  // A non-zero answer means the phrase is absent, not merely empty.
  EXPECT_NE(result->GetOrigTranslatePhrase(phrase), 0);
  NString text;
  result->OpenResultText()->GetText(text);
  EXPECT_EQ(text, "<r>second</r>");

  // Without a result only the relevancy is written.
  ASSERT_TRUE(s.replier.SetTranslationReply(false, true, "test!b!x", L"", 0, 0, 0, L"", false, false, 0, 0, 8, 0, L""));
  BDomGlossReply* other = list->Find(BString("test!b!x"));
  ASSERT_NE(other, nullptr);
  // The item is new, so it holds no result from an earlier call.
  EXPECT_EQ(other->GetRelevancy(0), 8);
  EXPECT_EQ(other->OpenResultReply(), nullptr);
}

namespace {

class CCallback : public IBTranslationCallback {
public:
  int SetTranslation(IBServerReg* node) override {
    // Keeps the bare pointer, which the test compares by identity with the root of the reply's
    // list.
    given.push_back(node);
    return answer;
  }
  int answer = 0;
  std::vector<IBServerReg*> given;
};

}  // namespace

TEST(ContentReplier, GlossaryRepliesGoToTheTranslationCallbackWhichMayRefuseThem) {
  // Declared before the replier that borrows it, so it is destroyed later.
  CCallback callback;
  SReply s("<DOM_ServerMessage></DOM_ServerMessage>", &callback);
  // The callback answers 0, and any value that is not negative counts as accepted.
  EXPECT_TRUE(s.replier.SetTranslationReply(true, false, "u", L"r", 1, 0, 0, L"", false, false, 0, 0, 0, 0, L""));
  ASSERT_EQ(callback.given.size(), 1u);
  EXPECT_EQ(callback.given[0], s.reply.NewReplyGroup()->OpenGlossReplyList()->GetRoot(false));
  // A negative answer is a refusal: the transfer reports false but takes nothing out of the reply.
  callback.answer = -1;
  EXPECT_FALSE(s.replier.TransferGlossaryReplyListIfPossible());
  // The list stays in the reply.
  EXPECT_EQ(s.reply.NewReplyGroup()->OpenGlossReplyList()->GetNumberOfItems(), 1);
}

TEST(ContentReplier, FileNamesGoThroughTheProxyWhenTheRequestNamesOne) {
  CDefaultFileCallback files(L"", L"http://files/");
  BDomMessage request;
  BDomMessage reply;
  // Init is not called, since building file names uses neither the message number nor the reply.
  BContentReplier replier(nullptr, &files, request, reply, nullptr, nullptr);
  WString name, path, link;
  ASSERT_TRUE(replier.CreateUniqueFileName(L"icon.png", L"p", "test!a!b", IBSInternalFileCallback::kExtractedPropertyFile,
                                           11, name, path, link));
  const WString plain = link;
  replier.SetProxyServerURL(L"http://proxy/?u=");
  ASSERT_TRUE(replier.CreateUniqueFileName(L"icon.png", L"p", "test!a!b", IBSInternalFileCallback::kExtractedPropertyFile,
                                           11, name, path, link));
  // The expected link is built from the plain one in the same order as the code: escape first,
  // then prefix. Escaping after prefixing would alter the proxy part and fail here.
  WString escaped = plain;
  EscapeURL(escaped);
  EXPECT_EQ(link, WString(L"http://proxy/?u=") + escaped);
  // A name the callback refuses stays refused.
  EXPECT_FALSE(replier.CreateUniqueFileName(L"../x", L"p", "test!a!b", IBSInternalFileCallback::kExtractedPropertyFile,
                                            11, name, path, link));
}

TEST(ContentReplier, HeadersGoOnlyToAClientWithAnotherVersionOfTheGlossary) {
  const std::string folder = search_test::TempPath("replier_headers") + "/";
  // Clears what an earlier run may have left, so the server starts on an empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[kPropURI] = "test!a!x";
  // The explicit length keeps the leading zero bytes, which would otherwise end the string at
  // once. The cases below rely on this being version 7.
  fixture.properties[kPropVersionId] = std::string("\0\0\0\x07", 4);
  fixture.terms.push_back(search_test::Term("Haus", {"house"}));
  IBServerReg* root = GetSR()->new_node();
  BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
  config.SetGlossariesFolder(folder.c_str());
  // Declared before the server that uses it, so it is destroyed after it.
  BSimpleHost host;
  BContentServer server;
  CDefaultTransContext context(server.GetParameters(), &host);
  ASSERT_EQ(server.InitCS(root->open(10006, BDomCSConfig::kElementId), &host, &context), 0);
  root->Release();
  // Installed once the server runs.
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder + "a.tvd"), BuildTVDFixture(fixture)));
  CLookupFileAttributes* entry = nullptr;
  ASSERT_EQ(server.GetLookupFilesReference()->CreateLookupFileReference(&context, WideFromUtf8(folder + "a.tvd"),
                                                                        1, entry),
            0);

  BDomMessage request;
  BDomMessage reply;
  BContentReplier replier(&server, &context, request, reply, nullptr, nullptr);
  struct SCase {
    const char* uri;
    int version;
    int answer;
    bool headers;
  };
  // The same version answers 2, and any other one, including -1 for a client that has none,
  // answers 1 with headers. A URI that is not installed answers 0 even though the version matches.
  const SCase cases[] = {
      {"test!a!x", 7, 2, false},
      {"test!a!x", 6, 1, true},
      {"test!a!x", -1, 1, true},
      {"test!none!x", 7, 0, false},
  };
  for (const SCase& c : cases) {
    // A marker text shows whether the call wrote to headers: it must survive the answers 0 and 2.
    WString headers(L"unchanged");
    EXPECT_EQ(replier.GetXMLHeadersIfNewer(c.uri, "", c.version, headers), c.answer) << c.uri << " " << c.version;
    if (c.headers) {
      EXPECT_NE(headers.find(L"<tvo:Headers"), WString::npos) << c.version;
    } else {
      EXPECT_EQ(headers, WString(L"unchanged")) << c.uri << " " << c.version;
    }
  }
}
