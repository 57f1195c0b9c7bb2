#pragma once
// The transaction contexts of the engine's own work and the callbacks that
// name a glossary's files for the client: CDefaultTransContext runs the work
// no request drives (start-up, maintenance, the facade's forwarding calls);
// CDefaultInternalFileCallback sends extracted files to the configured
// dispatch folders; CPublicServerInternalFileCallback names them as
// "GetFile" requests to the server that answered the request. Also the
// reply message's accessor BDomMessage and the per-thread variables.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/search_context.h"
#include "engine/registry/accessors/dom_message.h"

#include <memory>

class CNetworkFileReadersVector;
struct TVSInitParams;

// Kind 0 goes to the temporary dispatch folder and URL prefix, kind 1 to the
// permanent ones; any other kind is named but never written. Names are
// checked as CDefaultFileCallback checks them: both the file name and the
// URI's authentication part come from outside, and the path stays in the
// folder. Attribute XML is left as it is.
class CDefaultInternalFileCallback : public IBSInternalFileCallback {
public:
  // The parameters are borrowed.
  explicit CDefaultInternalFileCallback(const TVSInitParams& params) : m_params(params) {}
  virtual ~CDefaultInternalFileCallback() = default;

  bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                            const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int index,
                            TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                            TVO::BaseString<wchar_t>& link) const override;
  void ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                       TVO::BaseString<wchar_t>& xml) const override;

private:
  const TVSInitParams& m_params;
};

// Files are fetched back through the server that answered the request:
// "<application URL>?rt=GetFile&uri=<URI>&type=<kind>&index=<index>", the
// URI URL-escaped. Nothing is written here. The attribute XML of a glossary
// that is not automatic gets the URLs of its icon, second icon and manual
// in place of their texts.
class CPublicServerInternalFileCallback : public IBSInternalFileCallback {
public:
  // The application URL is borrowed.
  explicit CPublicServerInternalFileCallback(const char* applicationURL) : m_applicationURL(applicationURL) {}
  virtual ~CPublicServerInternalFileCallback() = default;

  bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                            const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int index,
                            TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                            TVO::BaseString<wchar_t>& link) const override;
  void ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                       TVO::BaseString<wchar_t>& xml) const override;

private:
  const char* m_applicationURL;
};

namespace TransContextDetail {

// The default context's file callback, made before the context that points
// at it.
struct SDefaultFiles {
  explicit SDefaultFiles(const TVSInitParams& params) : files(params) {}
  CDefaultInternalFileCallback files;
};

}  // namespace TransContextDetail

// The context of work no request drives: the simple context over the host
// (client -2, no requested URL, every glossary accessible, log messages
// dropped, no thread variables), never stopped, its files as
// CDefaultInternalFileCallback over the server's parameters.
class CDefaultTransContext : private TransContextDetail::SDefaultFiles, public CSimpleTransContext {
public:
  // Both are borrowed and outlive the context.
  CDefaultTransContext(const TVSInitParams& params, ITVSHost* host)
      : SDefaultFiles(params), CSimpleTransContext(&files, host) {}

private:
  using CSimpleTransContext::RequestStop;
};

// The message accessor every reply message begins with: over a null tree it
// makes and owns a new message with interface version "1.0.3.0" and chunks,
// unauthenticated use and automatic-glossary replies enabled; over a tree
// it only wraps it.
class BDomMessage : public BDomMessageMain {
public:
  // "1.0.3.0"
  static constexpr char kInterfaceVersion[] = "1.0.3.0";

  explicit BDomMessage(IBServerReg* tree = nullptr, bool owns = false);
};

// A request thread's private variables: its set of network file readers,
// made on first need by the map of installed glossaries.
class CThreadCSVariables {
public:
  CThreadCSVariables();
  ~CThreadCSVariables();
  CThreadCSVariables(const CThreadCSVariables&) = delete;
  CThreadCSVariables& operator=(const CThreadCSVariables&) = delete;

  CNetworkFileReadersVector* GetNetworkFileReadersVector() const { return m_readers.get(); }
  // Takes ownership; the set held before is deleted.
  void SetNetworkFileReadersVector(CNetworkFileReadersVector* readers);

private:
  std::unique_ptr<CNetworkFileReadersVector> m_readers;
};
