/*
 * Drives the selection server over an in-memory transport and checks the property writes,
 * notifications and watched windows it leaves behind. Each test builds a new ServerFixture, hands
 * the server content with Own, then feeds it requests and property deletions by hand, in the order
 * an X connection would deliver them. Times are arguments, so the timeout is tested without
 * sleeping. The fake takes 1000 bytes a write, so images of a few thousand bytes are enough to
 * bring on a piecewise transfer.
 */
#include "platform/clipboard/selection_server.h"
#include "platform/clipboard/testing/fake_selection_transport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::clipboard {
namespace {

using namespace std::chrono_literals;

constexpr XId kRequestor = 500;
constexpr XId kOwnedAt = 1000;

struct ServerFixture {
  // The order of these members matters: they are initialized from the top, clipboard needs x to
  // intern its name, and the server needs both.
  CFakeSelectionTransport x;
  XId clipboard = x.Intern("CLIPBOARD");
  CSelectionServer server{x, clipboard};
  SelectionClock::time_point t0 = SelectionClock::now();

  // A property of 0 is replaced by the atom P here, so a test that wants a request without a
  // property has to clear the field afterwards. The default time lies 5 after the ownership and is
  // therefore accepted.
  SSelectionRequest Request(const std::string& target, XId property = 0, XId time = kOwnedAt + 5) {
    return SSelectionRequest{kRequestor, clipboard, x.Intern(target), property ? property : x.Intern("P"), time};
  }
  // The property the last notification names (0: refused).
  XId Answer() const { return x.notified.back().second; }
};

// One server answers all the cases in turn, so a refusal must also leave it able to serve the next
// request.
TEST(SelectionServer, AnswersWhatItOffersAndRefusesTheRest) {
  ServerFixture f;
  f.server.Own(TextContent("héllo"), kOwnedAt);
  const XId p = f.x.Intern("P");
  struct Case {
    const char* what;
    SSelectionRequest request;
    bool answered;
  } cases[] = {
      {"text", f.Request(kUtf8String), true},
      {"the other text form", f.Request(kTextPlainUtf8), true},
      {"a form not offered", f.Request("image/png"), false},
      {"MULTIPLE is not served", f.Request("MULTIPLE"), false},
      {"the current time", f.Request(kUtf8String, p, 0), true},
      {"a time before the ownership", f.Request(kUtf8String, p, kOwnedAt - 1), false},
      {"another selection", {kRequestor, f.x.Intern("PRIMARY"), f.x.Intern(kUtf8String), p, kOwnedAt}, false},
      {"no requestor", {0, f.clipboard, f.x.Intern(kUtf8String), p, kOwnedAt}, false},
  };
  for (const Case& c : cases) {
    // Cleared so that the count below is of this case alone. The notifications may pile up, since
    // Answer() looks at the last one.
    f.x.writes.clear();
    f.server.OnRequest(c.request, f.t0);
    ASSERT_EQ(f.x.notified.size() > 0, true);
    EXPECT_EQ(f.Answer(), c.answered ? p : 0) << c.what;
    EXPECT_EQ(f.x.writes.size(), c.answered ? 1u : 0u) << c.what;
    if (c.answered) {
      EXPECT_EQ(f.x.writes[0].data, "héllo") << c.what;
      // Text is answered with the requested target itself as the property's type, for both text
      // forms.
      EXPECT_EQ(f.x.writes[0].type, c.request.target) << c.what;
      EXPECT_EQ(f.x.writes[0].window, kRequestor) << c.what;
    }
  }
  // Content that fits in one write counts as handed over at once; no deletion by the requestor was
  // needed.
  EXPECT_TRUE(f.server.Fetched());
}

TEST(SelectionServer, ListsItsTargetsNamesItsTimeAndServesOldClientsWithoutAProperty) {
  ServerFixture f;
  f.server.Own(TextContent("x"), kOwnedAt);
  EXPECT_FALSE(f.server.Fetched());  // TARGETS and TIMESTAMP fetch nothing
  f.server.OnRequest(f.Request("TARGETS"), f.t0);
  ASSERT_EQ(f.x.writes.size(), 1u);
  EXPECT_EQ(f.x.writes[0].type, f.x.Intern("ATOM"));
  std::vector<uint32_t> targets = CFakeSelectionTransport::Items(f.x.writes[0]);
  // The order of the list is no part of what is promised, so both sides are sorted before they are
  // compared.
  std::sort(targets.begin(), targets.end());
  std::vector<uint32_t> expected{f.x.Intern("TARGETS"), f.x.Intern("TIMESTAMP"), f.x.Intern(kUtf8String),
                                 f.x.Intern(kTextPlainUtf8)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(targets, expected);
  f.server.OnRequest(f.Request("TIMESTAMP"), f.t0);
  EXPECT_EQ(CFakeSelectionTransport::Items(f.x.writes.back()), std::vector<uint32_t>{kOwnedAt});
  EXPECT_FALSE(f.server.Fetched());

  // No property: the answer goes in the property named as the target.
  SSelectionRequest old = f.Request(kUtf8String);
  old.property = 0;
  f.server.OnRequest(old, f.t0);
  EXPECT_EQ(f.Answer(), f.x.Intern(kUtf8String));
  EXPECT_EQ(f.x.writes.back().property, f.x.Intern(kUtf8String));
  EXPECT_TRUE(f.server.Fetched());
}

// Server times are 32-bit and start again from 0. From 0xFFFFFF00 to 0x10 is a step of 0x110
// forwards, so that request is later though its number is smaller; 0xFFFFFE00 lies 0x100 before
// the ownership and is refused.
TEST(SelectionServer, TimesAreComparedAcrossTheirWrapAround) {
  ServerFixture f;
  f.server.Own(TextContent("x"), 0xFFFFFF00u);
  f.server.OnRequest(f.Request(kUtf8String, 0, 0x10), f.t0);  // after the wrap: later
  EXPECT_NE(f.Answer(), 0u);
  f.server.OnRequest(f.Request(kUtf8String, 0, 0xFFFFFE00u), f.t0);
  EXPECT_EQ(f.Answer(), 0u);
}

// The target was offered and the time is after the ownership, so only the loss can account for the
// refusal.
TEST(SelectionServer, LostSelectionIsNoLongerServed) {
  ServerFixture f;
  f.server.Own(TextContent("secret"), kOwnedAt);
  f.server.Lost();
  f.server.OnRequest(f.Request(kUtf8String), f.t0);
  EXPECT_EQ(f.Answer(), 0u);
  EXPECT_TRUE(f.x.writes.empty());
}

TEST(SelectionServer, LargeContentGoesInPiecesEachAfterTheRequestorReadTheLast) {
  ServerFixture f;
  const std::string image(2500, 'i');
  f.server.Own(SContent{{kImagePng, image}}, kOwnedAt);
  const XId p = f.x.Intern("P");
  f.server.OnRequest(f.Request(kImagePng), f.t0);
  EXPECT_EQ(f.Answer(), p);
  ASSERT_EQ(f.x.writes.size(), 1u);
  EXPECT_EQ(f.x.writes[0].type, f.x.Intern("INCR"));
  // The opening INCR write carries no content, just the total size as one 32-bit item.
  EXPECT_EQ(CFakeSelectionTransport::Items(f.x.writes[0]), std::vector<uint32_t>{2500});
  EXPECT_TRUE(f.x.watched.count(kRequestor));
  // A deletion of another property, or by another window, asks for nothing.
  f.server.OnPropertyDeleted(kRequestor, f.x.Intern("Q"), f.t0);
  f.server.OnPropertyDeleted(kRequestor + 1, p, f.t0);
  EXPECT_EQ(f.x.writes.size(), 1u);

  std::string received;
  // Each deletion brings the next piece: 2500 bytes go as 1000, 1000 and 500, and an empty piece
  // then marks the end.
  for (size_t expected : {1000u, 1000u, 500u, 0u}) {
    EXPECT_FALSE(f.server.Fetched());
    f.server.OnPropertyDeleted(kRequestor, p, f.t0);
    ASSERT_EQ(f.x.writes.back().data.size(), expected);
    EXPECT_EQ(f.x.writes.back().type, f.x.Intern(kImagePng));
    received += f.x.writes.back().data;
  }
  EXPECT_EQ(received, image);
  EXPECT_FALSE(f.server.Fetched());  // the closing empty piece is not read yet
  f.server.OnPropertyDeleted(kRequestor, p, f.t0);
  EXPECT_TRUE(f.server.Fetched());
  EXPECT_EQ(f.server.Transfers(), 0u);
  EXPECT_FALSE(f.x.watched.count(kRequestor));
}

TEST(SelectionServer, TransfersOfRequestorsThatStopOrVanishAreDropped) {
  ServerFixture f;
  f.server.Own(SContent{{kImagePng, std::string(5000, 'i')}}, kOwnedAt);
  const XId p = f.x.Intern("P");
  f.server.OnRequest(f.Request(kImagePng), f.t0);
  f.server.OnPropertyDeleted(kRequestor, p, f.t0 + 1s);  // one piece read at 1 s
  // The deadline runs from the last piece taken, not from the request: 1 s + 5 s gives 6 s after
  // t0. One millisecond earlier the transfer must still be there.
  ASSERT_EQ(f.server.NextDeadline(), f.t0 + 1s + kTransferTimeout);
  f.server.Expire(f.t0 + 1s + kTransferTimeout - 1ms);
  EXPECT_EQ(f.server.Transfers(), 1u);
  f.server.Expire(f.t0 + 1s + kTransferTimeout);
  EXPECT_EQ(f.server.Transfers(), 0u);
  EXPECT_FALSE(f.x.watched.count(kRequestor));

  // A window that has gone: its destruction, or a write that fails.
  f.server.OnRequest(f.Request(kImagePng), f.t0);
  f.server.OnWindowDestroyed(kRequestor);
  EXPECT_EQ(f.server.Transfers(), 0u);
  f.server.OnRequest(f.Request(kImagePng), f.t0);
  // From here on the fake fails writes to this window, so the drop comes from ChangeProperty
  // returning false and not from an event.
  f.x.gone.insert(kRequestor);
  f.server.OnPropertyDeleted(kRequestor, p, f.t0);
  EXPECT_EQ(f.server.Transfers(), 0u);
  // One for the timeout, one for the destroyed window and one for the failed write.
  EXPECT_EQ(f.server.Dropped(), 3u);
  EXPECT_FALSE(f.server.Fetched());
}

TEST(SelectionServer, ServesABoundedNumberOfTransfersAndOldOnesKeepTheirContent) {
  ServerFixture f;
  const std::string first(3000, '1');
  f.server.Own(SContent{{kImagePng, first}}, kOwnedAt);
  for (XId i = 0; i < kMaxTransfers + 1; ++i) {
    SSelectionRequest r = f.Request(kImagePng);
    // Transfers are kept by requestor and property, so a different window each time makes each
    // request a transfer of its own. Windows 1000 to 1015 are served and 1016 is refused.
    r.requestor = 1000 + i;
    f.server.OnRequest(r, f.t0);
    EXPECT_EQ(f.Answer() != 0, i < kMaxTransfers) << i;
  }
  EXPECT_EQ(f.server.Transfers(), kMaxTransfers);

  // New content: the transfer under way goes on with the bytes it began.
  f.server.Own(SContent{{kImagePng, std::string(3000, '2')}}, kOwnedAt + 10);
  f.server.OnPropertyDeleted(1000, f.x.Intern("P"), f.t0);
  EXPECT_EQ(f.x.writes.back().data, first.substr(0, 1000));
  // The deletion above brought the first 1000 bytes. These four bring the second and third pieces
  // and the empty one, and then confirm the empty one, which completes the old transfer.
  for (int i = 0; i < 4; ++i) f.server.OnPropertyDeleted(1000, f.x.Intern("P"), f.t0);
  EXPECT_FALSE(f.server.Fetched());  // the old content's fetch is not the new one's
}

}  // namespace
}  // namespace platform::clipboard
