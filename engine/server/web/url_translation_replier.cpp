/*
 * Answers a request to translate a web page. The request's check value is compared with one
 * computed from its URL, an HTML header is sent, and the language pair is resolved; what remains
 * ends in an error page that carries a result code. The seed and the optional bypass are
 * process-wide and are read afresh for each check, so a change takes effect with the next request.
 */
#include "engine/server/web/url_translation_replier.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/server/core/request_context.h"
#include "engine/server/web/url_check_settings.h"
#include "engine/server/web/web_codes.h"
#include "engine/services/compression/compression_service.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace URLCheckDetail {

// Guards both values below. The getters return copies, so the lock is not held while a value is in
// use.
std::mutex g_mutex;
uint32_t g_seed = kDefaultURLCheckSeed;
std::optional<int32_t> g_bypass;

}  // namespace URLCheckDetail

void SetURLCheckSettings(uint32_t seed, std::optional<int32_t> bypass) {
  std::lock_guard<std::mutex> lock(URLCheckDetail::g_mutex);
  URLCheckDetail::g_seed = seed;
  URLCheckDetail::g_bypass = bypass;
}

uint32_t GetURLCheckSeed() {
  std::lock_guard<std::mutex> lock(URLCheckDetail::g_mutex);
  return URLCheckDetail::g_seed;
}

std::optional<int32_t> GetURLCheckBypass() {
  std::lock_guard<std::mutex> lock(URLCheckDetail::g_mutex);
  return URLCheckDetail::g_bypass;
}

int32_t ComputeURLCheckValue(std::string_view urlUtf8) {
  std::string bytes(urlUtf8);
  // The view need not end in a zero, so the bytes are copied before one is added. An 11-byte URL
  // is summed as 12 bytes.
  bytes.push_back('\0');
  return static_cast<int32_t>(GetZL()->crc32(GetURLCheckSeed(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned int>(bytes.size())));
}

TVO::BaseString<char> URLTranslationErrorPage(int result) {
  char page[96];
  // The text is at most 12 + 26 + 8 + 14 = 60 characters, which fits the buffer with its
  // terminating zero.
  std::snprintf(page, sizeof page, "<html><body>Error Translating URL - 0x%x</body></html>",
                static_cast<unsigned int>(result));
  return page;
}

bool IsTranslatablePageURL(const TVO::BaseString<wchar_t>& url) {
  if (url.empty()) return true;
  auto startsWith = [&url](const wchar_t* scheme) {
    const size_t length = std::wcslen(scheme);
    if (url.size() <= length) return false;
    for (size_t i = 0; i < length; ++i) {
      wchar_t c = url[i];
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return startsWith(L"http://") || startsWith(L"https://");
}

CURLTranslationReplier::CURLTranslationReplier(BContentServer* server, const CWRParametersMap*,
                                               IBRequestContext* requestContext)
    : m_server(server), m_requestContext(requestContext) {
  m_parameters.InitFromString(reinterpret_cast<const char*>(requestContext->GetRawInputBuffer()),
                              requestContext->GetRawInputLength(), false);
}

int CURLTranslationReplier::VerifyRequestParameters() const {
  TVO::BaseString<char> url;
  // Without a URL there is nothing to check, and the request goes on with an empty m_url.
  if (!m_parameters.GetParameter("Url", url) || url.empty()) return 0;
  const int32_t given = m_parameters.GetParameter("lv", 0);
  const std::optional<int32_t> bypass = GetURLCheckBypass();
  if (given == ComputeURLCheckValue(url) || (bypass.has_value() && given == *bypass)) return 0;
  const char* client = m_requestContext->GetClientAddress();
  return ReportLog(WebCodes::kRequestValidationFailed, WideFromUtf8(client != nullptr ? client : "").c_str(), L"");
}

int CURLTranslationReplier::TranslateURL() {
  // No document translation provider is part of this engine: every page
  // ends in the error page of "no provider". A URL of another scheme never
  // reaches a provider.
  const int result = IsTranslatablePageURL(m_url) ? WebCodes::kNoTranslationProvider : WebCodes::kInvalidClientRequest;
  SendBodyBytes(m_requestContext, URLTranslationErrorPage(result));
  return result;
}

int CURLTranslationReplier::ProcessRequest() {
  TVO_CRASH_GUARD(guard, L"UTR::PR()");
  const int checked = VerifyRequestParameters();
  // Sent before the check's result is acted on, so a refused request and one with equal languages
  // get the header too.
  SendHeaderText(m_requestContext, GetHttpHtmlHeader());
  if (checked != 0) {
    // The size less one leaves out the terminating zero of the literal.
    m_requestContext->SendReply(reinterpret_cast<const unsigned char*>(kNotAuthorizedPage),
                                static_cast<int>(sizeof kNotAuthorizedPage - 1));
    return checked;
  }
  TVO::BaseString<wchar_t> source;
  TVO::BaseString<wchar_t> target;
  m_parameters.GetParameter("sl", source);
  m_parameters.GetParameter("tl", target);
  // A missing language counts as -1. One missing language differs from a known one and the request
  // goes on, but two missing ones are equal and end it as kSameLanguages.
  const int sourceLanguage = source.empty() ? -1 : TargetLanguage::GetIndexByIsoName(source.c_str());
  const int targetLanguage = target.empty() ? -1 : TargetLanguage::GetIndexByIsoName(target.c_str());
  if (sourceLanguage == targetLanguage) return ReportLog(WebCodes::kSameLanguages);
  m_parameters.GetParameter("Url", m_url);
  return TranslateURL();
}
