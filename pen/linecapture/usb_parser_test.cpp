/*
 * Feeds hand-built pen streams to the USB parser and checks the return code, the bytes consumed
 * and the callbacks that come out. A stream writer makes the bytes, and a recorder owns a capture
 * library and logs its callbacks in order as events, images and codes. Most tests pass a whole
 * block to Parse; those that care about single messages call USBParser and read consumed. Two
 * tests at the end cover the library's init and exit rules and the independence of two instances.
 */
#include "pen/linecapture/usb_parser.h"

#include "pen/linecapture/capture_fixture.h"

#include <gtest/gtest.h>

namespace capture_test {
namespace {

// A frame of diagonal stripes, so that it has ink to decode.
void AddFrame(penstream::CPenStreamWriter* w, uint16_t width, uint16_t height, uint32_t stamp) {
  std::vector<uint8_t> pixels(size_t{width} * height);
  // A width or height of 0 leaves the vector empty, so the loop body never runs and the modulo by
  // width is never evaluated. The refused-sizes test relies on this.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = ((i % width) + (i / width)) % 7 == 0;
  bool startsWhite = true;
  // Encoding has to come before the Frame call, because the colour of the first run is returned
  // through startsWhite and travels in the frame message beside the payload.
  const std::vector<uint8_t> payload = penstream::EncodeFrameRle(pixels, &startsWhite);
  w->Frame(stamp, width, height, startsWhite ? 1 : 0, payload);
}

std::vector<std::string> Kinds(const CCaptureRecorder& r) {
  std::vector<std::string> kinds;
  for (const SEvent& e : r.events) kinds.push_back(e.what);
  return kinds;
}

using Kind = std::vector<std::string>;

TEST(UsbParser, APassGivesStartStopAndImageWithOneSequence) {
  penstream::CPenStreamWriter w;
  w.Start();
  for (uint32_t i = 0; i < 3; ++i) AddFrame(&w, 128, 64, 1000 + 15000 * i);
  w.Stop();
  CCaptureRecorder r;
  // Frames that never move capture nothing; the stop returns the pass's code.
  EXPECT_EQ(r.Parse(w.Bytes()), kScanNothingCaptured);
  // The stop callback is expected before the image, so a client hears that the pass ended before
  // it receives the result.
  EXPECT_EQ(Kinds(r), (Kind{"start", "stop", "image"}));
  // For these three events, field a holds the pass's sequence number; stop and image must repeat
  // the one recorded at start.
  EXPECT_EQ(r.events[1].a, r.events[0].a);
  EXPECT_EQ(r.events[2].a, r.events[0].a);
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(r.images[0]->resolution, 400u);
  EXPECT_FALSE(r.capture.IsScanInProgress());
}

TEST(UsbParser, ResolutionFollowsTheFirstFrameOfEachPass) {
  CCaptureRecorder r;
  // Both passes go through one recorder, so a resolution kept from the first pass would show up in
  // the second. Height 96 is expected to give 500 and height 64 to give 400.
  for (uint16_t height : {96, 64}) {
    penstream::CPenStreamWriter w;
    w.Start();
    AddFrame(&w, 128, height, 1);
    AddFrame(&w, 128, height, 2);
    w.Stop();
    r.Parse(w.Bytes());
  }
  ASSERT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.images[0]->resolution, 500u);
  EXPECT_EQ(r.images[1]->resolution, 400u);
}

// A start that arrives while a pass runs closes that pass completely, with stop and image, before
// the new one is announced.
TEST(UsbParser, SecondStartDeliversThePreviousPassFirst) {
  penstream::CPenStreamWriter w;
  w.Start();
  AddFrame(&w, 128, 64, 1);
  w.Start();
  w.Stop();
  CCaptureRecorder r;
  r.Parse(w.Bytes());
  EXPECT_EQ(Kinds(r), (Kind{"start", "stop", "image", "start", "stop", "image"}));
  // The sequence goes up by one per pass: 100 for the pass cut short, 101 for the one that was
  // stopped normally.
  EXPECT_EQ(r.events[2].a, 100u);
  EXPECT_EQ(r.events[5].a, 101u);
}

// Two codes are in play here: Parse returns the reason the walk stopped, while the image callback
// gets the code the pipeline gave for the pass. The coordinate message after the bad frame leaves
// no event.
TEST(UsbParser, FrameSizeChangeEndsThePassWithTheEndCode) {
  penstream::CPenStreamWriter w;
  w.Start();
  AddFrame(&w, 128, 64, 1);
  AddFrame(&w, 112, 64, 2);
  w.Coord(std::vector<uint32_t>{1, 2, 3, 4, 5, 6}.data());  // dropped with the rest of the block
  CCaptureRecorder r;
  EXPECT_EQ(r.Parse(w.Bytes()), kScanInvalidData);
  EXPECT_EQ(Kinds(r), (Kind{"start", "stop", "image"}));
  // One frame that never moved: the pipeline's own end code.
  EXPECT_EQ(r.imageCodes[0], kScanNothingCaptured);
}

TEST(UsbParser, FrameSizesTheMatcherCannotHoldAreRefused) {
  const struct {
    uint16_t width, height;
  } sizes[] = {{0, 64}, {24, 64}, {160, 64}, {144, 112}, {128, 0}};
  for (const auto& s : sizes) {
    penstream::CPenStreamWriter w;
    w.Start();
    AddFrame(&w, s.width, s.height, 1);
    AddFrame(&w, s.width, s.height, 2);
    w.Stop();
    CCaptureRecorder r;
    EXPECT_EQ(r.Parse(w.Bytes()), kScanInvalidData) << s.width << "x" << s.height;
    // The image code is the invalid-data code here, unlike after a size change between two
    // acceptable frames. Comparing the whole vector also checks that the pass delivered exactly
    // one image.
    EXPECT_EQ(r.imageCodes, std::vector<_ScanError>{kScanInvalidData}) << s.width << "x" << s.height;
    EXPECT_FALSE(r.capture.IsScanInProgress());
  }
}

TEST(UsbParser, MessagesOutsideAPassReturnWrongStateAndDropTheBlock) {
  penstream::CPenStreamWriter w;
  AddFrame(&w, 128, 64, 1);
  w.Button(1);
  CCaptureRecorder r;
  EXPECT_EQ(r.Parse(w.Bytes()), kScanWrongState);
  // The button message is valid outside a pass, so the empty event list shows that the walk ended
  // at the frame before it.
  EXPECT_TRUE(r.events.empty());
  uint32_t consumed = 0;
  EXPECT_EQ(r.capture.USBParser(w.Bytes().data(), w.Bytes().size(), &consumed), kScanWrongState);
  // Only the 6-byte message header counts as consumed when a frame is refused for the wrong state.
  EXPECT_EQ(consumed, 6u);
  for (auto make : {&penstream::CPenStreamWriter::EmptyFrame, &penstream::CPenStreamWriter::Stop}) {
    penstream::CPenStreamWriter one;
    (one.*make)();
    EXPECT_EQ(r.Parse(one.Bytes()), kScanWrongState);
  }
}

TEST(UsbParser, ButtonsReportEachChangedBit) {
  penstream::CPenStreamWriter w;
  w.Button(0x03);
  w.Button(0x03);
  w.Button(0x00);
  CCaptureRecorder r;
  EXPECT_EQ(r.Parse(w.Bytes()), kScanOk);
  ASSERT_EQ(r.events.size(), 4u);
  // Each pair is the button's mask and its masked state, so pressing the second button reports 2
  // and not 1. From 0x00 to 0x03 both bits change, the repeated 0x03 changes nothing, and 0x00
  // releases both: 2 + 0 + 2 = 4 events.
  const uint32_t expected[4][2] = {{1, 1}, {2, 2}, {1, 0}, {2, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.events[i].what, "button");
    EXPECT_EQ(r.events[i].a, expected[i][0]);
    EXPECT_EQ(r.events[i].b, expected[i][1]);
  }
}

// Checks how far each message type advances the walk. Coordinates take 6 header bytes plus six
// 32-bit words, 30 in all. In the debug sums the text counts with its terminator, so "hello" takes
// 6 bytes and an empty text 1. An unknown type consumes just its header and still returns success.
TEST(UsbParser, MessageLengths) {
  const uint32_t values[6] = {7, 8, 9, 10, 11, 12};
  struct SCase {
    const char* name;
    void (*make)(penstream::CPenStreamWriter*);
    uint32_t consumed;
  } cases[] = {
      {"coordinates", [](penstream::CPenStreamWriter* w) { w->Coord(std::vector<uint32_t>{7, 8, 9, 10, 11, 12}.data()); }, 30},
      {"button", [](penstream::CPenStreamWriter* w) { w->Button(0); }, 7},
      {"debug type 2", [](penstream::CPenStreamWriter* w) { w->Debug("hello", 2, {1, 2}); }, 6 + 6 + 1 + 2},
      {"debug type 18", [](penstream::CPenStreamWriter* w) { w->Debug("", 18, {0, 3, 1, 2, 3, 4, 5, 6}); }, 6 + 1 + 1 + 2 + 6},
      {"debug type -1", [](penstream::CPenStreamWriter* w) { w->Debug("x", 0xFF, {0, 9}); }, 6 + 2 + 1 + 2},
      {"unknown type", [](penstream::CPenStreamWriter* w) { w->Message(0x4444); }, 6},
  };
  // The one recorder is shared by the cases and no pass is started, so these types must be
  // accepted outside a pass.
  CCaptureRecorder r;
  for (const SCase& c : cases) {
    penstream::CPenStreamWriter w;
    c.make(&w);
    w.Bytes();
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.insert(bytes.end(), 8, 0xEE);  // whatever follows is not read
    uint32_t consumed = 0;
    EXPECT_EQ(r.capture.USBParser(bytes.data(), bytes.size(), &consumed), kScanOk) << c.name;
    EXPECT_EQ(consumed, c.consumed) << c.name;
  }
  ASSERT_FALSE(r.events.empty());
  EXPECT_EQ(r.events[0].what, "coord");
  // Six words are sent but the callback takes four; the fourth one reported must be the fourth
  // sent, which is 10.
  EXPECT_EQ(r.events[0].d, values[3]);
}

TEST(UsbParser, DamagedBlocksStopTheWalk) {
  CCaptureRecorder r;
  // The fields are little-endian: the first two bytes read 0x0103 where 0x0102 is required,
  // although the type, 0x2001, is a valid start.
  const std::vector<uint8_t> badMagic = {0x03, 0x01, 0, 0, 0x01, 0x20};
  // The odd initial value makes sure that the 0 expected below was written by the parser.
  uint32_t consumed = 99;
  EXPECT_EQ(r.capture.USBParser(badMagic.data(), badMagic.size(), &consumed), kScanBadVersion);
  EXPECT_EQ(consumed, 0u);

  // A frame whose payload runs past the block ends the pass; it never reaches the pipeline.
  penstream::CPenStreamWriter w;
  w.Start();
  AddFrame(&w, 128, 64, 1);
  std::vector<uint8_t> bytes = w.Bytes();
  // Cutting 3 bytes from the end shortens the payload of the last frame and leaves its headers
  // whole.
  bytes.resize(bytes.size() - 3);
  EXPECT_EQ(r.Parse(bytes), kScanInvalidData);
  EXPECT_EQ(Kinds(r), (Kind{"start", "stop", "image"}));
  EXPECT_NE(r.imageCodes[0], kScanOk);
  // Cuts of 1 and 5 end inside the 6-byte header; a cut of 26 has the header but only 20 of the 24
  // body bytes.
  for (size_t cut : {1u, 5u, 6u + 20u}) {
    penstream::CPenStreamWriter one;
    one.Coord(std::vector<uint32_t>{1, 2, 3, 4, 5, 6}.data());
    EXPECT_EQ(r.capture.USBParser(one.Bytes().data(), cut, &consumed), kScanInvalidData) << cut;
  }
}

TEST(UsbParser, EmptyFramesReachTheLaterStagesBeforeAndAfterTheLine) {
  const linerender::SLineImage page = RenderPage(U"empty frames around");
  for (uint32_t before : {0u, 1u}) {
    penstream::SPassOptions pass;
    pass.emptyBefore = before;
    pass.emptyAfter = 1;
    penstream::CPenStreamWriter w;
    std::string error;
    ASSERT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << error;
    CCaptureRecorder r;
    EXPECT_EQ(r.Parse(w.Bytes()), kScanOk);
    // One empty frame always follows the line, so the estimator should count 1 without a leading
    // one and 2 with it.
    EXPECT_EQ(r.estimatorEmpties, before + 1) << before;
  }
}

TEST(UsbParser, LibraryFrame) {
  scanlib::CLineCapture closed;
  // The version text must match scan_dll_version; a refused Init leaves the library uninitialised,
  // which is why Exit then reports the wrong state.
  EXPECT_EQ(closed.Init("0.00.004", {}), kScanBadVersion);
  EXPECT_FALSE(closed.IsInitialized());
  EXPECT_EQ(closed.Exit(), kScanWrongState);
  CCaptureRecorder r;
  // The recorder's library is already initialised, so a second Init is refused even with the right
  // version.
  EXPECT_EQ(r.capture.Init(scanlib::scan_dll_version, {}), kScanWrongState);
  penstream::CPenStreamWriter w;
  // A start without a stop leaves the pass running, which the three calls after it depend on.
  w.Start();
  r.Parse(w.Bytes());
  ScanSettings settings;
  EXPECT_EQ(r.capture.UseSettings(&settings), kScanWrongState);
  EXPECT_EQ(r.capture.ResetScan(), kScanWrongState);
  // Exit during a pass ends it without an image.
  EXPECT_NE(r.capture.Exit(), kScanOk);
  EXPECT_EQ(Kinds(r), (Kind{"start"}));
}

// Two capture libraries in one process, their messages interleaved one by
// one, each give what it gives alone.
TEST(UsbParser, TwoPassesInOneProcessDoNotShareState) {
  const linerender::SLineImage pageA = RenderPage(U"first pass text");
  const linerender::SLineImage pageB = RenderPage(U"another line, other words");
  std::vector<uint8_t> streams[2];
  for (int k = 0; k < 2; ++k) {
    penstream::SPassOptions pass;
    pass.speed = k == 0 ? 14 : 19;
    penstream::CPenStreamWriter w;
    std::string error;
    ASSERT_TRUE(penstream::WritePass(k == 0 ? pageA : pageB, pass, &w, nullptr, nullptr, &error)) << error;
    streams[k] = w.Bytes();
  }
  CCaptureRecorder alone[2];
  for (int k = 0; k < 2; ++k) ASSERT_EQ(alone[k].Parse(streams[k]), kScanOk);
  CCaptureRecorder together[2];
  size_t at[2] = {0, 0};
  // Takes one message from each stream per turn; when the shorter stream runs out, the other
  // continues alone.
  while (at[0] < streams[0].size() || at[1] < streams[1].size()) {
    for (int k = 0; k < 2; ++k) {
      if (at[k] >= streams[k].size()) continue;
      uint32_t consumed = 0;
      ASSERT_EQ(together[k].capture.USBParser(streams[k].data() + at[k], streams[k].size() - at[k], &consumed),
                kScanOk);
      // A message that consumed nothing would leave the position unchanged and the loop would
      // never end.
      ASSERT_GT(consumed, 0u);
      at[k] += consumed;
    }
  }
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(together[k].strips.size(), 1u) << k;
    ASSERT_EQ(alone[k].strips.size(), 1u) << k;
    EXPECT_EQ(together[k].strips[0].gray, alone[k].strips[0].gray) << k;
    EXPECT_EQ(together[k].handOvers.size(), alone[k].handOvers.size()) << k;
    EXPECT_EQ(Kinds(together[k]), Kinds(alone[k])) << k;
  }
  // The two passes must differ when run alone, or the equalities above could hold even if the
  // instances mixed their data.
  EXPECT_NE(alone[0].strips[0].gray, alone[1].strips[0].gray);
}

}  // namespace
}  // namespace capture_test
