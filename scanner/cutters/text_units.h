#pragma once

// UTF-16 text of the scanner to and from UTF-8, with the character
// boundaries the cutters cut at.

#include <cstddef>
#include <string>
#include <string_view>

namespace Lumenta {

// UTF-8 of UTF-16 text; a lone surrogate half becomes U+FFFD.
std::string Utf8Of(std::u16string_view text);
// UTF-16 of strict UTF-8; false (out unspecified) for anything else.
bool Utf16Of(std::string_view utf8, std::u16string& out);
// The number of characters (code points) of UTF-16 text.
size_t CharacterCount(std::u16string_view text);
// The longest front of text whose UTF-8 form has at most maxBytes bytes,
// ending at a character boundary: its length in UTF-16 units.
size_t FrontFittingUtf8(std::u16string_view text, size_t maxBytes);

}  // namespace Lumenta
