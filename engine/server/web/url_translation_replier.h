#pragma once
// Page translation requests ("transurl"): the page named by "Url" in the
// pair "sl" to "tl", checked against its "lv" value, translated by a
// document translation provider and sent as HTML.

#include "engine/foundation/strings/base_string.h"
#include "engine/server/web/request_parameters.h"

class BContentServer;
class IBRequestContext;

// "Not autorized!!"
inline constexpr char kNotAuthorizedPage[] = "<html><body>Not autorized!!</body></html>";

class CURLTranslationReplier {
public:
  // The given map is not used: the parameters are unpacked again from the
  // request's raw input, unescaping off. Borrowed; the server may be null.
  CURLTranslationReplier(BContentServer* server, const CWRParametersMap* parameters, IBRequestContext* requestContext);

  // The check's code, the language test's, or the translation's.
  int ProcessRequest();
  // 0 when "lv" matches the URL's check value (or the host's bypass).
  int VerifyRequestParameters() const;

private:
  int TranslateURL();

  CWRParametersMap m_parameters;
  BContentServer* m_server;
  IBRequestContext* m_requestContext;
  TVO::BaseString<wchar_t> m_url;
};

// The error page of a failed page translation, the code in lower-case
// hexadecimal.
TVO::BaseString<char> URLTranslationErrorPage(int result);
// Whether a page URL may be handed to a provider: empty, or http or https.
bool IsTranslatablePageURL(const TVO::BaseString<wchar_t>& url);
