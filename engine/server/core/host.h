#pragma once
// The desktop application's host: it hands out the application's
// installation controller, never stops a request, fetches no URL and has
// no document-translation provider (its factory makes none), so that every
// free-text translation answers "no provider".

#include "engine/server/host/host_interface.h"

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
