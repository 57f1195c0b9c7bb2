#pragma once
// Files kept inside an installed glossary, served for "GetFile" requests
// (an embedded file by its position, a property file such as the icon by
// its property number), and the installation controller that writes a
// glossary's particulars and a trail of progress dots into the progress
// page of a query-string installation.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/glossary_files.h"

#include <cstdint>

class BContentServer;
class CLookupFilesReference;
class CWRParametersMap;
class IBRequestContext;
class IBSTransContext;

// The caching lines of a property file's reply.
inline constexpr char kPropertyFileCachingLines[] =
    "Cache-Control: public\r\nExpires: Sun, 17 Jan 2038 19:14:07 GMT\r\n";

class CGetFileProcessor {
public:
  // All borrowed; the server may be null (no MIME types then).
  CGetFileProcessor(IBSTransContext* context, BContentServer* server, IBRequestContext* requestContext,
                    const CWRParametersMap* parameters, CLookupFilesReference* glossaries)
      : m_context(context), m_server(server), m_requestContext(requestContext), m_parameters(parameters),
        m_glossaries(glossaries) {}

  // Serves the file, or answers the failure without sending anything.
  int ProcessRequest();
  // The content type of an extension (UTF-8, with its dot) from the
  // server's MIME types; otherwise "application/" and the extension
  // without its first character. An extension that could break the header
  // line (anything but letters, digits, ".", "+" and "-", or more than 32
  // bytes) gives application/octet-stream.
  TVO::BaseString<char> GetContentType(const TVO::BaseString<char>& extension) const;

private:
  IBSTransContext* m_context;
  BContentServer* m_server;
  IBRequestContext* m_requestContext;
  const CWRParametersMap* m_parameters;
  CLookupFilesReference* m_glossaries;
};

class CWebRequestGlossaryInstallationController final : public IBGlossaryInstallationController {
public:
  // Borrowed.
  explicit CWebRequestGlossaryInstallationController(IBRequestContext* requestContext)
      : m_requestContext(requestContext) {}

  int InitProgressBar(int total) override;
  // Sends the particulars (escaped for the page); 0xC0BB0016 when the send
  // failed, which stops the installation.
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider, GlossaryVersionRelation relation,
                                       int installations, bool& reinstall) override;
  // One dot for every new whole percentage.
  int NotifyProgress(int progress) override;
  int TerminateInstallation(int) override { return 0; }

private:
  int32_t m_total = 0;
  IBRequestContext* m_requestContext;
  int32_t m_lastPercentage = 0;
};
