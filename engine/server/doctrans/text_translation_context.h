#pragma once
// The record of one free-text or page translation: the languages, the text
// with its click point, the line around it, the selected positions and the
// output the translation writes. The host makes one per request; the
// holder below releases it.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>

class ITextTranslationContext {
public:
  virtual void SetLanguages(int32_t source, int32_t target) = 0;
  // Both forms of the input always agree: setting one sets the other.
  // Whether the text converted without loss.
  virtual bool SetInputText(const char* utf8, int32_t length, int32_t clickPoint) = 0;
  virtual bool SetInputText(const wchar_t* text, int32_t length, int32_t clickPoint) = 0;
  virtual void SetSelectedPositions(int32_t from, int32_t to) = 0;
  virtual void SetOutputXML(const char* text, int32_t length) = 0;
  virtual void SetLineContext(const wchar_t* line) = 0;
  virtual int32_t GetSourceLanguage() const = 0;
  virtual int32_t GetTargetLanguage() const = 0;
  virtual const TVO::BaseString<char>& GetInputText() const = 0;
  virtual const TVO::BaseString<wchar_t>& GetInputTextW() const = 0;
  virtual const TVO::BaseString<wchar_t>& GetLineContextW() const = 0;
  virtual int32_t GetInputTextClickPoint() const = 0;
  virtual const TVO::BaseString<char>& GetOutputXML() const = 0;
  virtual int32_t GetFromPos() const = 0;
  virtual int32_t GetToPos() const = 0;
  virtual void Release() = 0;

protected:
  virtual ~ITextTranslationContext() = default;
};

class CTextTranslationContext final : public ITextTranslationContext {
public:
  void SetLanguages(int32_t source, int32_t target) override {
    m_source = source;
    m_target = target;
  }
  bool SetInputText(const char* utf8, int32_t length, int32_t clickPoint) override;
  bool SetInputText(const wchar_t* text, int32_t length, int32_t clickPoint) override;
  void SetSelectedPositions(int32_t from, int32_t to) override {
    m_from = from;
    m_to = to;
  }
  void SetOutputXML(const char* text, int32_t length) override;
  void SetLineContext(const wchar_t* line) override { m_line = line != nullptr ? line : L""; }
  int32_t GetSourceLanguage() const override { return m_source; }
  int32_t GetTargetLanguage() const override { return m_target; }
  const TVO::BaseString<char>& GetInputText() const override { return m_input; }
  const TVO::BaseString<wchar_t>& GetInputTextW() const override { return m_inputW; }
  const TVO::BaseString<wchar_t>& GetLineContextW() const override { return m_line; }
  int32_t GetInputTextClickPoint() const override { return m_click; }
  const TVO::BaseString<char>& GetOutputXML() const override { return m_output; }
  int32_t GetFromPos() const override { return m_from; }
  int32_t GetToPos() const override { return m_to; }
  void Release() override { delete this; }

private:
  int32_t m_source = -1;
  int32_t m_target = -1;
  TVO::BaseString<char> m_input;
  TVO::BaseString<wchar_t> m_inputW;
  TVO::BaseString<char> m_output;
  TVO::BaseString<wchar_t> m_line;
  int32_t m_click = -1;
  int32_t m_from = 0;
  int32_t m_to = -1;
};

// Holds one context that it obtained and releases it when it goes.
template <typename Host>
class TextTransContextHolder {
public:
  explicit TextTransContextHolder(Host* host) : m_context(host != nullptr ? host->GetTextTransContext() : nullptr) {}
  ~TextTransContextHolder() {
    if (m_context != nullptr) m_context->Release();
  }
  TextTransContextHolder(const TextTransContextHolder&) = delete;
  TextTransContextHolder& operator=(const TextTransContextHolder&) = delete;
  ITextTranslationContext* operator->() const { return m_context; }
  ITextTranslationContext* Context() const { return m_context; }

private:
  ITextTranslationContext* m_context;
};
