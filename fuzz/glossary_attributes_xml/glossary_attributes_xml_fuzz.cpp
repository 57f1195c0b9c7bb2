// A glossary's attribute XML through the public server's rewrite, which
// points its file elements at the server: the bytes up to the first line
// feed are the glossary URI, the rest the XML (UTF-8). XML that parsed
// before the rewrite must parse after it, and an automatic glossary's XML
// must come back unchanged.
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/uri/uri.h"
#include "engine/server/core/trans_context.h"
#include "fuzz/xml_fragments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  FuzzXml::SilenceLibxml();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t feed = input.find('\n');
  const std::string uri = feed == std::string::npos ? std::string() : input.substr(0, feed);
  const std::string text = feed == std::string::npos ? input : input.substr(feed + 1);
  TVO::BaseString<wchar_t> xml;
  if (ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, xml) != 0) {
    return 0;
  }
  const TVO::BaseString<wchar_t> before = xml;
  const CPublicServerInternalFileCallback callback("http://127.0.0.1:8080/tvo");
  callback.ManipulateGlossaryAttributesXML(TVO::BaseString<char>(uri.c_str()), xml);
  if (URI(TVO::BaseString<char>(uri.c_str())).IsAutoGloss() && xml != before) {
    std::abort();
  }
  const UtfString beforeText(before);
  if (FuzzXml::FragmentParses(beforeText.c_str()) && !FuzzXml::FragmentParses(UtfString(xml).c_str())) {
    std::abort();
  }
  return 0;
}
