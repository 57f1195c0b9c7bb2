#pragma once

// A selection connection in memory, for the selection server's tests and
// fuzz target: atoms are numbered as they are interned, every property
// write and notification is kept, and windows can be made to have gone.

#include "platform/clipboard/selection_server.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::clipboard {

class CFakeSelectionTransport final : public ISelectionTransport {
public:
  struct SWrite {
    XId window, property, type;
    int format;
    std::string data;  // 32-bit items as 4 bytes each
  };

  XId Intern(const std::string& name) override {
    auto [at, added] = atoms.emplace(name, static_cast<XId>(atoms.size() + 1));
    return at->second;
  }
  bool ChangeProperty(XId window, XId property, XId type, int format, const void* data, size_t count) override {
    if (gone.count(window)) return false;
    const size_t bytes = format == 32 ? count * 4 : count;
    writes.push_back(SWrite{window, property, type, format, std::string(static_cast<const char*>(data), bytes)});
    return true;
  }
  void Notify(const SSelectionRequest& request, XId property) override {
    notified.push_back(std::make_pair(request, property));
  }
  void WatchWindow(XId window, bool watch) override {
    if (watch)
      watched.insert(window);
    else
      watched.erase(window);
  }
  size_t MaxPiece() override { return maxPiece; }

  // The 32-bit items of a write.
  static std::vector<uint32_t> Items(const SWrite& write) {
    std::vector<uint32_t> items(write.data.size() / 4);
    if (!items.empty()) std::memcpy(items.data(), write.data.data(), items.size() * 4);
    return items;
  }

  std::map<std::string, XId> atoms;
  std::vector<SWrite> writes;
  std::vector<std::pair<SSelectionRequest, XId>> notified;
  std::set<XId> watched;
  std::set<XId> gone;
  size_t maxPiece = 1000;
};

}  // namespace platform::clipboard
