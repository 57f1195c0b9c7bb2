#pragma once
// UTF-8 and code points. Positions the agents send count code points, as
// the front end counts them.

#include <string>
#include <string_view>

namespace talvero::agents {

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF); false on the first bad byte, with out left partial.
bool DecodeUtf8(std::string_view bytes, std::u32string& out);
// Encodes code points; a surrogate or a value above U+10FFFF becomes U+FFFD.
std::string EncodeUtf8(std::u32string_view text);

}  // namespace talvero::agents
