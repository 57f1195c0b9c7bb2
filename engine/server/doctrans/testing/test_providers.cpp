/*
 * Hands out scripted translation providers by name and records what each call asked and got. The
 * provider objects hold little themselves: both translate methods pass through Answer to the
 * factory's Run, which uses the script, the call count and the log under one lock. That state
 * belongs to the name, so a new object of the same name continues the count where the last one
 * stopped. The factory must outlive its objects, which keep a reference to it.
 */
#include "engine/server/doctrans/testing/test_providers.h"

#include <cstring>

class CTestProviderFactory::CProvider final : public IDocumentTranslationProvider {
public:
  CProvider(CTestProviderFactory& factory, std::wstring name, std::string addition)
      : m_factory(factory), m_name(std::move(name)), m_addition(std::move(addition)) {}
  void SetProviderInfo(tagBDocumentTranslationProvider* info) override { m_info = info; }
  int32_t TranslateText(int32_t source, int32_t target, const char* text, char** output, ITVSHost*) override {
    return Answer("text", source, target, text, output);
  }
  int32_t TranslateDocumentURL(int32_t source, int32_t target, const char* url, char** output, IBRequestContext*,
                               ITVSHost*) override {
    return Answer("url", source, target, url, output);
  }
  void FreeResult(char* output) override { delete[] output; }
  tagBDocumentTranslationProvider* GetProviderInfo() override { return m_info; }
  void ReleaseProvider() override {
    // Counted down before the delete, because m_factory goes with the object.
    --m_factory.m_live;
    delete this;
  }
  const char* GetResultAddition() override { return m_addition.c_str(); }

private:
  int32_t Answer(const char* operation, int32_t source, int32_t target, const char* text, char** output) {
    std::string out;
    // Filled by Run but not used here: GetResultAddition answers the copy taken at creation, so
    // its pointer stays valid for the object's life.
    std::string addition;
    const int32_t result = m_factory.Run(m_name, operation, source, target, text != nullptr ? text : "", out, addition);
    // A failure leaves the caller a null output; only a success allocates, with new[] to match the
    // delete[] in FreeResult.
    if (output != nullptr) {
      *output = nullptr;
      if (result >= 0) {
        *output = new char[out.size() + 1];
        std::memcpy(*output, out.c_str(), out.size() + 1);
      }
    }
    return result;
  }

  CTestProviderFactory& m_factory;
  std::wstring m_name;
  tagBDocumentTranslationProvider* m_info = nullptr;
  std::string m_addition;
};

CTestProviderFactory::~CTestProviderFactory() = default;

// Adding a name again replaces its script and restarts its call count.
void CTestProviderFactory::Add(const std::wstring& name, STestProviderScript script) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_scripts[name] = SEntry{std::move(script), 0};
}

IDocumentTranslationProvider* CTestProviderFactory::GetTranslationProvider(const wchar_t* name) {
  const std::wstring key = name != nullptr ? name : L"";
  std::string addition;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_scripts.find(key);
    if (it == m_scripts.end()) return nullptr;
    addition = it->second.script.addition;
  }
  ++m_live;
  ++m_made;
  return new CProvider(*this, key, addition);
}

int32_t CTestProviderFactory::Run(const std::wstring& name, const std::string& operation, int32_t source,
                                  int32_t target, const std::string& text, std::string& output,
                                  std::string& addition) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Objects are made only for names with a script and no entry is ever removed, so this finds one
  // rather than inserting a default.
  SEntry& entry = m_scripts[name];
  const STestProviderScript& script = entry.script;
  // The count before this call: with times 2, calls 0 and 1 fail and call 2 echoes.
  const int call = entry.calls++;
  addition = script.addition;
  int32_t result = script.success;
  switch (script.kind) {
    case STestProviderScript::kEcho:
      output = "[" + std::to_string(source) + ">" + std::to_string(target) + "]" + text;
      break;
    case STestProviderScript::kFail:
      result = script.code;
      break;
    case STestProviderScript::kFailTimes:
      if (call < script.times) {
        result = script.code;
      } else {
        output = "[" + std::to_string(source) + ">" + std::to_string(target) + "]" + text;
      }
      break;
    case STestProviderScript::kOutput:
      output = script.output;
      break;
  }
  // Still under the lock, so the log has the order in which the calls were counted.
  m_calls.push_back(STestProviderCall{name, operation, source, target, text, result});
  return result;
}

std::vector<STestProviderCall> CTestProviderFactory::Calls() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_calls;
}

// The call counts stay, so a kFailTimes script does not start failing again.
void CTestProviderFactory::ClearCalls() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_calls.clear();
}
