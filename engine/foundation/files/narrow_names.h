#pragma once
// Names the system hands out narrow (folder entries, environment values)
// as the file layer's wide text.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"

namespace FileNameText {

inline TVO::BaseString<wchar_t> WideFromNarrow(const char* text) {
  return BWString(text, kDefaultCodePage);
}

}  // namespace FileNameText
