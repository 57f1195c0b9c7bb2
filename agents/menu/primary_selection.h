#pragma once
// The X11 PRIMARY selection as UTF8_STRING, asked of its owner on a
// connection of its own. Nothing is ever put on a selection or the
// clipboard.

#include "agents/menu/menu_plugin.h"

#include <chrono>

namespace talvero::agents::menu {

class CPrimarySelection final : public ISelectionSource {
public:
  explicit CPrimarySelection(std::chrono::milliseconds timeout) : m_timeout(timeout) {}
  // The owner's bytes; false with why when there is no display, no owner,
  // no UTF-8 form, no answer in time, or more than fits one transfer
  // (anything sent in pieces is larger than the front end takes).
  bool Read(std::string& bytes, std::string& why) override;

private:
  std::chrono::milliseconds m_timeout;
};

}  // namespace talvero::agents::menu
