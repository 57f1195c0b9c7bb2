/*
 * Compiles style sheets with libxslt and applies them to parsed documents. Compile first runs
 * Install, which sets the process-wide document loader and security defaults, then parses the text
 * with CXmlDocument and compiles a copy of the tree. Apply runs the compiled sheet in a fresh
 * context and hands the result tree to a new CXmlDocument. Both gather libxslt's messages in an
 * SErrors to fill the caller's error text.
 */
#include "platform/xml/xsl_transform.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>

namespace platform {
namespace {

// libxslt takes 0 from a security check as a refusal.
int Forbid(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char*) {
  return 0;
}

// Every file and network access refused, for every transform.
xsltSecurityPrefsPtr ClosedPrefs() {
  // Built on first use and shared by every later transform, so it is kept for the life of the
  // process.
  static xsltSecurityPrefsPtr prefs = [] {
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
      xsltSetSecurityPrefs(p, option, Forbid);
    }
    return p;
  }();
  return prefs;
}

// No document is loaded on a style sheet's behalf.
xmlDocPtr NoDocuments(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) {
  return nullptr;
}

struct SErrors {
  std::string text;
};

void CollectError(void* context, const char* format, ...) {
  auto* errors = static_cast<SErrors*>(context);
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The limit is tested before appending, and a piece is cut at 511 characters, so text of 2047
  // can still grow to 2558 but no further.
  if (errors != nullptr && errors->text.size() < 2048) errors->text += buffer;
}

void Install() {
  static const bool installed = [] {
    xsltSetLoaderFunc(NoDocuments);
    xsltSetDefaultSecurityPrefs(ClosedPrefs());
    return true;
  }();
  (void)installed;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<CXslTransform> CXslTransform::Compile(const std::string& text, std::string& error) {
  Install();
  std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(text, error);
  if (!doc) return nullptr;
  SErrors errors;
  xsltSetGenericErrorFunc(&errors, CollectError);
  // A compiled sheet owns its tree and frees it, and so does doc; the copy keeps the two from
  // freeing the same one.
  xmlDocPtr copy = xmlCopyDoc(doc->Get(), 1);
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(copy);
  // errors is local to this call, so libxslt must stop pointing at it before the function returns.
  xsltSetGenericErrorFunc(nullptr, nullptr);
  if (sheet == nullptr) {
    // On failure libxslt leaves the tree with the caller.
    xmlFreeDoc(copy);
    error = errors.text.empty() ? "not a style sheet" : Trimmed(errors.text);
    return nullptr;
  }
  return std::unique_ptr<CXslTransform>(new CXslTransform(sheet));
}

CXslTransform::~CXslTransform() {
  xsltFreeStylesheet(static_cast<xsltStylesheetPtr>(m_sheet));
}

std::unique_ptr<CXmlDocument> CXslTransform::Apply(const CXmlDocument& input, std::string& error) const {
  auto* sheet = static_cast<xsltStylesheetPtr>(m_sheet);
  xsltTransformContextPtr context = xsltNewTransformContext(sheet, input.Get());
  if (context == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  xsltSetCtxtSecurityPrefs(ClosedPrefs(), context);
  SErrors errors;
  xsltSetTransformErrorFunc(context, &errors, CollectError);
  xmlDocPtr result = xsltApplyStylesheetUser(sheet, input.Get(), nullptr, nullptr, nullptr, context);
  // Read before the context is freed. A result may exist even though the run hit an error or was
  // ended by xsl:message with terminate, so the pointer alone does not show success.
  const bool failed = context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED;
  xsltFreeTransformContext(context);
  if (result == nullptr || failed) {
    if (result != nullptr) xmlFreeDoc(result);
    error = errors.text.empty() ? "the transform failed" : Trimmed(errors.text);
    return nullptr;
  }
  return CXmlDocument::Adopt(result);
}

}  // namespace platform
