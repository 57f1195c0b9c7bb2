#include "engine/server/core/host.h"

#include "engine/linguistics/morphology/text_language_detection.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/doctrans/document_translation.h"
#include "engine/server/doctrans/text_translation_context.h"

#include <atomic>

namespace {

// The factory tests put in place of the host's own; null: the host's.
std::atomic<IProviderFactory*> s_providerFactorySeam{nullptr};

}  // namespace

namespace EngineSeams {
void SetProviderFactory(IProviderFactory* factory) {
  s_providerFactorySeam = factory;
}
}  // namespace EngineSeams

int BSimpleHost::CreateGlossaryInstallationController(const wchar_t* /*path*/, int /*flags*/,
                                                      IBGlossaryInstallationController** out) {
  if (out != nullptr) {
    *out = m_controller;
  }
  return 0;
}

int BSimpleHost::CheckRequestStatus(int /*messageNumber*/) {
  return 0;
}

double BSimpleHost::GetActivityFraction() const {
  return 0.0;
}

int BSimpleHost::GetURLData(const wchar_t* /*url*/, int /*a*/, int /*b*/, const wchar_t* /*text*/,
                            const char* /*narrow*/, std::list<std::string>& /*headers*/, unsigned char** /*data*/) {
  return kNoURLData;
}

void BSimpleHost::FreeData(unsigned char* /*data*/) {}

IDocumentTranslationReference* BSimpleHost::GetDocumentReference() {
  // Never destroyed: servers held in statics of their own still reach it
  // while the process ends.
  static CDocumentTranslationReference* const reference = new CDocumentTranslationReference();
  IProviderFactory* seam = s_providerFactorySeam.load();
  reference->SetProviderFactory(seam != nullptr ? seam : static_cast<IProviderFactory*>(this));
  return reference;
}

ITextLanguageDetection* BSimpleHost::GetLanguageDetection() {
  static CTextLanguageDetection detection;
  return &detection;
}

ITextTranslationContext* BSimpleHost::GetTextTransContext() {
  return new CTextTranslationContext();
}

IDocumentTranslationProvider* BSimpleHost::GetTranslationProvider(const wchar_t* /*name*/) {
  return nullptr;
}

int BSimpleHost::SetInstallationController(IBGlossaryInstallationController* controller) {
  m_controller = controller;
  return 0;
}
