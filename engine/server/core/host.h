#pragma once
// The host the engine runs inside, as the engine sees it (ITVSHost), and
// the desktop application's host: it hands out the application's
// installation controller, never stops a request, fetches no URL and has
// no document-translation provider.

#include <cstdint>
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

class BSimpleHost : public ITVSHost, public IProviderFactory {
public:
  // The answer of GetURLData: this host fetches nothing.
  static constexpr int kNoURLData = 8;

  int CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                           IBGlossaryInstallationController** out) override;
  int CheckRequestStatus(int messageNumber) override;
  double GetActivityFraction() const override;
  int GetURLData(const wchar_t* url, int a, int b, const wchar_t* text, const char* narrow,
                 std::list<std::string>& headers, unsigned char** data) override;
  void FreeData(unsigned char* data) override;
  IDocumentTranslationReference* GetDocumentReference() override;
  // The one process-wide language detection, made on first use.
  ITextLanguageDetection* GetLanguageDetection() override;
  ITextTranslationContext* GetTextTransContext() override;
  IDocumentTranslationProvider* GetTranslationProvider(const wchar_t* name) override;

  // The controller is borrowed for the host's whole life.
  int SetInstallationController(IBGlossaryInstallationController* controller);
  bool IsStarted() const { return m_started != 0; }
  void SetStarted(bool started) { m_started = started ? 1 : 0; }

private:
  IBGlossaryInstallationController* m_controller = nullptr;
  unsigned m_started = 0;
};
