#pragma once

// The clipboard the scanner pastes through: it takes ownership of the
// clipboard with content in several forms, and serves them to the pasting
// application. Tests use the memory double.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::clipboard {

inline constexpr const char* kUtf8String = "UTF8_STRING";
inline constexpr const char* kTextPlainUtf8 = "text/plain;charset=utf-8";
inline constexpr const char* kImageTiff = "image/tiff";
inline constexpr const char* kImagePng = "image/png";

// The largest content (all its forms together) the X11 clipboard takes.
inline constexpr size_t kMaxContentBytes = size_t{64} << 20;

// One content: its bytes under each target (form) it is offered as.
using SContent = std::map<std::string, std::string>;

// The text forms of UTF-8 text.
SContent TextContent(const std::string& utf8);

class IClipboard {
public:
  virtual ~IClipboard() = default;
  // Takes the clipboard with content; true only when this program then
  // owns it (so that a paste gets this content, not an older one).
  virtual bool SetContent(const SContent& content, std::string& error) = 0;
  // Waits at most timeout until the content set last has been fetched
  // once (true), so that new content does not replace it before the paste
  // that asked for it reads it. True at once when there is none.
  virtual bool WaitFetched(std::chrono::milliseconds timeout) = 0;
};

struct SX11ClipboardOptions {
  // The selection taken; tests use one of their own.
  std::string selection = "CLIPBOARD";
  // The most bytes one property write carries (0: as much as the server
  // takes in one request); larger content goes in pieces (INCR).
  size_t maxPiece = 0;
};

// The X11 owner of the selection: its own connection (DISPLAY), served on
// a thread of its own. Null with error when no display can be opened.
std::unique_ptr<IClipboard> MakeX11Clipboard(const SX11ClipboardOptions& options, std::string& error);

// The clipboard of tests: keeps each content set; can be told to refuse.
class CMemoryClipboard final : public IClipboard {
public:
  bool SetContent(const SContent& content, std::string& error) override;
  bool WaitFetched(std::chrono::milliseconds) override { return true; }
  void FailNext(int count) { m_fail = count; }
  std::vector<SContent> Contents() const;

private:
  mutable std::mutex m_lock;
  std::vector<SContent> m_contents;
  int m_fail = 0;
};

}  // namespace platform::clipboard
