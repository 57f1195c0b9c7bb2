#include "engine/server/doctrans/document_translation.h"

#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/doctrans/testing/test_providers.h"
#include "engine/server/doctrans/text_translation_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Requests translate from many threads at once: the bans of the shared
// providers change under them while they choose.
TEST(DocumentTranslationThreads, EightThreadsTranslateThroughFailingAndSucceedingProviders) {
  std::atomic<int64_t> now{0};
  CDocumentTranslationReference reference([&now] { return now.fetch_add(1000); });
  CTestProviderFactory factory;
  factory.Add(L"bad", STestProviderScript::Fail(-9));
  factory.Add(L"flaky", STestProviderScript::FailTimes(50, -8));
  factory.Add(L"good", STestProviderScript::Echo());
  reference.SetProviderFactory(&factory);
  // Bans of 20 milliseconds on the clock above, so that they end and
  // start again while the threads run.
  BDomCSConfig config;
  auto* list = config.NewDocumentTranslationServices()->NewWebTranslationProviderList();
  for (const wchar_t* name : {L"bad", L"flaky", L"good"}) {
    BDomWebTranslationProvider* provider = list->AddNew();
    provider->SetDocTransProviderName(name);
    provider->SetProviderBannedTime(20000.0 / 60000000.0);
    BDomProviderLanguagePair* pair = provider->NewProviderLanguagePairList()->AddNew();
    pair->SetLanguageName(L"English");
    pair->SetLanguagePair(L"French");
  }
  ASSERT_EQ(reference.InitProviders(config.GetRoot(false)), 0);
  ASSERT_EQ(reference.GetParameters().providers[0]->bannedTime, 20000);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        CTextTranslationContext context;
        context.SetLanguages(0, 1);
        const std::wstring text = L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i);
        context.SetInputText(text.c_str(), static_cast<int32_t>(text.size()), 0);
        const int32_t result = reference.Translate(kXMLTargetFreeText, &context, nullptr);
        if (result < 0) {
          ++failures;
        } else if (std::string(context.GetOutputXML()).find("[0&gt;1]thread ") == std::string::npos) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // "good" never fails and so is never banned: every translation reaches it
  // within three attempts, whatever the others' bans are doing.
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(factory.LiveObjects(), 0);
  EXPECT_GE(factory.ObjectsMade(), 8 * 60);
}
