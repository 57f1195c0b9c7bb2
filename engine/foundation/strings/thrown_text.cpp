/*
 * Throws formatted failure text as a heap pointer and turns such a pointer back into text, freeing
 * it even if the conversion throws, since a unique_ptr owns it first.
 */
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"

#include <cstdarg>
#include <memory>
#include <string_view>

void ThrowFormattedText(const wchar_t* format, ...) {
  auto* text = new BWString();
  va_list args;
  va_start(args, format);
  TVO::TypeManipulate<wchar_t>::Format(*text, format, args);
  va_end(args);
  throw text;
}

TVO::BaseString<wchar_t> TakeThrownText() {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type; with
    // none being handled, this ends the program. Derived classes are listed first because their
    // pointers also match a base class handler.
    throw;
  } catch (BString* thrown) {
    const std::unique_ptr<BString> owned(thrown);
    if (!owned) return {};
    return WideFromUtf8(std::string_view(owned->c_str(), owned->size()));
  } catch (BWString* thrown) {
    const std::unique_ptr<BWString> owned(thrown);
    if (!owned) return {};
    return TVO::BaseString<wchar_t>(*owned);
  } catch (TVO::BaseString<char>* thrown) {
    const std::unique_ptr<TVO::BaseString<char>> owned(thrown);
    if (!owned) return {};
    return WideFromUtf8(std::string_view(owned->c_str(), owned->size()));
  } catch (TVO::BaseString<wchar_t>* thrown) {
    const std::unique_ptr<TVO::BaseString<wchar_t>> owned(thrown);
    if (!owned) return {};
    return *owned;
  }
}

std::string TakeThrownUtf8() {
  const TVO::BaseString<wchar_t> text = TakeThrownText();
  return Utf8FromWide(std::wstring_view(text.data(), text.size()));
}
