#pragma once
// The common ending of the online-style replies: the reply document run
// through an XSL display template when there is one, sent with the content
// type of what came out; also the glossary block of such a reply and the
// glossary id encoded in a glossary file's name.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>

class BXMLResult;
class CServingTimes;
class IBCommonXSL;
class IBRequestContext;
class IBSTransContext;
struct SCommonDictionaryAttributes;

// The header block of a reply body: text/xml for a body of at least six
// bytes that begins with "<?xml", text/html otherwise.
const char* HeaderForBody(const TVO::BaseString<char>& body);

// Transforms the UTF-8 document with the template: true with the output, or
// false (logged as a transform failure) when the template fails or gives
// nothing. The transform's time is recorded when times are given.
bool TransformWithTemplate(IBCommonXSL* xsl, const TVO::BaseString<char>& document, CServingTimes* times,
                           TVO::BaseString<char>& output);

class CTemplateTransformReplier {
public:
  using WString = TVO::BaseString<wchar_t>;

  // All borrowed; times may be null.
  CTemplateTransformReplier(IBRequestContext* requestContext, IBSTransContext* context, CServingTimes* times)
      : m_times(times), m_requestContext(requestContext), m_context(context) {}

  // Sends one header block and one body: the transformed document, or the
  // document itself without a template (as plain text when the transform
  // failed).
  void TransformAndSend(const WString& xml, IBCommonXSL* xsl) const;
  // Appends the tvo:Glossary block of one glossary's result.
  void AddGlossaryXMLResult(WString& out, const SCommonDictionaryAttributes& attributes,
                            const BXMLResult& result) const;
  // The upper-case hexadecimal number after "dict" in the file name, or 0.
  static int32_t GetDBIDByFilePath(const WString& path);

private:
  CServingTimes* m_times;
  IBRequestContext* m_requestContext;
  IBSTransContext* m_context;
};
