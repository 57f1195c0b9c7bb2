// The online side of a lookup against the stub service on the loopback
// interface, through the libcurl client.
#include "app/core/app_log.h"
#include "app/core/testing/map_resources.h"
#include "app/core/translator.h"
#include "app/testing/stub_lookup_service.h"
#include "platform/http/curl_http_client.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <string>

namespace talvero {
namespace {

using platform::CPlistValue;

// The tvo prefix is not declared here, so the text parses only inside a root that declares it. The
// URI comes back in the Meaning as m-URI, which shows in the results which glossary an entry came
// from.
std::string StubGlossary(const std::string& uri, int length) {
  return "<tvo:Glossary tvo:URI='" + uri + "'><tvo:Terms><tvo:Term><tvo:Meaning>m-" + uri +
         "</tvo:Meaning><tvo:DisplayText>garden</tvo:DisplayText><tvo:TermLength>" + std::to_string(length) +
         "</tvo:TermLength></tvo:Term></tvo:Terms></tvo:Glossary>";
}

// Real HTTP runs through curl to the stub, while defaults, resources and web view are kept in
// memory. setup.server stays unset, so each test hands in the offline reply itself through
// ReceiveTranslations.
class OnlineLookup : public ::testing::Test {
protected:
  void SetUp() override {
    // Swapped before the first ASSERT, since TearDown runs even when SetUp fails and needs a sink
    // to put back.
    m_previousLog = SetAppLogSink([](const std::string&) {});
    ASSERT_TRUE(service.Start());
    // The process id keeps test processes running side by side from sharing one registry.
    registry = std::make_unique<CGlossaryRegistry>(::testing::TempDir() + "/online_lookup_" +
                                                   std::to_string(getpid()));
    CPlistValue installed = CPlistValue::Dict();
    installed.Set("a!1!x", CPlistValue::Dict());
    ASSERT_TRUE(registry->Write(installed));
    // exclude-result-prefixes keeps the tvo namespace declaration off the div, so the results can
    // be compared as exact text.
    resources.texts = {
        {"TranslationReply.xsl",
         "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:tvo='urn:schemas-talvero-com:tvo' exclude-result-prefixes='tvo'>"
         "<xsl:template match='/tvo:Glossary'><div><xsl:value-of select='.//tvo:Meaning'/></div></xsl:template>"
         "</xsl:stylesheet>"},
        {"ResultTemplate.html", "<div id=\"results\"></div>"},
        {"ShowSpelling.html", "<a href=\"c?%@\">spell</a>"},
        {"NoResults.html", "<p>none</p>"},
    };
    setup.registry = registry.get();
    setup.defaults = &defaults;
    setup.resources = &resources;
    setup.view = &view;
    setup.http = &http;
    setup.loop = loop.get();
    setup.serviceAddress = service.Address();
    setup.client.interfaceLanguage = "en";
    setup.client.systemVersion = "6.1.0";
  }
  void TearDown() override { SetAppLogSink(m_previousLog); }

  void WaitForTheService(const CTranslator& translator) {
    // The turns are bounded, so a reply that never comes fails the test instead of hanging it.
    for (int i = 0; i < 100 && translator.Loading(); ++i) loop->RunOnce(100);
    ASSERT_FALSE(translator.Loading());
  }

  CStubLookupService service;
  std::unique_ptr<CGlossaryRegistry> registry;
  platform::CMemoryDefaults defaults;
  CMapResources resources;
  platform::CFakeWebView view;
  platform::CCurlHttpClient http;
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  STranslatorSetup setup;

private:
  LogSink m_previousLog;
};

TEST_F(OnlineLookup, TheServiceReplyIsMergedCutAndOffersCorrections) {
  service.SetReply(200, "<tvo:OnlineReply xmlns:tvo='urn:schemas-talvero-com:tvo'>" + StubGlossary("on5", 5) +
                            StubGlossary("on7", 7) + StubGlossary("on4", 4) + "</tvo:OnlineReply>");
  // Three places for four glossaries: by falling TermLength on7, off5 and on5 stay and on4 is cut.
  // At the equal length 5 the offline entry goes before the online one.
  defaults.Set(kMaxResultsKey, CPlistValue::Integer(3));
  auto translator = CTranslator::Make(setup);
  const std::string line = "house, garden!";
  translator->TranslateText(line, 8);
  WaitForTheService(*translator);
  // What the service was asked.
  const std::map<std::string, std::string> query = service.LastQuery();
  // lv is a CRC-32 started from 8, the click index, and run over the line's 14 bytes and its
  // closing zero, 15 in all. It is sent as a signed 32-bit number, so it can be negative.
  const uLong crc = crc32(8, reinterpret_cast<const Bytef*>(line.c_str()), static_cast<uInt>(line.size() + 1));
  EXPECT_EQ(query.at("lv"), std::to_string(static_cast<int32_t>(crc)));
  EXPECT_EQ(query.at("ci"), "8");
  // The stub splits the pairs without undoing percent escapes, so the space is still %20.
  EXPECT_EQ(query.at("line"), "house,%20garden!");
  EXPECT_EQ(query.at("egl"), "a!1!x");
  EXPECT_EQ(query.at("ftt"), "ui");
  // The offline reply comes last.
  translator->ReceiveTranslations("<tvo:OfflineReply xmlns:tvo='urn:schemas-talvero-com:tvo'>" +
                                  StubGlossary("off5", 5) + "</tvo:OfflineReply>");
  EXPECT_EQ(view.InnerHtml("results"), "<div>m-on7</div>\n<div>m-off5</div>\n<div>m-on5</div><a href=\"c?garden\">spell</a>");
}

TEST_F(OnlineLookup, AFailedQueryLeavesTheOfflineSideToDecide) {
  service.SetReply(500, "broken");
  auto translator = CTranslator::Make(setup);
  translator->TranslateText("garden", 0);
  WaitForTheService(*translator);
  // The failed query ends the loading but must not bring up the NoResults page, because the
  // offline reply may still find something.
  EXPECT_EQ(view.InnerHtml("results"), "");
  translator->ReceiveTranslations("<tvo:OfflineReply xmlns:tvo='urn:schemas-talvero-com:tvo'>" +
                                  StubGlossary("off5", 5) + "</tvo:OfflineReply>");
  EXPECT_EQ(view.InnerHtml("results"), "<div>m-off5</div><a href=\"c?garden\">spell</a>");
  // The failed query is not sent again, even after the offline reply.
  EXPECT_EQ(service.Requests(), 1);
}

}  // namespace
}  // namespace talvero
