// The free-text item of a translation request ("TVO!FullText!"): the
// sentence around the click goes to the server's document translation
// through a text-translation context of the host, and the service's XML
// becomes the item's glossary reply.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/core/content_server.h"
#include "engine/server/doctrans/doctrans_codes.h"
#include "engine/server/doctrans/document_translation.h"
#include "engine/server/doctrans/text_translation_context.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/serving_times.h"

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr int kTranslateFlag = 0x2;
// Why a free-text item got no translation, in the client error code's
// place of the XML.
constexpr int kReasonLanguagesOnly = 0;
constexpr int kReasonSameLanguages = 1;
constexpr int kReasonNoMoreTranslations = 3;

// The document translation describes the code and the reason in the
// context's output, which becomes the result text.
void AbortFreeTextTranslation(IDocumentTranslationReference& translation, int code, int reason,
                              ITextTranslationContext* context, BDomResultReply* result) {
  TVO_CRASH_GUARD(guard, L"::AbortFTT()");
  translation.CreateXMLForClient(kXMLTargetGlossaryReply, code, reason, NString(), context, NString());
  result->NewResultText()->SetText(context->GetOutputXML().c_str());
}

}  // namespace

bool BContentReplier::TranslateFreeText(BDomTransGlossInfo* item, BDomClickContext* clickContext) {
  using namespace DocTransCodes;
  TVO_CRASH_GUARD(guard, L"CR::TFT gid=%08X clkctx=%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(item)),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(clickContext)));
  TextTransContextHolder<ITVSHost> holder(this);
  ITextTranslationContext* context = holder.Context();
  if (clickContext == nullptr || context == nullptr) {
    ReportLog(kMissingClickContext);
    return false;
  }
  const int32_t source = item->GetSourceLang(-1);
  const int32_t target = item->GetTargetLang(-1);
  // The counts are the client's own: a client that sends lower ones is not
  // limited. The quota is a courtesy to honest clients, not a protection.
  const int32_t total = item->GetReplyCount(0);
  const int32_t monthly = item->GetReplyCountMonthly(0);
  const int flags = item->GetGlsReqFlags(0);
  const int32_t version = item->GetVersion(0);
  WString full, line;
  clickContext->GetFullCtx(full);
  const int32_t fullIndex = clickContext->GetFullCtxIndex(-1);
  clickContext->GetSourceText(line);
  guard.SetStage(1);

  CCompositeStringAdapter adapter;
  WString base;
  adapter.SetCompositeString(full, base);
  const int32_t click = fullIndex >= 0 ? adapter.GetBaseClickIndex(fullIndex) : fullIndex;
  guard.SetStage(2);
  context->SetLanguages(source, target);
  context->SetInputText(base.c_str(), static_cast<int32_t>(base.size()), click);
  context->SetLineContext(line.c_str());
  guard.SetStage(3);

  IDocumentTranslationReference* translation = m_server != nullptr ? m_server->GetDocTranslationReference() : nullptr;
  if (translation == nullptr) {
    ReportLog(kNotSupported);
    return false;
  }
  const WString headers = translation->AreTranslationServiceParamsUpdatedForClient(version)
                              ? WString()
                              : translation->GetServiceDescriptionXML();
  guard.SetStage(4);
  BDomGlossReply* reply = NewGlossReply(NString(TranslationCodes::kFullTextURI), headers);
  BDomResultReply* result = reply->NewResultReply();
  if (!translation->IsClientAllowedMoreTranslations(total, monthly)) {
    AbortFreeTextTranslation(*translation, ReportLog(kNoMoreTranslations), kReasonNoMoreTranslations, context, result);
    TransferGlossaryReplyListIfPossible();
    return false;
  }
  guard.SetStage(5);
  if ((flags & kTranslateFlag) == 0) {
    translation->CorrectLanguagesIfNecessary(context);
    AbortFreeTextTranslation(*translation, 0, kReasonLanguagesOnly, context, result);
    TransferGlossaryReplyListIfPossible();
    return false;
  }
  if (source == target) {
    AbortFreeTextTranslation(*translation, ReportLog(kSameLanguages), kReasonSameLanguages, context, result);
    TransferGlossaryReplyListIfPossible();
    return false;
  }
  SetRequestType(kRequestClientSentenceTranslation);
  guard.SetStage(6);
  const int32_t code = translation->Translate(kXMLTargetGlossaryReply, context, this);
  guard.SetStage(7);
  if (CClientHabitsCollection* habits = m_server->GetClientHabitsCollection()) {
    habits->RecordSentenceTranslationUsageCount(monthly, total);
  }
  result->NewResultText()->SetText(context->GetOutputXML().c_str());
  result->SetSelectFrom(adapter.GetCompositePosition(context->GetFromPos()));
  result->SetSelectTo(adapter.GetCompositePosition(context->GetToPos()));
  guard.SetStage(8);
  const bool accepted = TransferGlossaryReplyListIfPossible();
  return code >= 0 && accepted;
}
