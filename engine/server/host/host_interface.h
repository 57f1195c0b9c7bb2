#pragma once
// The host the engine runs inside, as the engine sees it: it hands out the
// installation controller, says whether a request should go on, fetches
// data from URLs and owns the document translation, the text language
// detection and the text-translation contexts. Interfaces only, so that
// every layer that runs under a transaction context (the glossary search
// included) can name them without linking the server.

#include <list>
#include <string>

class IBGlossaryInstallationController;
class IDocumentTranslationReference;
class IDocumentTranslationProvider;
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
  // Null until document translation is built.
  virtual IDocumentTranslationReference* GetDocumentReference() = 0;
  virtual ITextLanguageDetection* GetLanguageDetection() = 0;
  // A new context the caller owns; null until text translation is built.
  virtual ITextTranslationContext* GetTextTransContext() = 0;

protected:
  ~ITVSHost() = default;
};

class IProviderFactory {
public:
  virtual IDocumentTranslationProvider* GetTranslationProvider(const wchar_t* name) = 0;

protected:
  ~IProviderFactory() = default;
};
