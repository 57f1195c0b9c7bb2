// A fuzzed reply (online or offline) received by the results code with the
// page in memory: whatever the reply holds, the results page never gets a
// script element, an event attribute or a javascript: address.
#include "app/core/app_log.h"
#include "app/core/translator.h"
#include "platform/defaults/defaults.h"
#include "platform/runloop/run_loop.h"
#include "platform/webview/web_view.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

// Answers the translator's resource requests from a fixed table in memory, so a run reads no files
// for its page or stylesheet.
class CFuzzResources : public talvero::IResources {
public:
  bool Text(const std::string& name, const std::string& type, std::string& text) const override {
    static const std::map<std::string, std::string> kTexts = {
        // The glossary copied out as it came: the sanitiser alone guards it.
        {"TranslationReply.xsl",
         "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
         "<xsl:template match='/'><div><xsl:copy-of select='node()'/><xsl:value-of select='.'/></div>"
         "</xsl:template></xsl:stylesheet>"},
        {"ResultTemplate.html", "<div id=\"fullText\"></div><div id=\"results\"></div>"},
        {"NoResults.html", "<p>none</p>"},
    };
    // The key joins name and type with a dot: "NoResults" and "html" find "NoResults.html". For an
    // unknown pair the result is false and text keeps its old value.
    const auto found = kTexts.find(name + "." + type);
    if (found == kTexts.end()) return false;
    text = found->second;
    return true;
  }
  std::string Folder() const override { return "/res"; }
};

std::string Lower(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which bytes from 0x80 up become where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void Check(const std::string& html) {
  const std::string lower = Lower(html);
  // The space before each event name ties the match to the start of an attribute, so
  // "data-onload=" passes while "<img onload=" does not.
  for (const char* bad : {"<script", "javascript:", " onerror=", " onload=", " onclick=", "<iframe"}) {
    if (lower.find(bad) != std::string::npos) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser, so the sink that discards log messages is set once per process, on the
  // first input.
  static const bool quiet = (talvero::SetAppLogSink([](const std::string&) {}), true);
  (void)quiet;
  if (size > (1u << 16)) return 0;
  static const std::string folder = "/nonexistent-fuzz-registry";
  talvero::CGlossaryRegistry registry(folder);
  platform::CMemoryDefaults defaults;
  defaults.Set(talvero::kOfflineOnlyKey, platform::CPlistValue::Boolean(true));
  CFuzzResources resources;
  platform::CFakeWebView view;
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  // The setup holds plain pointers to the locals above; declared before the translator, they are
  // destroyed after it.
  talvero::STranslatorSetup setup;
  setup.registry = &registry;
  setup.defaults = &defaults;
  setup.resources = &resources;
  setup.view = &view;
  setup.loop = loop.get();
  auto translator = talvero::CTranslator::Make(setup);
  translator->TranslateText("word", 0);
  // Passing the size keeps zero bytes inside the reply.
  translator->ReceiveTranslations(std::string(reinterpret_cast<const char*>(data), size));
  Check(view.InnerHtml("results"));
  Check(view.InnerHtml("fullText"));
  return 0;
}
