#pragma once
// Small text helpers the front end shares: text from the engine's wide
// strings, an element's content found by its markers in XML text, the
// replacement of character entities in style-sheet output, the Base64 text
// and the CRC-32 of the online query, and the machine's hardware address.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero {

// Every occurrence of from in text replaced by to, left to right; a
// replacement is never searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// UTF-8 text of a zero-terminated array of code points. Every character is
// kept whole (those above 0xFFFF too); a value that is no character (a
// surrogate, or above 0x10FFFF) becomes U+FFFD. Empty for null.
std::string StringWithWideCharacters(const wchar_t* text);

// A range of bytes of a text; location is npos when nothing was found.
struct STextRange {
  static constexpr size_t npos = std::string_view::npos;
  size_t location = npos;
  size_t length = 0;
  bool Found() const { return location != npos; }
};

// The content of the element `name` in XML text written with bare tags:
// from the end of the first "<name>" to the start of the first "</name>"
// after it. Not found when either tag is missing.
STextRange RangeOfNode(std::string_view text, std::string_view name);

// "&lt;", "&gt;", "&quot;", "&nbsp;" and "&amp;" replaced by their
// characters, each entity in a pass of its own; "&amp;" goes last, so an
// escaped entity ("&amp;lt;") comes out as the entity's text ("&lt;").
std::string UnescapeCharacterEntities(std::string text);

// Base64 (RFC 4648, "=" filling, no line breaks) of a zero-terminated byte
// string; nothing for null, empty for an empty string.
std::optional<std::string> Base64(const char* text);

// zlib's CRC-32 continued from `initial` over the string's bytes and its
// terminating zero byte; 0 for null.
uint32_t CRC32(uint32_t initial, const char* text);

// One network interface as the system lists it: its name and hardware
// address (empty when it has none), or the errno value of a failure to
// read the address.
struct SNetworkInterface {
  std::string name;
  std::vector<uint8_t> hardwareAddress;
  int error = 0;
};

// The machine's network interfaces, in the system's order.
class INetworkInterfaces {
public:
  virtual ~INetworkInterfaces() = default;
  // 0 and the list, or the errno value of the failure.
  virtual int List(std::vector<SNetworkInterface>& interfaces) = 0;
};

// The interfaces of /sys/class/net in name order, loopback left out.
INetworkInterfaces& SystemNetworkInterfaces();

// The hardware address of the first interface that has one, its bytes
// folded first byte most significant (a six-byte address gives a 48-bit
// number); nothing when none has one. Failures are logged.
std::optional<uint64_t> GetEthernetAddress(INetworkInterfaces& interfaces = SystemNetworkInterfaces());

}  // namespace talvero
