// Other clients' selection requests, piece deletions and disappearances,
// in any order, with the owner's content changing and being lost between
// them: every request gets one answer, no write is larger than a piece,
// the transfers stay within their bound, and a transfer that completes
// hands over exactly the content it began with.

#include "platform/clipboard/selection_server.h"
#include "platform/clipboard/testing/fake_selection_transport.h"

#include <cstdint>
#include <cstdlib>
#include <map>

using namespace platform::clipboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFakeSelectionTransport x;
  x.maxPiece = 64;
  const XId clipboard = x.Intern("CLIPBOARD");
  CSelectionServer server(x, clipboard);
  const char* targets[] = {kUtf8String, kImagePng, "TARGETS", "TIMESTAMP", "MULTIPLE", "STRING", "CLIPBOARD"};
  auto now = SelectionClock::time_point{};
  size_t requests = 0;
  // What each (window, property) transfer received so far, and the content
  // it asked for.
  std::map<std::pair<XId, XId>, std::pair<std::string, std::string>> received;
  std::map<XId, std::string> content;  // by target atom

  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    const uint8_t op = next();
    const XId window = 100 + (next() & 7);
    const XId property = x.Intern(std::string("P") + static_cast<char>('0' + (op >> 6)));
    switch (op & 7) {
      case 0: {
        const size_t textSize = next() * 3u, imageSize = next() * 5u;
        SContent c{{kUtf8String, std::string(textSize, 't')}, {kImagePng, std::string(imageSize, 'i')}};
        server.Own(c, static_cast<XId>(next()) << 8);
        content.clear();
        for (const auto& [target, bytes] : c) content[x.Intern(target)] = bytes;
        break;
      }
      case 1:
        server.Lost();
        content.clear();
        break;
      case 2:
      case 3: {
        const XId target = x.Intern(targets[next() % 7]);
        const XId requested = (op & 8) ? 0 : property;
        const size_t writes = x.writes.size();
        server.OnRequest(SSelectionRequest{window, (op & 16) ? clipboard + 1 : clipboard, target, requested,
                                           static_cast<XId>(next()) << 8},
                         now);
        ++requests;
        if (x.notified.size() != requests) std::abort();
        const XId answered = x.notified.back().second;
        if (answered && x.writes.size() == writes) std::abort();  // said yes, wrote nothing
        if (answered && x.writes.back().type == x.Intern("INCR"))
          received[{window, answered}] = {std::string(), content.count(target) ? content[target] : std::string()};
        break;
      }
      case 4: {
        const size_t writes = x.writes.size();
        server.OnPropertyDeleted(window, property, now);
        const auto found = received.find({window, property});
        if (x.writes.size() > writes && found != received.end()) {
          const std::string& piece = x.writes.back().data;
          if (piece.empty()) {
            if (found->second.first != found->second.second) std::abort();
            received.erase(found);
          } else {
            found->second.first += piece;
          }
        }
        break;
      }
      case 5:
        server.OnWindowDestroyed(window);
        break;
      case 6:
        now += std::chrono::milliseconds(next() * 40);
        server.Expire(now);
        break;
      case 7:
        if (!x.gone.erase(window)) x.gone.insert(window);
        break;
    }
    for (const auto& write : x.writes)
      if (write.format == 8 && write.data.size() > x.maxPiece) std::abort();
    if (server.Transfers() > kMaxTransfers) std::abort();
    x.writes.clear();
  }
  return 0;
}
