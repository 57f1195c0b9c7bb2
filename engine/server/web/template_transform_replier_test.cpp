/*
 * Checks how a finished XML document is sent: through a display template or as it stands, and
 * under which header. A scripted template records the text it was handed and answers with a preset
 * flag and output, while a fake request context collects the headers and blocks that go out. The
 * remaining tests call two helpers directly, one reading a glossary id from a file name and one
 * writing the XML block that describes a glossary.
 */
#include "engine/server/web/template_transform_replier.h"

#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/search/result_model.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/fake_request_context.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/web/web_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace transform_test {

// A display template that answers as told.
class CScriptedTemplate : public IBCommonXSL {
public:
  CScriptedTemplate(bool succeeds, std::string output) : m_succeeds(succeeds), m_output(std::move(output)) {}
  // The output is filled even when the answer is false, so a test can show that the half-made text
  // of a failed transform is dropped.
  bool Transform(const TVO::BaseString<char>& input, TVO::BaseString<char>& output) override {
    seen = input;
    output = m_output;
    return m_succeeds;
  }
  void Release() override { ++releases; }
  std::string seen;
  int releases = 0;

private:
  bool m_succeeds;
  std::string m_output;
};

// The document goes in as wide text and must come out as UTF-8: U+00E9 becomes the two bytes C3
// A9.
constexpr wchar_t kDocument[] = L"<?xml version='1.0'?>\n<tvo:R>caf\u00e9</tvo:R>\n";
constexpr char kDocumentUtf8[] = "<?xml version='1.0'?>\n<tvo:R>caf\xc3\xa9</tvo:R>\n";

TEST(TemplateTransformReplier, ChoosesTheBodyAndItsHeader) {
  struct SCase {
    const char* what;
    bool hasTemplate;
    bool succeeds;
    std::string output;
    std::string header;
    std::string body;
    bool failureLogged;
  };
  // XML is recognised by more than the five bytes "<?xml": that text alone counts as HTML, while
  // "<?xml?><a/>" counts as XML. An empty output is treated like a failed transform, even though
  // the template reported success.
  const SCase cases[] = {
      {"no template", false, false, "", s_szHttpXMLHeader, kDocumentUtf8, false},
      {"HTML output", true, true, "<html>x</html>", s_szHttpHtmlHeader, "<html>x</html>", false},
      {"XML output", true, true, "<?xml?><a/>", s_szHttpXMLHeader, "<?xml?><a/>", false},
      {"exactly five bytes of <?xml", true, true, "<?xml", s_szHttpHtmlHeader, "<?xml", false},
      {"empty output", true, true, "", s_szPlainHeader, kDocumentUtf8, true},
      {"a failing template", true, false, "<html>half</html>", s_szPlainHeader, kDocumentUtf8, true},
  };
  for (const SCase& c : cases) {
    CLogLines log;
    FakeRequestContext context;
    CServingTimes times;
    CScriptedTemplate xsl(c.succeeds, c.output);
    CTemplateTransformReplier replier(&context, nullptr, &times);
    replier.TransformAndSend(kDocument, c.hasTemplate ? &xsl : nullptr);
    // Fatal, because the next check indexes the first header.
    ASSERT_EQ(context.headers.size(), 1u) << c.what;
    EXPECT_EQ(context.headers[0], c.header) << c.what;
    ASSERT_EQ(context.blocks.size(), 1u) << c.what;
    EXPECT_EQ(context.blocks[0], c.body) << c.what;
    const auto codes = log.Codes({WebCodes::kTransformFailure});
    EXPECT_EQ(codes.size(), c.failureLogged ? 1u : 0u) << c.what;
    if (c.hasTemplate) {
      EXPECT_EQ(xsl.seen, kDocumentUtf8) << c.what;
    }
    // Every transform is timed, failed or not.
    EXPECT_EQ(times.GetStream(IServingTimes::kStreamXslTransform).count, c.hasTemplate ? 1 : 0) << c.what;
  }
}

TEST(TemplateTransformReplier, GlossaryIdsComeFromTheFileName) {
  struct SCase {
    const wchar_t* path;
    int32_t id;
  };
  // The id is the run of upper-case hexadecimal digits after "dict". In "dict1a2b" the run stops
  // at the lower-case "a", leaving 1. Without an extension or a folder in front the id is 0.
  const SCase cases[] = {
      {L"/g/dict1A2B.tvd", 0x1A2B}, {L"/g/dict1a2b.tvd", 1},       {L"/g/dictab.tvd", 0},
      {L"/g/dict1A2B", 0},          {L"dict1A2B.tvd", 0},          {L"C:\\g\\dictFF.tvd", 255},
      {L"/g/dic", 0},               {L"/g/other1A.tvd", 0},
  };
  for (const SCase& c : cases) EXPECT_EQ(CTemplateTransformReplier::GetDBIDByFilePath(c.path), c.id) << c.path;
  // 1 * 4096 + 10 * 256 + 2 * 16 + 11 = 6699.
  EXPECT_EQ(CTemplateTransformReplier::GetDBIDByFilePath(L"/g/dict1A2B.tvd"), 6699);
}

TEST(TemplateTransformReplier, TheGlossaryBlockEscapesWhatTheGlossarySays) {
  CPublicServerInternalFileCallback files("http://h/tvo");
  CSimpleTransContext context(&files);
  FakeRequestContext requestContext;
  CTemplateTransformReplier replier(&requestContext, &context, nullptr);
  SCommonDictionaryAttributes attributes;
  attributes.GlossaryURI = "a!b'c!<d>";
  attributes.Title = "Fish & Chips";
  attributes.CopyrightMessage = "(c) <us>";
  attributes.FilePath = L"/g/dict10.tvd";
  BXMLResult result(&context, static_cast<XMLResultType>(0));
  TVO::BaseString<wchar_t> out;
  replier.AddGlossaryXMLResult(out, attributes, result);
  const std::wstring text(out.data(), out.size());
  // The attribute stands in single quotes, so an apostrophe in the URI has to become &apos;. The
  // id 16 is the hexadecimal 10 of dict10.tvd.
  EXPECT_EQ(text.find(L"  <tvo:Glossary tvo:URI='a!b&apos;c!&lt;d&gt;' tvo:id='16'>\n"), 0u) << text;
  EXPECT_NE(text.find(L"<tvo:Title>Fish &amp; Chips</tvo:Title>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<tvo:Icon>http://h/tvo?rt=GetFile&amp;uri="), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"<tvo:Copyright>(c) &lt;us&gt;</tvo:Copyright>\n  </tvo:GlossaryHeaders>\n"),
            std::wstring::npos);
  EXPECT_EQ(text.substr(text.size() - 18), L"  </tvo:Glossary>\n");

  // An ordinary URI comes out as it stands.
  attributes.GlossaryURI = "sample!eng-fra!web";
  out.clear();
  replier.AddGlossaryXMLResult(out, attributes, result);
  // Offset 16 is the two-space indent plus the 14 characters of "<tvo:Glossary ".
  EXPECT_EQ(std::wstring(out.data(), out.size()).find(L"tvo:URI='sample!eng-fra!web' tvo:id='16'"), 16u);
}

}  // namespace transform_test
