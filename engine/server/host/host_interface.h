#pragma once
// The host the engine runs inside, as the engine sees it: it hands out the
// installation controller, says whether a request should go on, fetches
// data from URLs and owns the document translation, the text language
// detection and the text-translation contexts. Interfaces only, so that
// every layer that runs under a transaction context (the glossary search
// included) can name them without linking the server.

#include "engine/server/doctrans/translation_provider.h"

#include <list>
#include <string>

class IBGlossaryInstallationController;
class IDocumentTranslationReference;
class ITextLanguageDetection;
class ITextTranslationContext;

class ITVSHost {
public:
  virtual int CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                                   IBGlossaryInstallationController** out) = 0;
  // 0 lets the request with that message number go on.
  virtual int CheckRequestStatus(int messageNumber) = 0;
  virtual double GetActivityFraction() const = 0;
  virtual int GetURLData(const wchar_t* url, int a, int b, const wchar_t* text, const char* narrow,
                         std::list<std::string>& headers, unsigned char** data) = 0;
  virtual void FreeData(unsigned char* data) = 0;
  // The one document translation service, or null when the host has none.
  virtual IDocumentTranslationReference* GetDocumentReference() = 0;
  virtual ITextLanguageDetection* GetLanguageDetection() = 0;
  // A new context the caller releases, or null.
  virtual ITextTranslationContext* GetTextTransContext() = 0;

protected:
  ~ITVSHost() = default;
};
