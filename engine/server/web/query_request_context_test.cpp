/*
 * Drives the context as a host and the engine do together: Init with a query and a body, then read
 * the current text and advance until SetNextParameter answers false. Two tables cover accepted and
 * refused input. The later tests check that the origin and the reply results come from the host's
 * side, and that links made by the file callback lead back to their URI through the context and
 * the parameter map.
 */
#include "engine/server/web/query_request_context.h"

#include "engine/server/core/trans_context.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/web_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace query_context_test {

using Texts = std::vector<std::string>;

// Reads before advancing, because Init already leaves the cursor on the first text. The length
// check keeps an empty request from adding an empty entry. A second walk over parameters would
// find nothing, as the cursor stays at the end.
Texts Walk(CQueryRequestContext& context) {
  Texts texts;
  do {
    if (context.GetInputLength() > 0) texts.emplace_back(context.GetInputText(), context.GetInputLength());
  } while (context.SetNextParameter());
  return texts;
}

TEST(QueryRequestContext, PresentsDecodedParametersQueryFirst) {
  struct SCase {
    const char* what;
    std::string query;
    std::string body;
    Texts presented;
    std::string raw;
  };
  // Pieces are split before they are decoded, so in "v=a%26b%3Dc" the "%26" becomes an "&" inside
  // the value and starts no new parameter. raw is the text before any decoding.
  const SCase cases[] = {
      {"query only", "rt=gp&uri=a%21b", "", {"rt=gp", "uri=a!b"}, "rt=gp&uri=a%21b"},
      {"plus and %20", "q=one+two%20three", "", {"q=one two three"}, "q=one+two%20three"},
      {"escaped ampersand and equals stay in the value", "v=a%26b%3Dc", "", {"v=a&b=c"}, "v=a%26b%3Dc"},
      {"query then form body", "rt=gp", "uri=x&cpage=2", {"rt=gp", "uri=x", "cpage=2"}, "uri=x&cpage=2"},
      {"empty pieces skipped", "&&a=1&&", "", {"a=1"}, "&&a=1&&"},
      {"a piece without \"=\"", "flag&a=1", "", {"flag", "a=1"}, "flag&a=1"},
      {"UTF-8 escapes", "w=caf%C3%A9", "", {"w=caf\xc3\xa9"}, "w=caf%C3%A9"},
      {"an XML message body", "rt=gp", "<DOM_ServerMessage/>", {"<DOM_ServerMessage/>"}, "<DOM_ServerMessage/>"},
      {"a binary message body", "", "Bxyz=1", {"Bxyz=1"}, "Bxyz=1"},
      {"nothing", "", "", {}, ""},
  };
  for (const SCase& c : cases) {
    CQueryRequestContext context({"http://h/tvo", "h", "192.0.2.1"}, nullptr);
    ASSERT_TRUE(context.Init(c.query, c.body)) << c.what << ": " << context.ErrorText();
    const auto* bytes = reinterpret_cast<const char*>(context.GetRawInputBuffer());
    // An empty request gives a null buffer, compared here as an empty text.
    const std::string raw = bytes != nullptr ? std::string(bytes, static_cast<size_t>(context.GetRawInputLength())) : "";
    EXPECT_EQ(raw, c.raw) << c.what;
    EXPECT_EQ(Walk(context), c.presented) << c.what;
  }
}

TEST(QueryRequestContext, RefusesInputTheEngineMustNotSee) {
  struct SCase {
    const char* what;
    std::string query;
    std::string body;
    const char* reason;
  };
  // Each reason is a fragment of the error text, enough to tell which check refused the input. In
  // the last case the query alone takes all 1048576 bytes, so the 3 body bytes exceed the 0 left.
  const SCase cases[] = {
      {"a cut escape", "a=b%4", "", "without two hexadecimal digits"},
      {"a bad escape", "a=%zz", "", "without two hexadecimal digits"},
      {"a lone %", "a=%", "", "without two hexadecimal digits"},
      {"an escaped NUL", "a=x%00y", "", "escaped NUL"},
      {"a name holding \"=\"", "a%3Db=c", "", "name with"},
      {"not UTF-8", "a=%E9t%E9", "", "not UTF-8"},
      {"not UTF-8 in the body", "a=1", "b=\xff", "form body"},
      {"more than 1 MiB", std::string(CQueryRequestContext::kMaxRequestBytes, 'a'), "b=1", "1 MiB"},
  };
  for (const SCase& c : cases) {
    CQueryRequestContext context({}, nullptr);
    EXPECT_FALSE(context.Init(c.query, c.body)) << c.what;
    EXPECT_NE(context.ErrorText().find(c.reason), std::string::npos) << c.what << ": " << context.ErrorText();
  }
}

TEST(QueryRequestContext, OriginAndRepliesComeFromTheHost) {
  WebTesting::CRecordingSink sink;
  CQueryRequestContext context({"http://127.0.0.1:1/app", "ours", "192.0.2.9"}, &sink);
  // The request carries a "Host" of its own; it is one more parameter and leaves the server name
  // at "ours".
  ASSERT_TRUE(context.Init("Host=evil.example&a=1", ""));
  EXPECT_STREQ(context.GetApplicationURL(), "http://127.0.0.1:1/app");
  EXPECT_STREQ(context.GetServerName(), "ours");
  EXPECT_STREQ(context.GetClientAddress(), "192.0.2.9");
  EXPECT_TRUE(context.SendHttpHeaders("H\r\n\r\n", 5));
  EXPECT_TRUE(context.SendReply(reinterpret_cast<const unsigned char*>("body"), 4));
  EXPECT_TRUE(context.SetAutomaticBufferFlush(true));
  EXPECT_EQ(sink.Header(), "H\r\n\r\n");
  EXPECT_EQ(sink.Body(), "body");
  EXPECT_TRUE(sink.automaticFlush);
  // With the sink failing, SendReply must hand its false back to the caller.
  sink.failSends = true;
  EXPECT_FALSE(context.SendReply(reinterpret_cast<const unsigned char*>("x"), 1));
}

// The file URLs the replies hand out decode back to the glossary's URI.
TEST(QueryRequestContext, FileURLsDecodeBackToTheirURI) {
  CPublicServerInternalFileCallback files("http://127.0.0.1:8080/tvo");
  // Left unescaped in the link, the "&" of the second URI would split the parameter and its "+"
  // would come back as a space.
  for (const char* uri : {"sample!eng-fra!web", "a&b=c d+e%f#g", "caf\xc3\xa9!x", "!!bare"}) {
    TVO::BaseString<wchar_t> unique;
    TVO::BaseString<wchar_t> target;
    TVO::BaseString<wchar_t> link;
    ASSERT_TRUE(files.CreateUniqueFileName({}, {}, uri, IBSInternalFileCallback::kExtractedPropertyFile, 11, unique,
                                           target, link));
    const std::string url = Utf8FromWide(std::wstring_view(link.data(), link.size()));
    const size_t question = url.find('?');
    ASSERT_NE(question, std::string::npos) << uri;
    CQueryRequestContext context({}, nullptr);
    // The text starts after the "?", which would otherwise become part of the first parameter's
    // name.
    ASSERT_TRUE(context.Init(url.substr(question + 1), "")) << uri << ": " << context.ErrorText();
    CWRParametersMap map;
    // The context has already decoded each text and AddParameterText merely splits it, so the "%"
    // in the second URI is not decoded twice.
    do {
      map.AddParameterText(context.GetInputText(), static_cast<size_t>(context.GetInputLength()));
    } while (context.SetNextParameter());
    TVO::BaseString<char> decoded;
    EXPECT_TRUE(map.GetParameter("uri", decoded)) << uri;
    EXPECT_EQ(decoded, uri);
    // The 11 given to CreateUniqueFileName must come back as the link's "index" parameter.
    EXPECT_EQ(map.GetParameter("index", 0), 11) << uri;
  }
}

}  // namespace query_context_test
