#pragma once
// The contract between the engine's document translation and the objects
// that translate for it. A provider factory creates provider objects by
// name; each object talks to one web translation service. The desktop
// host's factory creates none, so every translation there ends without a
// provider; the engine's own code works the same for factories that do.
//
// What the engine relies on, slot by slot:
//   0 SetProviderInfo      called once, right after creation, with the
//                          provider's configured record; the record outlives
//                          the object.
//   1 TranslateText        negative: failure. Otherwise *output is a
//                          zero-terminated translation owned by the provider
//                          until FreeResult. The engine checks that it is
//                          UTF-8 and fails the attempt when it is not.
//   2 TranslateDocumentURL as slot 1; the output is the translated page.
//   3 FreeResult           releases an output of slot 1 or 2.
//   4 GetProviderInfo      the record given in slot 0.
//   5 ReleaseProvider      ends the object's use; the engine does not touch
//                          it afterwards.
//   6 GetResultAddition    zero-terminated text appended to the client XML
//                          of a translation; the engine inserts it only when
//                          it is a well-formed XML fragment.
//
// What a provider must refuse (the engine cannot check it for them):
//   - a page URL whose host is loopback, link-local or private (127/8, ::1,
//     169.254/16, fe80::/10, 10/8, 172.16/12, 192.168/16, fc00::/7, names
//     that resolve there), and any redirect to such a host. The engine has
//     already refused every scheme but http and https.
//   - sending the configured user and key anywhere but its own service, and
//     writing them to a log or into an output.
// Providers may be called from several request threads at once, each call
// on an object of its own.

#include "engine/foundation/strings/base_string.h"

#include <atomic>
#include <cstdint>
#include <vector>

class IBRequestContext;
class ITVSHost;

// One language pair a provider serves.
struct tagLanguagePairs {
  int32_t source = -1;
  int32_t target = -1;
  TVO::BaseString<char> pairId;
  // The pair serves web-page translation only.
  bool url = false;
};

// A route through a middle language: source to middle, then middle to
// target.
struct tagLanguagePairsCompound {
  int32_t source = -1;
  int32_t target = -1;
  int32_t middle = -1;
};

// One configured provider. The engine reads the name, the pairs, the ban
// and the first-translation-only flag; the rest is for the provider. The
// user and the key are credentials: nothing of the engine logs, prints or
// replies them.
struct tagBDocumentTranslationProvider {
  TVO::BaseString<char> webServerAddress;
  bool webServerSecured = false;
  TVO::BaseString<char> webServerObject;
  TVO::BaseString<char> webServerURLObject;
  TVO::BaseString<char> webServerUser;
  TVO::BaseString<char> webServerKey;
  TVO::BaseString<wchar_t> providerName;
  TVO::BaseString<char> resultAddition;
  int32_t requestTimeoutSecs = -1;
  int32_t webServicePort = -1;
  int32_t maxPhraseLength = 40;
  int32_t maxWords = 4;
  int32_t translationQuality = 2;
  std::vector<tagLanguagePairs> languagePairs;
  // How long a failure bans the provider, in microseconds (64 bits: a ban
  // may last longer than the 35.8 minutes a 32-bit count holds). 0: never
  // banned.
  int64_t bannedTime = 300000000;
  bool firstTranslationOnly = false;

  // Bans run on the caller's clock (microseconds). Requests translate from
  // several threads, so the ban's start is one atomic value.
  void Disable(int64_t now);
  // Whether the ban (if any) is over; an ended ban is cleared.
  bool IsAvailable(int64_t now);
  bool IsBanned() const { return m_banStart.load() != kNotBanned; }
  // Microseconds left of the ban, 0 when none.
  int64_t BanRemaining(int64_t now) const;

private:
  static constexpr int64_t kNotBanned = INT64_MIN;
  std::atomic<int64_t> m_banStart{kNotBanned};
};

class IDocumentTranslationProvider {
public:
  virtual void SetProviderInfo(tagBDocumentTranslationProvider* info) = 0;
  virtual int32_t TranslateText(int32_t source, int32_t target, const char* text, char** output,
                                ITVSHost* host) = 0;
  virtual int32_t TranslateDocumentURL(int32_t source, int32_t target, const char* url, char** output,
                                       IBRequestContext* request, ITVSHost* host) = 0;
  virtual void FreeResult(char* output) = 0;
  virtual tagBDocumentTranslationProvider* GetProviderInfo() = 0;
  virtual void ReleaseProvider() = 0;
  virtual const char* GetResultAddition() = 0;

protected:
  ~IDocumentTranslationProvider() = default;
};

class IProviderFactory {
public:
  // A new provider object, or null when the factory has none of that name.
  virtual IDocumentTranslationProvider* GetTranslationProvider(const wchar_t* name) = 0;

protected:
  ~IProviderFactory() = default;
};
