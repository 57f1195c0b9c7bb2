#pragma once
// The transaction context every engine operation runs under, and the
// callback that names the files extracted from a glossary. The context
// answers the host's questions (it is a host itself, forwarding to the real
// one), says who the client is, whether long work should stop, where
// extracted files go and how a glossary's attribute XML is rewritten for
// the client. The content server provides the contexts of requests and of
// its own work; CDefaultFileCallback and CSimpleTransContext serve tools
// and tests.

#include "engine/foundation/strings/base_string.h"
#include "engine/server/host/host_interface.h"

#include <atomic>
#include <cstdint>

class CThreadCSVariables;

class IBSInternalFileCallback {
public:
  // What an extracted file is: a file embedded in the glossary (addressed by
  // its position, sent to the temporary dispatch folder) or a file held in a
  // glossary property (addressed by the property id, the icon being 11,
  // sent to the permanent dispatch folder).
  enum ExtractedFileType : int32_t {
    kExtractedEmbeddedFile = 0,
    kExtractedPropertyFile = 1,
  };

  // A unique name, the path to write to (empty: nothing is written) and the
  // link to show for a file extracted from the glossary uri; false when
  // none can be given.
  virtual bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                                    const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int index,
                                    TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                                    TVO::BaseString<wchar_t>& link) const = 0;
  // Rewrites a glossary's attribute XML for the client (its file elements
  // pointed at where the client fetches them).
  virtual void ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                               TVO::BaseString<wchar_t>& xml) const = 0;

protected:
  ~IBSInternalFileCallback() = default;
};

class IBSTransContext : public ITVSHost, public IBSInternalFileCallback {
public:
  virtual int GetClientID() const = 0;
  virtual TVO::BaseString<wchar_t> GetRequestedURL() const = 0;
  virtual bool IsGlossaryAccessible(const TVO::BaseString<char>& uri, const TVO::BaseString<wchar_t>& path) = 0;
  // True asks long work (corrections, nearest words, index imports) to stop.
  virtual bool IsTimeToStop() const = 0;
  virtual void SendLogMessage(int code, int level, const TVO::BaseString<wchar_t>& text) = 0;
  // Null where the work has no thread variables.
  virtual CThreadCSVariables* GetThreadVariables() const = 0;

  virtual ~IBSTransContext() = default;
};

// Names an extracted file prefix + the URI's authentication part + "_" +
// the file name, in a configured folder and under a configured address base.
// The file name must be a plain name (no separators, no "..", no control
// characters or NUL) and the authentication part too, so that the target
// path stays inside the folder; otherwise the answer is false.
class CDefaultFileCallback : public IBSInternalFileCallback {
public:
  // folder and address base end with a separator or are empty; an empty
  // folder means that nothing is written (the link is still given).
  CDefaultFileCallback(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& addressBase)
      : m_folder(folder), m_addressBase(addressBase) {}
  virtual ~CDefaultFileCallback() = default;

  bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                            const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int index,
                            TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                            TVO::BaseString<wchar_t>& link) const override;
  // Leaves the XML as it is.
  void ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                       TVO::BaseString<wchar_t>& xml) const override;

  // The authentication part of a glossary URI: everything after its second
  // '!'; empty when it has none.
  static TVO::BaseString<char> AuthenticationPart(const TVO::BaseString<char>& uri);

private:
  TVO::BaseString<wchar_t> m_folder;
  TVO::BaseString<wchar_t> m_addressBase;
};

// The context of tools and tests: no host behind it (or the one given),
// client -2, every glossary accessible, extracted files named by the given
// callback (none without one), stopped on request.
class CSimpleTransContext : public IBSTransContext {
public:
  explicit CSimpleTransContext(IBSInternalFileCallback* callback = nullptr, ITVSHost* host = nullptr)
      : m_callback(callback), m_host(host) {}

  int CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                           IBGlossaryInstallationController** out) override;
  int CheckRequestStatus(int messageNumber) override;
  double GetActivityFraction() const override;
  int GetURLData(const wchar_t* url, int a, int b, const wchar_t* text, const char* narrow,
                 std::list<std::string>& headers, unsigned char** data) override;
  void FreeData(unsigned char* data) override;
  IDocumentTranslationReference* GetDocumentReference() override;
  ITextLanguageDetection* GetLanguageDetection() override;
  ITextTranslationContext* GetTextTransContext() override;

  int GetClientID() const override { return -2; }
  TVO::BaseString<wchar_t> GetRequestedURL() const override { return {}; }
  bool IsGlossaryAccessible(const TVO::BaseString<char>&, const TVO::BaseString<wchar_t>&) override { return true; }
  bool IsTimeToStop() const override { return m_stop.load(); }
  void SendLogMessage(int, int, const TVO::BaseString<wchar_t>&) override {}
  CThreadCSVariables* GetThreadVariables() const override { return nullptr; }

  bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                            const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int index,
                            TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                            TVO::BaseString<wchar_t>& link) const override;
  void ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                       TVO::BaseString<wchar_t>& xml) const override;

  void RequestStop() { m_stop = true; }

private:
  IBSInternalFileCallback* m_callback;
  ITVSHost* m_host;
  std::atomic<bool> m_stop{false};
};
