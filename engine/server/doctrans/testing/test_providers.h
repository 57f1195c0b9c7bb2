#pragma once
// Translation providers for tests, without any network: a factory that
// makes scripted providers by name and logs every call they get. Nothing
// that ships links this.

#include "engine/server/doctrans/translation_provider.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What a provider of one name does on each call.
struct STestProviderScript {
  enum Kind {
    kEcho,        // "[source>target]" followed by the text
    kFail,        // answers code
    kFailTimes,   // answers code for the first times calls, then echoes
    kOutput,      // answers output as it is (also text that is not UTF-8)
  };
  Kind kind = kEcho;
  int32_t code = 0;
  int times = 0;
  std::string output;
  // What GetResultAddition answers.
  std::string addition;
  // The code of a success (0 or more).
  int32_t success = 0;

  static STestProviderScript Echo() { return {}; }
  static STestProviderScript Fail(int32_t code) {
    STestProviderScript s;
    s.kind = kFail;
    s.code = code;
    return s;
  }
  static STestProviderScript FailTimes(int times, int32_t code) {
    STestProviderScript s = Fail(code);
    s.kind = kFailTimes;
    s.times = times;
    return s;
  }
  static STestProviderScript Output(std::string text) {
    STestProviderScript s;
    s.kind = kOutput;
    s.output = std::move(text);
    return s;
  }
};

struct STestProviderCall {
  std::wstring provider;
  std::string operation;  // "text" or "url"
  int32_t source = -1;
  int32_t target = -1;
  std::string text;
  int32_t result = 0;
};

class CTestProviderFactory : public IProviderFactory {
public:
  CTestProviderFactory() = default;
  virtual ~CTestProviderFactory();
  CTestProviderFactory(const CTestProviderFactory&) = delete;
  CTestProviderFactory& operator=(const CTestProviderFactory&) = delete;

  void Add(const std::wstring& name, STestProviderScript script);
  // Null for a name without a script.
  IDocumentTranslationProvider* GetTranslationProvider(const wchar_t* name) override;

  std::vector<STestProviderCall> Calls() const;
  void ClearCalls();
  // Objects made and not yet released: 0 once every translation is over.
  int LiveObjects() const { return m_live.load(); }
  // Objects made so far.
  int ObjectsMade() const { return m_made.load(); }

private:
  class CProvider;
  struct SEntry {
    STestProviderScript script;
    int calls = 0;
  };
  // The result of one call, with its output.
  int32_t Run(const std::wstring& name, const std::string& operation, int32_t source, int32_t target,
              const std::string& text, std::string& output, std::string& addition);

  mutable std::mutex m_lock;
  std::map<std::wstring, SEntry> m_scripts;
  std::vector<STestProviderCall> m_calls;
  std::atomic<int> m_live{0};
  std::atomic<int> m_made{0};
};
