/*
 * Checks the file callbacks, the default context and the reply message by comparing whole strings,
 * so a change in the form of a link or path shows up here. The callback tests run tables of cases,
 * each labelled by the text printed on failure. The context test uses a recording host to tell
 * forwarded calls from answers the context gives itself. The message test compares a newly made
 * message with one wrapped around an existing tree.
 */
#include "engine/server/core/trans_context.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/host.h"
#include "engine/server/core/init_params.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using WText = TVO::BaseString<wchar_t>;
using Utf8 = TVO::BaseString<char>;

// All four values differ, so a folder or prefix taken from the wrong pair fails a test. Each ends
// in '/', since the expected results put the file name directly after it.
TVSInitParams DispatchParams() {
  TVSInitParams params;
  params.temporaryDispatchFolder = L"/srv/tmp/";
  params.temporaryURLPrefix = L"http://h/tmp/";
  params.permanentDispatchFolder = L"/srv/perm/";
  params.permanentURLPrefix = L"http://h/perm/";
  return params;
}

TEST(DefaultInternalFileCallback, SendsEachKindToItsFolderAndRefusesUnsafeNames) {
  const struct {
    const char* what;
    // A std::string, because a plain C string would end at the NUL of "a\0b" and pass as the
    // harmless name "a".
    std::string name;
    const char* uri;
    int kind;
    // Where this is false, the row's path and url are not compared; the outs must still hold
    // "untouched".
    bool named;
    const char* path;
    const char* url;
  } cases[] = {
      {"embedded", "a.png", "ns!id!auth", 0, true, "/srv/tmp/pauth_a.png", "http://h/tmp/pauth_a.png"},
      {"property", "a.png", "ns!id!auth", 1, true, "/srv/perm/pauth_a.png", "http://h/perm/pauth_a.png"},
      {"other kind: named, never written", "a.png", "ns!id!auth", 2, true, "", "pauth_a.png"},
      {"no authentication part", "a.png", "ns!id", 0, false, "", ""},
      {"empty authentication part", "a.png", "ns!id!", 0, false, "", ""},
      {"separator in the name", "../../etc/passwd", "ns!id!auth", 0, false, "", ""},
      {"name is a parent folder", "..", "ns!id!auth", 0, false, "", ""},
      {"separator in the authentication part", "a.png", "ns!id!../../x", 1, false, "", ""},
      {"NUL in the name", std::string("a\0b", 3), "ns!id!auth", 0, false, "", ""},
      {"control byte in the authentication part", "a.png", "ns!id!a\x01", 0, false, "", ""},
      {"backslash in the name", "a\\b", "ns!id!auth", 0, false, "", ""},
  };
  const TVSInitParams params = DispatchParams();
  const CDefaultInternalFileCallback callback(params);
  for (const auto& c : cases) {
    WText name = L"untouched";
    WText path = L"untouched";
    WText url = L"untouched";
    // The expected name joins the prefix "p", the URI's third part "auth", an underscore and the
    // file name: "pauth_a.png". The index 3 appears nowhere in it.
    const bool named = callback.CreateUniqueFileName(WideFromBytes(c.name), L"p", c.uri,
                                                     static_cast<IBSInternalFileCallback::ExtractedFileType>(c.kind), 3,
                                                     name, path, url);
    EXPECT_EQ(named, c.named) << c.what;
    if (c.named) {
      EXPECT_EQ(Utf8FromWide(path), c.path) << c.what;
      EXPECT_EQ(Utf8FromWide(url), c.url) << c.what;
    } else {
      // A refusal leaves the outs as they were.
      EXPECT_EQ(Utf8FromWide(path), "untouched") << c.what;
      EXPECT_EQ(Utf8FromWide(url), "untouched") << c.what;
    }
  }
}

TEST(PublicServerInternalFileCallback, NamesFilesAsFileRequestsWithTheURIEscaped) {
  const CPublicServerInternalFileCallback callback("http://127.0.0.1:8080/tvo");
  // Name and path start out filled, so that finding them empty afterwards proves the callback
  // cleared them.
  WText name = L"n";
  WText path = L"p";
  WText url;
  // The URI itself contains "&type=0". With its '&' turned into "%26" that stays inside the uri
  // value, and the only real type is the 1 of the property kind.
  ASSERT_TRUE(callback.CreateUniqueFileName(L"ignored", L"", "ns!a&type=0 b#c", IBSInternalFileCallback::kExtractedPropertyFile,
                                            11, name, path, url));
  // '&', '=', ' ' and '#' of the URI cannot end its query value early.
  EXPECT_EQ(Utf8FromWide(url), "http://127.0.0.1:8080/tvo?rt=GetFile&uri=ns%21a%26type=0%20b%23c&type=1&index=11");
  EXPECT_TRUE(name.empty());
  EXPECT_TRUE(path.empty());
}

// The index in each expected link is the ID of the element's tag: 11 for the icon, 36 for the
// second icon, 65 for the manual. In the first row the author has the same text as the icon and
// keeps it, because elements are matched by name and not by content.
TEST(PublicServerInternalFileCallback, PointsTheGlossaryFileElementsAtTheServer) {
  const CPublicServerInternalFileCallback callback("http://h/tvo");
  const struct {
    const char* what;
    const char* uri;
    const wchar_t* xml;
    const wchar_t* rewritten;
  } cases[] = {
      {"icon", "ns!id!a",
       L"<tvo:Title>T</tvo:Title><tvo:GlossaryIcon>x.png</tvo:GlossaryIcon><tvo:Author>x.png</tvo:Author>",
       L"<tvo:Title>T</tvo:Title><tvo:GlossaryIcon>http://h/tvo?rt=GetFile&amp;uri=ns%21id%21a&amp;type=1&amp;"
       L"index=11</tvo:GlossaryIcon><tvo:Author>x.png</tvo:Author>"},
      {"names in any case, the later one moved by the earlier", "u",
       L"<TVO:GLOSSARYICON>a</TVO:GLOSSARYICON><x/><tvo:glossarymanual>long manual name</tvo:glossarymanual>",
       L"<TVO:GLOSSARYICON>http://h/tvo?rt=GetFile&amp;uri=u&amp;type=1&amp;index=11</TVO:GLOSSARYICON><x/>"
       L"<tvo:glossarymanual>http://h/tvo?rt=GetFile&amp;uri=u&amp;type=1&amp;index=65</tvo:glossarymanual>"},
      {"second icon", "u", L"<tvo:Icon2>b</tvo:Icon2>",
       L"<tvo:Icon2>http://h/tvo?rt=GetFile&amp;uri=u&amp;type=1&amp;index=36</tvo:Icon2>"},
      {"an empty element has no text to replace", "u", L"<tvo:GlossaryIcon/><a>b</a>", L"<tvo:GlossaryIcon/><a>b</a>"},
      {"the last mark has nothing after it", "u", L"<tvo:GlossaryIcon>x", L"<tvo:GlossaryIcon>x"},
      {"an automatic glossary has no files", "TVOAuto!x!y", L"<tvo:GlossaryIcon>x.png</tvo:GlossaryIcon>",
       L"<tvo:GlossaryIcon>x.png</tvo:GlossaryIcon>"},
  };
  for (const auto& c : cases) {
    // The rewriting works in place, so each row gets its own copy.
    WText xml = c.xml;
    callback.ManipulateGlossaryAttributesXML(c.uri, xml);
    EXPECT_EQ(Utf8FromWide(xml), Utf8FromWide(c.rewritten)) << c.what;
  }
}

// Records what the context forwarded.
class CRecordingHost : public BSimpleHost {
public:
  // Argument and result are both checked: 12 must arrive in asked and 7 must come back, so a
  // context that answered by itself would fail.
  int CheckRequestStatus(int messageNumber) override {
    asked = messageNumber;
    return 7;
  }
  int asked = 0;
};

TEST(DefaultTransContext, ForwardsToTheHostAndNamesFilesByTheParameters) {
  const TVSInitParams params = DispatchParams();
  CRecordingHost host;
  // The context borrows both arguments, so they are declared before it and destroyed after it.
  CDefaultTransContext context(params, &host);
  EXPECT_EQ(context.GetClientID(), -2);
  EXPECT_FALSE(context.IsTimeToStop());
  EXPECT_TRUE(context.GetRequestedURL().empty());
  EXPECT_TRUE(context.IsGlossaryAccessible("u", L"/p"));
  EXPECT_EQ(context.GetThreadVariables(), nullptr);
  EXPECT_EQ(context.CheckRequestStatus(12), 7);
  EXPECT_EQ(host.asked, 12);
  std::list<std::string> headers;
  EXPECT_EQ(context.GetURLData(L"u", 0, 0, L"", "", headers, nullptr), BSimpleHost::kNoURLData);

  WText name;
  WText path;
  WText url;
  ASSERT_TRUE(context.CreateUniqueFileName(L"f.txt", L"", "ns!id!k", IBSInternalFileCallback::kExtractedEmbeddedFile,
                                           0, name, path, url));
  EXPECT_EQ(Utf8FromWide(path), "/srv/tmp/k_f.txt");
  // This is an element the public server's callback would rewrite; unchanged text shows that the
  // default callback is the one in use.
  WText xml = L"<tvo:GlossaryIcon>x</tvo:GlossaryIcon>";
  context.ManipulateGlossaryAttributesXML("ns!id!k", xml);
  EXPECT_EQ(Utf8FromWide(xml), "<tvo:GlossaryIcon>x</tvo:GlossaryIcon>");
}

TEST(DomMessage, ANewReplyMessageStartsWithTheInterfaceVersionAndFlags) {
  BDomMessage made;
  Utf8 version;
  EXPECT_EQ(made.GetInterfaceVersion(version), 0);
  EXPECT_EQ(version, "1.0.3.0");
  // Each getter is handed false, so a true has to come from the message itself.
  EXPECT_TRUE(made.isChunkEnabled(false));
  EXPECT_TRUE(made.isUnAuthenticatedPercom(false));
  EXPECT_TRUE(made.isUseAutoGlossReplies(false));

  // A given tree is only wrapped: nothing is added to a request.
  IBServerReg* tree = GetSR()->new_node();
  tree->set_id(BDomMessageMain::kElementId);
  {
    // The wrapper does not own the tree by default, so the tree outlives this scope and is still
    // valid for the check and the Release below.
    BDomMessage wrapped(tree);
    EXPECT_FALSE(wrapped.isExistChunkEnabled());
  }
  // Counting children also covers the version and the other flags, which the check above does not
  // ask about.
  EXPECT_EQ(tree->num_children(), 0);
  tree->Release();
}

}  // namespace
