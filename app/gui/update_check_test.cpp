#include "app/gui/update_check.h"

#include "app/core/testing/map_resources.h"
#include "platform/opener/testing/recording_launcher.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvero {
namespace {

// Answers every request at once with a fixed body, keeping the addresses.
class CCannedHttp final : public platform::IHttpClient {
public:
  // No value plays a failed request; the failure case in the table relies on this.
  std::optional<std::string> body;
  std::vector<std::string> asked;
  std::unique_ptr<platform::IHttpTransfer> Post(const platform::SHttpRequest& request, platform::CRunLoop&,
                                                platform::HttpCompletion completion) override {
    asked.push_back(request.url);
    // The completion runs before Post returns, so the tests can look at the alerts right after
    // Check() without turning the run loop.
    completion(body);
    return nullptr;
  }
};

TEST(UpdateCheck, ShowsTheAnswerAndOpensTheLinkOnlyThroughTheOpener) {
  struct SCase {
    const char* name;
    std::optional<std::string> body;
    // The button the scripted alert answers with: 0 takes the download, 1 declines it.
    int32_t button;
    std::string message;
    // One inner vector per started command, program first; empty means nothing may be started.
    std::vector<std::vector<std::string>> opened;
  };
  const SCase cases[] = {
      {"a newer version, download chosen",
       "<answer><Version>9.1</Version><UpdateLink>https://example.org/get</UpdateLink></answer>", 0, "update download",
       {{"xdg-open", "https://example.org/get"}}},
      {"a newer version, declined", "<answer><Version>9.1</Version><UpdateLink>https://example.org/get</UpdateLink></answer>",
       1, "update download", {}},
      {"a link the opener refuses", "<answer><Version>9</Version><UpdateLink>file:///bin/sh</UpdateLink></answer>", 0,
       "update download", {}},
      {"no link", "<answer><Version>1.0</Version></answer>", 0, "update unavailble", {}},
      {"not XML", "<html>", 0, "update unavailble", {}},
      {"the request failed", std::nullopt, 0, "update failed", {}},
  };
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
    CCannedHttp http;
    http.body = item.body;
    platform::ui::CScriptedAlerts alerts({item.button});
    platform::opener::CRecordingLauncher launcher;
    CAppStrings strings;
    CUpdateCheck check({&http, loop.get(), &alerts, &launcher, &strings, "https://updates.example.org/?v=%@", "1.2 b"});
    ASSERT_TRUE(check.Enabled());
    check.Check();
    // The version replaces %@ in percent-encoded form: "1.2 b" goes out as "1.2%20b".
    EXPECT_EQ(http.asked, std::vector<std::string>{"https://updates.example.org/?v=1.2%20b"});
    // ASSERT rather than EXPECT, since the next line reads element 0.
    ASSERT_EQ(alerts.Asked().size(), 1u);
    EXPECT_EQ(alerts.Asked()[0].message, item.message);
    EXPECT_EQ(launcher.started, item.opened);
  }
}

TEST(UpdateCheck, IsDisabledWithoutAnAddressAndNeverAsksPlainHttpElsewhere) {
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  CCannedHttp http;
  platform::ui::CScriptedAlerts alerts;
  platform::opener::CRecordingLauncher launcher;
  CAppStrings strings;
  CUpdateCheck none({&http, loop.get(), &alerts, &launcher, &strings, "", "1"});
  EXPECT_FALSE(none.Enabled());
  none.Check();
  CUpdateCheck plain({&http, loop.get(), &alerts, &launcher, &strings, "http://updates.example.org/?v=%@", "1"});
  plain.Check();
  EXPECT_TRUE(http.asked.empty());
  // One alert for both checks together: the disabled one adds none.
  ASSERT_EQ(alerts.Asked().size(), 1u);
  EXPECT_EQ(alerts.Asked()[0].message, "update failed");
}

}  // namespace
}  // namespace talvero
