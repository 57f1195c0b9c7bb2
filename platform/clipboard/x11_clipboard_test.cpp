/*
 * Runs the real X11 clipboard against an X server, with a second connection playing the program
 * that pastes. The clipboard serves from its own thread while the test reads through Requestor, so
 * the two meet only through the server, as two programs would. WaitFetched is checked before and
 * after the reads to see that only the content itself counts as fetched.
 */
#include "platform/clipboard/clipboard.h"
#include "testsupport/display/needs_display.h"
#include "testsupport/pasteclient/selection_reader.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::clipboard {
namespace {

using namespace std::chrono_literals;

// Each test owns a selection of its own: the tests share one X server with
// the rest of the run, whose CLIPBOARD is nobody's business here.
std::string OwnSelection() {
  // The process id keeps parallel runs apart, and the test's name keeps tests of one process
  // apart.
  return "TVO_TEST_SELECTION_" + std::to_string(getpid()) + "_" +
         testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A client with a connection and a window of its own. Closing the connection destroys the window,
// which is how a requestor is made to vanish below.
struct Requestor {
  Display* display = XOpenDisplay(nullptr);
  Window window = 0;
  Requestor() {
    if (!display) return;
    XSetWindowAttributes attributes{};
    // A piecewise answer is followed through property changes on this window, so they are selected
    // from the start.
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWEventMask, &attributes);
    XFlush(display);
  }
  ~Requestor() {
    if (display) XCloseDisplay(display);
  }
  bool Read(const std::string& selection, const std::string& target, testsupport::SSelectionAnswer& answer,
            std::string& error) {
    return testsupport::ReadSelection(display, window, XInternAtom(display, selection.c_str(), False),
                                      XInternAtom(display, target.c_str(), False), CurrentTime, 2s, answer, error);
  }
  std::string Name(Atom atom) {
    char* name = XGetAtomName(display, atom);
    std::string out = name ? name : "";
    // Xlib allocates the name, and the caller has to free it.
    if (name) XFree(name);
    return out;
  }
};

TEST(X11Clipboard, ServesTextAndItsTargetsAndSaysWhenThePasteFetchedIt) {
  TVO_NEED_DISPLAY();
  const std::string selection = OwnSelection();
  std::string error;
  // A piece limit of 0 leaves the size to the transport, so this short text goes in a single
  // property.
  auto clipboard = MakeX11Clipboard(SX11ClipboardOptions{selection, 0}, error);
  ASSERT_TRUE(clipboard) << error;
  ASSERT_TRUE(clipboard->WaitFetched(0ms));  // nothing held yet
  ASSERT_TRUE(clipboard->SetContent(TextContent("Grüße, world"), error)) << error;
  EXPECT_FALSE(clipboard->WaitFetched(20ms));

  Requestor requestor;
  testsupport::SSelectionAnswer answer;
  ASSERT_TRUE(requestor.Read(selection, "TARGETS", answer, error)) << error;
  std::vector<std::string> targets;
  // The answer holds the atoms packed as 4 bytes each; they are copied out because the string's
  // bytes need not be aligned for them.
  for (size_t i = 0; i + 4 <= answer.data.size(); i += 4) {
    uint32_t atom;
    std::memcpy(&atom, answer.data.data() + i, 4);
    targets.push_back(requestor.Name(atom));
  }
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"TARGETS", "TIMESTAMP", kUtf8String, kTextPlainUtf8}));
  EXPECT_FALSE(clipboard->WaitFetched(0ms));  // the list is not the content

  ASSERT_TRUE(requestor.Read(selection, kUtf8String, answer, error)) << error;
  EXPECT_EQ(answer.data, "Grüße, world");
  EXPECT_EQ(requestor.Name(answer.type), kUtf8String);
  EXPECT_FALSE(answer.incremental);
  // The reader can have its answer slightly before the clipboard's thread publishes the change,
  // hence a wait and not a plain check.
  EXPECT_TRUE(clipboard->WaitFetched(1s));
  EXPECT_FALSE(requestor.Read(selection, "image/png", answer, error));
}

TEST(X11Clipboard, SendsLargeContentInPiecesAndOutlivesARequestorThatVanishes) {
  TVO_NEED_DISPLAY();
  const std::string selection = OwnSelection();
  std::string error;
  auto clipboard = MakeX11Clipboard(SX11ClipboardOptions{selection, 1000}, error);
  ASSERT_TRUE(clipboard) << error;
  std::string image(4500, '\0');
  // The pattern shows up lost or swapped pieces: bytes 1000 apart differ, as 1000 * 7 leaves 88
  // modulo 256. With a limit of 1000 the image takes four full pieces, one of 500 and the empty
  // one.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(clipboard->SetContent(SContent{{kImagePng, image}}, error)) << error;

  {
    // Asks, is told the content comes in pieces, and goes before reading one.
    Requestor quitter;
    // Asked for by hand, because ReadSelection would go on to read the pieces.
    XConvertSelection(quitter.display, XInternAtom(quitter.display, selection.c_str(), False),
                      XInternAtom(quitter.display, kImagePng, False), XInternAtom(quitter.display, "P", False),
                      quitter.window, CurrentTime);
    XEvent event;
    // The window also gets the property change of the opening write, so other events are skipped
    // until the notification comes.
    do {
      XNextEvent(quitter.display, &event);
    } while (event.type != SelectionNotify);
    ASSERT_NE(event.xselection.property, static_cast<Atom>(None));
  }
  Requestor requestor;
  testsupport::SSelectionAnswer answer;
  // The abandoned transfer must not keep a later requestor from getting the whole image.
  ASSERT_TRUE(requestor.Read(selection, kImagePng, answer, error)) << error;
  EXPECT_TRUE(answer.incremental);
  EXPECT_EQ(answer.data, image);
  EXPECT_TRUE(clipboard->WaitFetched(1s));
}

TEST(X11Clipboard, TakesTheSelectionBackFromAnotherOwner) {
  TVO_NEED_DISPLAY();
  const std::string selection = OwnSelection();
  std::string error;
  auto clipboard = MakeX11Clipboard(SX11ClipboardOptions{selection, 0}, error);
  ASSERT_TRUE(clipboard) << error;
  ASSERT_TRUE(clipboard->SetContent(TextContent("one"), error)) << error;
  Requestor other;
  XSetSelectionOwner(other.display, XInternAtom(other.display, selection.c_str(), False), other.window, CurrentTime);
  // Without the round trip the other client's claim might reach the server after the clipboard's
  // next one and win.
  XSync(other.display, False);
  ASSERT_TRUE(clipboard->SetContent(TextContent("two"), error)) << error;
  Requestor requestor;
  testsupport::SSelectionAnswer answer;
  ASSERT_TRUE(requestor.Read(selection, kUtf8String, answer, error)) << error;
  EXPECT_EQ(answer.data, "two");
  // One byte over the limit is refused by the size check, before the clipboard's thread is
  // involved.
  EXPECT_FALSE(clipboard->SetContent(SContent{{kUtf8String, std::string(kMaxContentBytes + 1, 'x')}}, error));
  EXPECT_NE(error.find("larger"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::clipboard
