#pragma once
// Text made safe to stand in HTML, in an element or in a quoted attribute:
// "&", "<", ">", '"' and "'" as character references.

#include <string>

namespace talvero::prefs {

std::string EscapeHtml(const std::string& text);

}  // namespace talvero::prefs
