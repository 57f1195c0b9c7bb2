#pragma once
// Glossary pages ("gp"): the alphabetical browse page of one glossary, or a
// words page that merges the terms under one letter from several
// glossaries, wrapped in a tvo:GlossaryPageReply for the display template.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>

class BContentServer;
class CDisplayTemplatesMap;
class CGlossaryClassifications;
class CGlossaryPageXML;
class CLookupFilesReference;
class CWRParametersMap;
class IBCommonXSL;
class IBRequestContext;
class IBSTransContext;

// The body sent when there is nothing to show.
inline constexpr char szDummyHtmlReply[] = "<div></div>";

class CGlossaryPageComposer {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // All borrowed; the server may be null (no templates, no classifications).
  CGlossaryPageComposer(IBSTransContext* context, BContentServer* server, IBRequestContext* requestContext,
                        const CWRParametersMap* parameters, CLookupFilesReference* glossaries,
                        const char* applicationURL, const char* serverName);

  int ProcessRequest();
  void WriteEmptyReply() const;
  // The reply document around the page's XML.
  void GetXML(const WString& pageXML, WString& out) const;
  // The words page over the glossary list; the empty reply is sent on failure.
  int GetWordsPage(CGlossaryPageXML& page);
  IBCommonXSL* FindTemplateObject() const;

private:
  void InitializeMembers();

  IBSTransContext* m_context;
  BContentServer* m_server;
  IBRequestContext* m_requestContext;
  const CWRParametersMap* m_parameters;
  CLookupFilesReference* m_glossaries;
  CDisplayTemplatesMap* m_templates = nullptr;
  const CGlossaryClassifications* m_classifications = nullptr;
  WString m_applicationURL;
  NString m_serverName;
  WString m_definitionURL;
  WString m_glossaryPageURL;
  WString m_initial;
  int32_t m_page = 0;
  int32_t m_pageSize = 100;
  int32_t m_glossaryID = 0;
  NString m_uri;
  NString m_uris;
  bool m_autoComplete = false;
};
