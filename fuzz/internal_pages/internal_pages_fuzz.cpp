// Any query text through the internal information pages of a small engine
// home (two glossaries, one whose URI and title are markup). The first
// byte chooses the road and a form: bit 0 the XML road ("TVO!Internal!"),
// else the HTML road; bit 1 puts "top " before the rest, bit 2 "dump ",
// which only the dump reads. Whatever the query: a page that an HTML
// reader takes whole, result XML that parses, or false with nothing
// written.
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_context.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/host.h"
#include "engine/server/testing/small_glossaries.h"
#include "engine/server/web/internal_information.h"

#include "fuzz/xml_fragments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

BContentImpl& PagesFacade() {
  static BContentImpl facade;
  static BSimpleHost host;
  static const bool started = [] {
    namespace fs = std::filesystem;
    const std::string folder = fs::temp_directory_path().string() + "/tvo_internal_pages_fuzz/";
    fs::remove_all(folder);
    fs::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    STVDFixture hostile =
        ServerTesting::SmallGlossaryFixture("fz!<b>&\"x!a", '\x06', ServerTesting::SmallTerms({"hello", "milk"}));
    hostile.properties[1] = "<script>'&\"</script>";
    if (!ServerTesting::WriteSmallGlossary(folder + "g/fr.tvd", "fz!en-fr!a", '\x01',
                                           ServerTesting::SmallTerms({"hat", "house", "milk"})) ||
        !ServerTesting::WriteFixtureGlossary(folder + "g/hostile.tvd", hostile)) {
      return false;
    }
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "g/").c_str());
    config.SetInitialVersion("8.0.1");
    const bool ok = facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host) == 0;
    root->Release();
    return ok;
  }();
  if (!started) std::abort();
  return facade;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t form = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((form & 2) != 0) text = "top " + text;
  if ((form & 4) != 0) text = "dump " + text;
  // The pages take wide text: bytes that are not UTF-8 become U+FFFD.
  const TVO::BaseString<wchar_t> query = WideFromUtf8(text);
  BContentServer& server = PagesFacade().GetServer();
  BSimpleHost host;
  CSimpleTransContext context(nullptr, &host);
  CInternalInformationProvider pages(&context, &server,
                                     (form & 1) != 0 ? kInternalPagesXMLLinkPrefix : "http://127.0.0.1/tvo?rt=did&query=");
  TVO::BaseString<wchar_t> out;
  if ((form & 1) != 0) {
    const bool found = pages.RunQueryXML(query, out);
    if (!found && !out.empty()) std::abort();
    if (found && !FuzzXml::DocumentParses(UtfString(out))) std::abort();
  } else {
    const bool found = pages.RunQueryHTML(query, out);
    if (!found && !out.empty()) std::abort();
    if (found && !FuzzXml::ReadsAsHtml(UtfString(out))) std::abort();
  }
  if ((form & 4) != 0) {
    BXMLResult result(&context, kResultTranslation);
    const bool dumped = pages.GetAllGlossaryDefinitions(query, result);
    TVO::BaseString<wchar_t> xml;
    if (dumped && result.GetXML(xml) && !FuzzXml::DocumentParses(UtfString(xml))) std::abort();
  }
  return 0;
}
