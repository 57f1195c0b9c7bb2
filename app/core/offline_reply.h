#pragma once
// The offline reply: the engine's translation reply reshaped into the
// document the results code reads beside the online reply,
//   <tvo:OfflineReply xmlns:tvo="urn:schemas-talvero-com:tvo">
//     one tvo:Glossary per glossary reply with headers and a result, its
//     headers (as tvo:GlossaryHeaders) before its tvo:Terms and the
//     selected text and its length in its first term
//   </tvo:OfflineReply>
// See offline_reply_format.md.

#include <optional>
#include <string>
#include <string_view>

namespace talvero {

inline constexpr char kOfflineReplyOpen[] = "<tvo:OfflineReply xmlns:tvo=\"urn:schemas-talvero-com:tvo\">";
inline constexpr char kOfflineReplyClose[] = "</tvo:OfflineReply>";

// A string value as the engine writes it into reply XML: blanks, line ends
// and double quotes trimmed from both ends, percent escapes decoded, and a
// leading XML declaration dropped. Nothing when the bytes are not UTF-8.
std::optional<std::string> DecodeEngineValue(std::string_view text);

// The text from code point `from`, `length` code points long, of a UTF-8
// line; nothing when the range is not inside the line.
std::optional<std::string> CodePointSlice(std::string_view line, long long from, long long length);

// The offline reply to the engine's translation reply for line (UTF-8, as
// the caller passed it); nothing when the reply does not parse or holds no
// glossary reply. A glossary reply without headers or result is left out;
// one whose result lacks its terms' markers, or whose selection falls
// outside the line, is left out and logged.
std::optional<std::string> BuildOfflineReply(const std::string& engineReply, const std::string& line);

}  // namespace talvero
