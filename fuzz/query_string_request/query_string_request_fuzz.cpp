// HTTP requests through the front door into the engine, administration
// off: the first byte chooses the method and whether the request carries
// the Host of another site, the rest up to the first line break is the
// request target and what follows is the body. Every request gets a reply
// of a known status; an administrative type is refused with 403; the
// engine never runs an administrative request.
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/http/front_door.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/small_glossaries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

BContentImpl& DoorFacade() {
  static BContentImpl facade;
  static BSimpleHost host;
  static const bool started = [] {
    namespace fs = std::filesystem;
    const std::string folder = fs::temp_directory_path().string() + "/tvo_query_string_request_fuzz/";
    fs::remove_all(folder);
    fs::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    if (!ServerTesting::WriteSmallGlossary(folder + "g/fr.tvd", "fz!en-fr!a", '\x01',
                                           ServerTesting::SmallTerms({"hat", "house", "milk"}))) {
      return false;
    }
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "g/").c_str());
    config.SetInitialVersion("8.0.1");
    config.NewParallelService()->SetMaxRequestMonitors(4);
    const bool ok = facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host) == 0;
    root->Release();
    return ok;
  }();
  if (!started) std::abort();
  return facade;
}

int AdministrativeRuns() {
  CServingTimes* times = DoorFacade().GetServer().GetServingTimes();
  int runs = 0;
  for (const int type : {kRequestBuildContentMap, kRequestLoadContentMap, kRequestDisplayInternalData,
                         kRequestInstallGlossary, kRequestMonitorRequests}) {
    runs += static_cast<int>(times->GetRequest(type).count);
  }
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static CHttpFrontDoor door(&DoorFacade(), SFrontDoorSettings{});
  door.SetReady(true);
  static const char* const kMethods[] = {"GET", "POST", "PUT", "HEAD"};
  platform::SHttpRequestView request;
  request.method = kMethods[data[0] & 3];
  request.peer = "127.0.0.1";
  request.headers.emplace_back("Host", (data[0] & 4) != 0 ? "elsewhere.example" : "127.0.0.1:8080");
  if ((data[0] & 8) != 0) request.headers.emplace_back("Authorization", "Bearer guess");
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t line = rest.find('\n');
  request.target = rest.substr(0, line);
  if (line != std::string::npos) request.body = rest.substr(line + 1);
  const int before = AdministrativeRuns();
  const platform::SHttpReply reply = door.Handle(request);
  if (reply.stream) std::abort();  // only the administrator gets a stream
  switch (reply.status) {
    case 200: case 400: case 403: case 405: case 413: case 421: case 500: case 503: break;
    default: std::abort();
  }
  if (AdministrativeRuns() != before) std::abort();
  return 0;
}
