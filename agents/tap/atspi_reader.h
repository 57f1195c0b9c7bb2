#pragma once
// Reading the text under a screen point through AT-SPI: the application
// whose frame holds the point, the deepest element there, its role and
// name, and the paragraph around the character under the point with that
// character's index. Every call to another application times out, so a
// hung application cannot hang the agent.

#include "agents/tap/activations.h"
#include "agents/tap/text_at_point.h"

#include <string>

namespace talvero::agents {

// Connects to the accessibility bus; calls to applications then wait at
// most timeoutMs. False with error when there is no accessibility bus.
bool StartAccessibility(int timeoutMs, std::string& error);

// The X window at the top under the point, and the process that owns it
// (0 when not known).
struct STopWindow {
  unsigned long window = 0;
  int pid = 0;
};

typedef struct _AtspiAccessible AtspiAccessible;

class CTextReader {
public:
  CTextReader() = default;
  ~CTextReader();
  CTextReader(const CTextReader&) = delete;
  CTextReader& operator=(const CTextReader&) = delete;

  // What lies under (x, y) in screen coordinates. Among applications whose
  // frames hold the point, that of the top window's process comes first.
  // The frame found is kept for the next read under the same top window,
  // which saves asking every application again, and so is a text element
  // without children, which saves asking for the element at the point. Failures are logged; the
  // log never gets any text that was read, only lengths.
  SAccessInfo Read(int x, int y, const STopWindow& top, const FLog& log);

private:
  // Drops the kept element, and the kept frame too when frame is set.
  void Forget(bool frame);
  unsigned long m_window = 0;
  AtspiAccessible* m_frame = nullptr;
  AtspiAccessible* m_leaf = nullptr;
  int m_leafRole = 0;
};

}  // namespace talvero::agents
