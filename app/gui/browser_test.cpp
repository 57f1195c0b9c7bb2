#include "app/gui/browser.h"

#include "app/core/testing/map_resources.h"
#include "app/gui/app_startup.h"
#include "platform/opener/testing/recording_launcher.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvero {
namespace {

// The fake page needs an element with the id "results", because Lookup writes into it and Step
// reads it to decide whether the live page is worth recording.
const char kBrowserPage[] = "<html><body> <div id=\"fullText\"></div> <div id=\"results\"></div></body></html>";

// The browser keeps pointers to the members above it, so it is declared last: it is built after
// them and destroyed before them. The callbacks hold the rig's own address, so a rig must not be
// copied or moved.
struct SBrowserRig {
  platform::CFakeWebView view;
  platform::CMemoryDefaults defaults;
  platform::opener::CRecordingLauncher launcher;
  CMapResources resources;
  std::string field;
  int preferencesShown = 0;
  CBrowser browser;

  SBrowserRig()
      : browser(SBrowserSetup{&view, &defaults, &launcher, &resources,
                              [this](const std::string& text) { field = text; },
                              [this]() { ++preferencesShown; }}) {
    view.LoadHtml(kBrowserPage, "file:///res/");
  }
  // What a lookup does to the page: the page before is recorded (when it
  // showed results), then the results and the title are written.
  void Lookup(const std::string& word, bool recordBefore = true) {
    // The first lookup of a test passes false, as there is no earlier results page to record.
    if (recordBefore) browser.AddCurrentPageToHistory();
    view.SetInnerHtmlIfPresent("results", word.empty() ? "" : "<p>" + word + "</p>", nullptr);
    view.SetTitle(word);
  }
  std::string Shown() const { return view.InnerHtml("results"); }
};

// After three lookups A and B are recorded and C is live at index 2. Going back appends C and
// shows index 1; going back again shows index 0.
TEST(BrowserHistory, StepsBackAndForwardAndANewLookupDropsWhatFollows) {
  SBrowserRig rig;
  rig.Lookup("A", false);
  rig.Lookup("B");
  rig.Lookup("C");
  EXPECT_TRUE(rig.browser.CanGoBack());
  EXPECT_FALSE(rig.browser.CanGoForward());
  rig.browser.GoBack();  // C is recorded first
  ASSERT_EQ(rig.browser.History().size(), 3u);
  EXPECT_EQ(rig.Shown(), "<p>B</p>");
  EXPECT_EQ(rig.field, "B");
  rig.browser.GoBack();
  EXPECT_EQ(rig.Shown(), "<p>A</p>");
  EXPECT_FALSE(rig.browser.CanGoBack());
  rig.browser.GoForward();
  EXPECT_EQ(rig.Shown(), "<p>B</p>");
  // B is on show at index 1 of three records, so the lookup cuts C off and keeps A and B, with D
  // live at index 2.
  rig.Lookup("D");
  ASSERT_EQ(rig.browser.History().size(), 2u);
  EXPECT_NE(rig.browser.History()[0].body.find("<p>A</p>"), std::string::npos);
  EXPECT_NE(rig.browser.History()[1].body.find("<p>B</p>"), std::string::npos);
  EXPECT_EQ(rig.browser.HistoryIndex(), 2u);  // D live
  EXPECT_FALSE(rig.browser.CanGoForward());
  // D is live, so going back records it at index 2 before B is shown; without that record the step
  // forward would have nothing to return to.
  rig.browser.GoBack();
  EXPECT_EQ(rig.Shown(), "<p>B</p>");
  rig.browser.GoForward();
  EXPECT_EQ(rig.Shown(), "<p>D</p>");
}

// Covers the two optional parts of a step: saving the live page, which is skipped when "results"
// is empty, and setting the field, which is skipped when the record has no title.
TEST(BrowserHistory, AnEmptyLivePageIsNotRecordedAndAnUntitledRecordLeavesTheField) {
  SBrowserRig rig;
  rig.Lookup("", false);  // an untitled page
  rig.view.SetInnerHtmlIfPresent("results", "<p>untitled</p>", nullptr);
  // This call records the untitled page first and then empties "results", so the step back finds
  // one record and adds none.
  rig.Lookup("");  // the no-results page: nothing in "results"
  rig.field = "typed";
  rig.browser.GoBack();
  EXPECT_EQ(rig.browser.History().size(), 1u);
  EXPECT_EQ(rig.Shown(), "<p>untitled</p>");
  EXPECT_EQ(rig.field, "typed");
}

// The 101 recording lookups save page0 to page100. The last append exceeds the limit and drops
// page0, leaving page1 to page100, while page101 is live at index 100 and not recorded.
TEST(BrowserHistory, KeepsTheNewestHundredPages) {
  SBrowserRig rig;
  rig.Lookup("page0", false);
  for (int page = 1; page <= 101; ++page) rig.Lookup("page" + std::to_string(page));
  ASSERT_EQ(rig.browser.History().size(), kMostRecordedPages);
  EXPECT_EQ(rig.browser.HistoryIndex(), 100u);
  EXPECT_NE(rig.browser.History().front().body.find("<p>page1</p>"), std::string::npos);
  EXPECT_NE(rig.browser.History().back().body.find("<p>page100</p>"), std::string::npos);
}

TEST(BrowserTextSize, AppliesTheStoredMultiplierAndStoresItBack) {
  struct SCase {
    const char* name;
    std::optional<double> stored;
    double applied;
  };
  // An absent value and a stored zero must both leave the view at its starting size of 1.0.
  const SCase cases[] = {{"absent", std::nullopt, 1.0}, {"zero", 0.0, 1.0}, {"1.2", 1.2, 1.2}};
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    SBrowserRig rig;
    if (item.stored) rig.defaults.Set(kSizeMultiplierKey, platform::CPlistValue::Real(*item.stored));
    rig.browser.ApplyStoredTextSize();
    EXPECT_DOUBLE_EQ(rig.view.TextSize(), item.applied);
  }
  SBrowserRig rig;
  // One step up gives 1.2, and two steps down give 1.0 and then about 0.833.
  rig.browser.ChangeTextSize(1);
  EXPECT_GT(rig.view.TextSize(), 1.0);
  rig.browser.ChangeTextSize(0);
  rig.browser.ChangeTextSize(0);
  EXPECT_LT(rig.view.TextSize(), 1.0);
  rig.browser.ChangeTextSize(2);  // no such segment
  const double size = rig.view.TextSize();
  // From about 0.833 two presses take effect, ending near 0.579. A third would give about 0.482,
  // below the limit of 0.5, so the remaining eighteen change nothing.
  for (int i = 0; i < 20; ++i) rig.browser.ChangeTextSize(0);
  EXPECT_FALSE(rig.browser.CanMakeTextSmaller());
  EXPECT_GT(rig.view.TextSize(), 0.4);
  rig.browser.StoreTextSize();
  EXPECT_DOUBLE_EQ(rig.defaults.Get(kSizeMultiplierKey)->RealValue(), rig.view.TextSize());
  EXPECT_LT(rig.view.TextSize(), size);
}

// Following a link must not touch the view, so both the load count and the results are compared
// with what they were before.
TEST(BrowserLinks, LeaveThroughTheOpenerAndTheResultsStay) {
  SBrowserRig rig;
  rig.Lookup("garden", false);
  const int loads = rig.view.Loads();
  rig.browser.LinkFollowed("https://example.org/garden");
  rig.browser.LinkFollowed("file:///etc/passwd");  // refused by the opener, logged
  ASSERT_EQ(rig.launcher.started.size(), 1u);
  EXPECT_EQ(rig.launcher.started[0], (std::vector<std::string>{"xdg-open", "https://example.org/garden"}));
  EXPECT_EQ(rig.view.Loads(), loads);
  EXPECT_EQ(rig.Shown(), "<p>garden</p>");
}

TEST(BrowserLinks, TheLinkButtonOpensItsAddressOrThePreferencesOnce) {
  struct SCase {
    const char* name;
    std::string tooltip;
    bool preferencesOpened;
    bool acted;
    size_t opened;
    int preferences;
  };
  const SCase cases[] = {
      {"a web address", "https://example.org/help", false, true, 1, 0},
      {"no address, preferences never opened", "", false, true, 0, 1},
      {"no address, preferences opened before", "", true, false, 0, 0},
  };
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    SBrowserRig rig;
    // The browser only reads this flag and does not set it when it opens the panel, so the row for
    // an earlier opening has to store it by hand.
    if (item.preferencesOpened) rig.defaults.Set(kPreferencesOpenedKey, platform::CPlistValue::Boolean(true));
    EXPECT_EQ(rig.browser.LinkButtonPressed(item.tooltip), item.acted);
    EXPECT_EQ(rig.launcher.started.size(), item.opened);
    EXPECT_EQ(rig.preferencesShown, item.preferences);
  }
}

TEST(BrowserWelcomePage, LoadsOnceAndOnlyOverHttpsOrFromThisMachine) {
  struct SCase {
    const char* name;
    std::string address;
    bool shownBefore;
    std::vector<std::string> loaded;
  };
  // The sample addresses already carry a query, because the browser appends "&term=" without
  // checking for a "?".
  const SCase cases[] = {
      {"no address (the default)", "", false, {}},
      {"https", "https://example.org/w?a=1", false, {"https://example.org/w?a=1&term=macwelcome_fr"}},
      {"http to this machine", "http://127.0.0.1:8080/w?a=1", false, {"http://127.0.0.1:8080/w?a=1&term=macwelcome_fr"}},
      {"plain http elsewhere", "http://example.org/w?a=1", false, {}},
      {"shown before", "https://example.org/w?a=1", true, {}},
  };
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    SBrowserRig rig;
    if (item.shownBefore) rig.defaults.Set(kWelcomeShownKey, platform::CPlistValue::Boolean(true));
    EXPECT_EQ(rig.browser.LoadWelcomePage(item.address, "fr"), !item.loaded.empty());
    EXPECT_EQ(rig.view.LoadedAddresses(), item.loaded);
    // A refused or empty address must leave the flag unset, so that an acceptable address can
    // still be shown later.
    EXPECT_EQ(rig.defaults.GetBool(kWelcomeShownKey), item.shownBefore || !item.loaded.empty());
    // Once.
    rig.browser.LoadWelcomePage(item.address, "fr");
    // The second call adds no load in any row: after a load the flag stops it, and the other rows
    // are turned down for the same reason as before.
    EXPECT_EQ(rig.view.LoadedAddresses(), item.loaded);
  }
}

TEST(BrowserErrorPage, ShowsTheDescriptionAsTextInTheFirstSpan) {
  SBrowserRig rig;
  // The template has both things ErrorPage rewrites: a relative "file:" reference, which gains the
  // resources' folder, and a span whose old text must give way to the description. The span's
  // class must survive.
  rig.resources.texts["NoResults.html"] = "<div><img src=\"file:x.png\"><span class=\"error\">old</span></div>";
  const std::string page = rig.browser.ErrorPage("Cannot reach <script>alert(1)</script> & \"co\"");
  EXPECT_EQ(page,
            "<div><img src=\"file:///res/x.png\"><span class=\"error\">Cannot reach &lt;script&gt;alert(1)&lt;/script&gt; "
            "&amp; &quot;co&quot;</span></div>");
  rig.browser.LoadFailed("gone");
  EXPECT_NE(rig.view.LoadedHtml().find(">gone</span>"), std::string::npos);
}

// Requests held until the test answers them; a cancelled one is never
// answered.
class CHeldPageHttp final : public platform::IHttpClient {
public:
  // One request as the test sees it. It is shared with the transfer given to the browser, so the
  // cancelled mark can still be read after that transfer is destroyed.
  struct SHeld {
    std::string url, body;
    platform::HttpCompletion completion;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<SHeld>> held;
  std::unique_ptr<platform::IHttpTransfer> Post(const platform::SHttpRequest& request, platform::CRunLoop&,
                                                platform::HttpCompletion completion) override {
    auto kept = std::make_shared<SHeld>(SHeld{request.url, request.body, std::move(completion), false});
    held.push_back(kept);
    struct STransfer final : platform::IHttpTransfer {
      std::shared_ptr<SHeld> of;
      void Cancel() override { of->cancelled = true; }
      // Destroying the transfer counts as cancelling it, so the browser drops a request simply by
      // replacing the pointer it holds.
      ~STransfer() override { Cancel(); }
    };
    auto transfer = std::make_unique<STransfer>();
    transfer->of = kept;
    return transfer;
  }
  // Requests are numbered from 0 in the order they were posted; the number must belong to a
  // request already held.
  void Answer(size_t which, const std::optional<std::string>& body) {
    if (!held[which]->cancelled) held[which]->completion(body);
  }
};

TEST(BrowserServicePage, ShowsTheFetchedPageAtTheServicesAddressOrTheErrorPage) {
  struct SCase {
    const char* name;
    std::string address;
    std::optional<std::string> answer;
    bool asked;
    std::string loaded;  // a part of the page shown after the answer
    std::string base;
  };
  // An answered page takes the service's address as its base, while the error page takes the
  // resources' folder. In the refused row the rig's first page must still be there, with its own
  // base.
  const SCase cases[] = {
      {"https, answered", "https://service.example/l", "<p>full text</p>", true, "<p>full text</p>", "https://service.example/l"},
      {"this machine, answered", "http://127.0.0.1:9/l", "<p>here</p>", true, "<p>here</p>", "http://127.0.0.1:9/l"},
      {"a failed fetch", "https://service.example/l", std::nullopt, true,
       "<span>The page could not be loaded from https://service.example/l.</span>", "file:///res/"},
      {"plain http elsewhere", "http://service.example/l", "<p>never</p>", false, kBrowserPage, "file:///res/"},
  };
  // The loop is only passed along and never run, since Answer calls the completion directly.
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    SBrowserRig rig;
    rig.resources.texts["NoResults.html"] = "<span></span>";
    CHeldPageHttp http;
    platform::SHttpRequest request;
    request.url = item.address;
    request.body = "rt=inside&query=x";
    EXPECT_EQ(rig.browser.LoadServicePage(request, http, *loop), item.asked);
    // Stops the test here on a wrong count, because the lines below read the first held request.
    ASSERT_EQ(http.held.size(), item.asked ? 1u : 0u);
    if (item.asked) {
      EXPECT_EQ(http.held[0]->body, request.body);
      http.Answer(0, item.answer);
    }
    EXPECT_NE(rig.view.LoadedHtml().find(item.loaded), std::string::npos) << rig.view.LoadedHtml();
    EXPECT_EQ(rig.view.LoadedBase(), item.base);
  }
}

TEST(BrowserServicePage, ASecondRequestDropsTheFirstsAnswer) {
  SBrowserRig rig;
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  CHeldPageHttp http;
  platform::SHttpRequest request;
  request.url = "https://service.example/l";
  ASSERT_TRUE(rig.browser.LoadServicePage(request, http, *loop));
  // Storing the second transfer destroys the first, which marks request 0 as cancelled; its late
  // answer below must therefore load nothing.
  ASSERT_TRUE(rig.browser.LoadServicePage(request, http, *loop));
  const int loads = rig.view.Loads();
  http.Answer(0, "<p>late</p>");
  EXPECT_EQ(rig.view.Loads(), loads);
  http.Answer(1, "<p>second</p>");
  EXPECT_EQ(rig.view.LoadedHtml(), "<p>second</p>");
}

}  // namespace
}  // namespace talvero
