// The results page's LoadResource against curl, in one run: a 100 KB page
// served by the loopback stub service, asked for (a) through the script
// bridge (the page's message decoded and checked, the GET made by the
// front end's HTTP client, the answer handed to the page's function;
// timed from the message to that call, the page itself in memory) and
// (b) by `curl -s -o /dev/null` of the same address, one process per
// request, the way a script of the desktop would fetch it. The two
// alternate, 30 requests each (2 in a smoke run); medians are printed.
// Aim: (a)'s median at most (b)'s.
//   script_bridge_bench
#include "app/gui/script_bridge.h"
#include "app/testing/stub_lookup_service.h"
#include "bench/common/dictd_peer.h"
#include "bench/common/smoke.h"
#include "platform/defaults/defaults.h"
#include "platform/http/curl_http_client.h"
#include "platform/runloop/run_loop.h"
#include "platform/webview/web_view.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

}  // namespace

int main() {
  const int requests = benchsmoke::SmokeOr(30, 2);
  talvero::CStubLookupService stub;
  if (!stub.Start()) {
    std::fprintf(stderr, "script_bridge_bench: the stub service cannot listen\n");
    return 1;
  }
  std::string page;
  while (page.size() < 100 * 1024) page += "<p>Line " + std::to_string(page.size()) + " of the resource.</p>\n";
  stub.SetPage("/page.html", "text/html; charset=utf-8", page);
  const std::string lookup = stub.Address();
  const std::string address = lookup.substr(0, lookup.rfind('/')) + "/page.html";

  // A bundle page for the bridge's check.
  std::string folderTemplate = std::string(g_get_tmp_dir()) + "/tvo-bridge-bench-XXXXXX";
  if (mkdtemp(folderTemplate.data()) == nullptr) return 1;
  const std::string folder = folderTemplate;
  mkdir((folder + "/resources").c_str(), 0700);
  std::ofstream(folder + "/resources/ResultTemplate.html") << "<html></html>";
  const std::string bundlePage = "file://" + folder + "/resources/ResultTemplate.html";

  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  platform::CFakeWebView view;
  platform::CMemoryDefaults defaults;
  platform::CCurlHttpClient http;
  talvero::SScriptBridgeSetup setup;
  setup.view = &view;
  setup.defaults = &defaults;
  setup.http = &http;
  setup.loop = loop.get();
  setup.resourceFolder = folder + "/resources";
  setup.resourceHosts = {"127.0.0.1"};
  setup.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  talvero::CScriptBridge bridge(std::move(setup));

  std::vector<double> bridged, peer;
  bool peerRan = true;
  for (int i = 0; i < requests; ++i) {
    const size_t calls = view.Calls().size();
    const Clock::time_point start = Clock::now();
    bridge.Receive(bundlePage, talvero::EncodeBridgeMessage(talvero::SBridgeMessage{i + 1, "LoadResource", {address}}));
    while (view.Calls().size() == calls) loop->RunOnce(1000);
    bridged.push_back(Milliseconds(Clock::now() - start));
    if (view.Calls().back().find("Line 0 of the resource") == std::string::npos) {
      std::fprintf(stderr, "script_bridge_bench: the page got no resource: %.80s\n", view.Calls().back().c_str());
      return 1;
    }

    const gchar* argv[] = {"curl", "-s", "-o", "/dev/null", address.c_str(), nullptr};
    gint status = -1;
    GError* error = nullptr;
    const Clock::time_point peerStart = Clock::now();
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, &error) ||
        status != 0) {
      if (error != nullptr) {
        std::fprintf(stderr, "script_bridge_bench: curl: %s\n", error->message);
        g_error_free(error);
      }
      peerRan = false;
      continue;
    }
    peer.push_back(Milliseconds(Clock::now() - peerStart));
  }
  std::printf("LoadResource of %zu bytes from the loopback stub, %d requests each\n", page.size(), requests);
  std::printf("  bridge (message to page function): median %.3f ms\n", benchpeer::Percentile(bridged, 0.5));
  if (peerRan && !peer.empty()) {
    const double bridgeMedian = benchpeer::Percentile(bridged, 0.5), curlMedian = benchpeer::Percentile(peer, 0.5);
    std::printf("  curl -s (one process a request):  median %.3f ms\n", curlMedian);
    std::printf("  ratio bridge / curl: %.2f (aim: at most 1)\n", bridgeMedian / curlMedian);
  } else {
    std::printf("  curl: not measured (curl could not run)\n");
  }
  std::remove((folder + "/resources/ResultTemplate.html").c_str());
  rmdir((folder + "/resources").c_str());
  rmdir(folder.c_str());
  return 0;
}
