/*
 * Offers the same UTF-8 text under two target names, and keeps contents in memory in the order
 * they were set.
 */
#include "platform/clipboard/clipboard.h"

namespace platform::clipboard {

SContent TextContent(const std::string& utf8) { return SContent{{kUtf8String, utf8}, {kTextPlainUtf8, utf8}}; }

bool CMemoryClipboard::SetContent(const SContent& content, std::string& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  // A refusal uses up one count and stores nothing: after FailNext(2), two calls fail and the
  // third is kept.
  if (m_fail > 0) {
    --m_fail;
    error = "the clipboard could not be taken";
    return false;
  }
  m_contents.push_back(content);
  return true;
}

std::vector<SContent> CMemoryClipboard::Contents() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_contents;
}

}  // namespace platform::clipboard
