// Takes bytes apart as a glossary URI and as a query string, with and
// without unescaping.
#include "engine/foundation/uri/uri.h"
#include "engine/services/query/http_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  URI uri(text.c_str());
  BString ns, id, auth;
  uri.Get(ns, id, auth);
  TVO::BaseString<wchar_t> wide_auth;
  uri.GetAuthentication(wide_auth);
  TVO::BaseString<wchar_t> wide = uri;
  URI back(wide);
  uri.GetShortID();
  uri.IsAutoGloss();
  uri.IsHelpGloss();
  uri.IsCampaignHelpGloss();
  TVO::BaseString<char> automatic;
  URI::CreateAutoURI(data, static_cast<int>(size), automatic);
  URI::CreateAutoGlossURI(TVO::BaseString<char>(text.c_str()), TVO::BaseString<char>(auth), automatic);

  for (bool unescape : {false, true}) {
    HttpParser parser(unescape);
    parser.SetBuff(static_cast<unsigned int>(size) + 1);
    // Two loads, so that a text split across them is parsed as one.
    const size_t half = size / 2;
    parser.Load(data, static_cast<unsigned int>(half));
    parser.Load(data + half, static_cast<unsigned int>(size - half));
    const int count = parser.GetParamsNum();
    for (int i = 0; i <= count; ++i) {
      if (parser.GetNextParam() == nullptr) break;
    }
  }
  return 0;
}
