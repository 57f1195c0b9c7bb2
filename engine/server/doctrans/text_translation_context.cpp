/*
 * Stores a translation's input in UTF-8 and wide form together, and its output. Each SetInputText
 * keeps the given form unchanged, derives the other, and converts that back to see whether
 * anything was lost.
 */
#include "engine/server/doctrans/text_translation_context.h"

#include "engine/foundation/strings/code_page.h"

#include <string>

bool CTextTranslationContext::SetInputText(const char* utf8, int32_t length, int32_t clickPoint) {
  m_click = clickPoint;
  const std::string_view bytes = utf8 != nullptr && length > 0 ? std::string_view(utf8, static_cast<size_t>(length))
                                                               : std::string_view();
  // The original bytes are kept even when the result is false; both forms are set by then.
  m_input.assign(bytes.data(), bytes.size());
  m_inputW = WideFromUtf8(bytes);
  // Bytes that are not UTF-8 were replaced in the wide form.
  return Utf8FromWide(std::wstring_view(m_inputW.data(), m_inputW.size())) == bytes;
}

bool CTextTranslationContext::SetInputText(const wchar_t* text, int32_t length, int32_t clickPoint) {
  // Stored as given, without a check against the length.
  m_click = clickPoint;
  const std::wstring_view chars = text != nullptr && length > 0 ? std::wstring_view(text, static_cast<size_t>(length))
                                                                : std::wstring_view();
  m_inputW.assign(chars.data(), chars.size());
  const std::string utf8 = Utf8FromWide(chars);
  m_input.assign(utf8.data(), utf8.size());
  return WideFromUtf8(utf8) == m_inputW;
}

void CTextTranslationContext::SetOutputXML(const char* text, int32_t length) {
  // Null or an empty length drops any earlier output.
  if (text == nullptr || length <= 0) {
    m_output.clear();
    return;
  }
  m_output.assign(text, static_cast<size_t>(length));
}
