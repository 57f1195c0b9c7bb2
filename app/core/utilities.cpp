/*
 * Turns text from one form into another and finds the machine's hardware address. The text
 * functions share no state: AppendUtf8 writes the bytes for StringWithWideCharacters, and
 * ReplaceAll does each pass of UnescapeCharacterEntities. For the address, List reads and parses
 * one sysfs file per interface, and GetEthernetAddress takes the first usable entry and folds it
 * into a number. It sees only INetworkInterfaces, so a list held in memory works as well as the
 * system's.
 */
#include "app/core/utilities.h"

#include "app/core/app_log.h"
#include "engine/foundation/checksums/crc.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "platform/files/file_environment.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace talvero {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; the caller replaces others first. The
// lead byte holds the top bits and each later byte six more: 0x20AC gives 0xE0|2, 0x80|2 and
// 0x80|0x2C, that is E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// -1 marks a character that is no digit, since 0 is a digit's value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "aa:bb:cc:dd:ee:ff" as bytes; empty for any other text.
std::vector<uint8_t> ParseHardwareAddress(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Each step covers two digits and the colon after them. In "0a:ff" the second byte starts at 3
  // and ends the text, so no colon is looked for there; the result is 10, 255.
  for (size_t i = 0; i < text.size(); i += 3) {
    if (i + 2 > text.size()) return {};
    const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return {};
    if (i + 2 < text.size() && text[i + 2] != ':') return {};
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

class CSysNetworkInterfaces : public INetworkInterfaces {
public:
  int List(std::vector<SNetworkInterface>& interfaces) override {
    constexpr char kFolder[] = "/sys/class/net";
    std::vector<std::string> names;
    IFileEnvironment& env = FileEnvironment();
    // On failure the caller's list is left as it was; it is cleared only once the folder has been
    // read.
    if (const int error = env.ListFolder(kFolder, names); error != 0) return error;
    // Names compare byte by byte, so "eth10" comes before "eth2". This order decides which address
    // GetEthernetAddress takes.
    std::sort(names.begin(), names.end());
    interfaces.clear();
    for (const std::string& name : names) {
      if (name == "lo") continue;
      SNetworkInterface item;
      item.name = name;
      std::unique_ptr<IFile> file = env.Open(std::string(kFolder) + "/" + name + "/address", "r", 0);
      if (!file) {
        // The interface stays in the list with its error, so that one unreadable address does not
        // hide the others.
        item.error = errno;
      } else {
        char buffer[128];
        const int64_t got = file->Read(buffer, sizeof buffer - 1);
        std::string text(buffer, got > 0 ? static_cast<size_t>(got) : 0);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        item.hardwareAddress = ParseHardwareAddress(text);
        // An all-zero address (tunnels, some virtual links) is none.
        if (std::all_of(item.hardwareAddress.begin(), item.hardwareAddress.end(), [](uint8_t b) { return b == 0; })) {
          item.hardwareAddress.clear();
        }
      }
      interfaces.push_back(std::move(item));
    }
    return 0;
  }
};

}  // namespace

// The result is built apart from text, so from and to may be views into text itself. With "a&lt;b"
// and "&lt;" to "<", the match at 1 appends "a" and "<", start becomes 5, and the tail "b" follows
// after the loop.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

std::string StringWithWideCharacters(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const wchar_t* p = text; *p != 0; ++p) {
    // Where wchar_t is signed, a negative value becomes a large unsigned one here and is caught by
    // the 0x10FFFF test below.
    uint32_t c = static_cast<uint32_t>(*p);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

STextRange RangeOfNode(std::string_view text, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  STextRange range;
  const size_t at = text.find(open);
  if (at == std::string_view::npos) return range;
  const size_t start = at + open.size();
  // Searching from start passes over a closing tag that stands before the opening one: in
  // "</N><N>x</N>" start is 7 and end 8, a length of 1.
  const size_t end = text.find(close, start);
  if (end == std::string_view::npos) return range;
  range.location = start;
  range.length = end - start;
  return range;
}

std::string UnescapeCharacterEntities(std::string text) {
  // The passes run in table order, so a new entity belongs before "&amp;".
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) ReplaceAll(text, entity, character);
  return text;
}

std::optional<std::string> Base64(const char* text) {
  if (text == nullptr) return std::nullopt;
  const size_t length = std::strlen(text);
  if (length == 0) return std::string();
  TVO::BaseString<char> out;
  Base64Encode(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(length), out);
  return std::string(out);
}

uint32_t CRC32(uint32_t initial, const char* text) {
  if (text == nullptr) return 0;
  // The + 1 takes in the terminating zero, so even an empty string feeds one byte and changes the
  // running value.
  return Crc32(initial, reinterpret_cast<const unsigned char*>(text), std::strlen(text) + 1);
}

INetworkInterfaces& SystemNetworkInterfaces() {
  static CSysNetworkInterfaces interfaces;
  return interfaces;
}

std::optional<uint64_t> GetEthernetAddress(INetworkInterfaces& interfaces) {
  std::vector<SNetworkInterface> list;
  if (const int error = interfaces.List(list); error != 0) {
    AppLog("No ethernet services found " + std::to_string(error));
    return std::nullopt;
  }
  for (const SNetworkInterface& item : list) {
    if (item.error != 0) {
      AppLog("Can't get ethernet service controller " + std::to_string(item.error));
      continue;
    }
    if (item.hardwareAddress.empty()) {
      AppLog("Can't get ethernet controller address");
      continue;
    }
    uint64_t value = 0;
    // At most eight bytes fit the result; of a longer address the first eight count.
    // 01:02:03:04:05:06 becomes 0x010203040506.
    for (size_t i = 0; i < item.hardwareAddress.size() && i < 8; ++i) value = (value << 8) | item.hardwareAddress[i];
    return value;
  }
  return std::nullopt;
}

}  // namespace talvero
