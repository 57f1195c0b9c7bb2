/*
 * Runs the driver engine on a simulated pen, and in places its device or firmware loader alone,
 * and checks what reaches the client. Open builds an engine whose callbacks log into events_,
 * images_ and recorded_; a test then turns the run loop with RunUntil until the awaited state
 * shows, and reads those members and the pen's own record. Time is a manual clock, so retries are
 * checked by the time slept instead of being waited for. An engine has to be reset before the next
 * one is opened and before the fixture's members go away.
 */
#include "pen/USBDriver/core_engine.h"

#include "pen/USBDriver/firmware_download.h"
#include "platform/runloop/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/usb/simulated_pen.h"
#include "testsupport/linerender/line_renderer.h"
#include "testsupport/penstream/pen_pass.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::usb::CSimulatedPen;
using platform::usb::SSimulatedPenOptions;

// One pass over a rendered line, with the trigger pressed around it and a
// coordinate message every ten frames.
const std::vector<uint8_t>& PassStream() {
  // Rendered on first use and shared by the tests that follow. A failure to open the font, render
  // or write gives an empty stream, which SetUp turns into a failed test.
  static const std::vector<uint8_t> stream = [] {
    linerender::CLineRenderer renderer;
    linerender::SRenderOptions render;
    render.pixelSize = 40;
    render.resolution = 400;
    linerender::SLineImage page;
    std::string error;
    if (!renderer.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &error) ||
        !renderer.Render(U"Pen engine test line", render, &page, &error))
      return std::vector<uint8_t>();
    penstream::SPassOptions pass;
    pass.buttons = true;
    pass.coordEvery = 10;
    penstream::CPenStreamWriter writer;
    std::vector<penstream::SFrameTruth> truth;
    if (!penstream::WritePass(page, pass, &writer, &truth, nullptr, &error)) return std::vector<uint8_t>();
    return writer.Bytes();
  }();
  return stream;
}

// One client callback as logged by Open. The use of a and b depends on what: button holds the
// button and its state, image the sequence and its code.
struct SEvent {
  std::string what;
  uint32_t a = 0, b = 0;
  bool operator==(const SEvent&) const = default;
};

// The engine on a simulated pen with the test's run loop as the client's,
// the manual clock as the process clock.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    ASSERT_FALSE(PassStream().empty()) << "the test line could not be rendered";
  }
  // The engine goes first: its callbacks capture this and write to events_ and images_, which are
  // declared after engine_ and would otherwise be destroyed before it. It must also be gone before
  // the manual clock is withdrawn.
  void TearDown() override {
    engine_.reset();
    platform::SetClock(nullptr);
  }

  // Puts an engine on a new simulated pen into engine_. The returned pointer does not own the pen,
  // which passes to the engine with its options, so it must not be used after engine_.reset().
  CSimulatedPen* Open(SSimulatedPenOptions options, bool record = false) {
    auto host = std::make_unique<CSimulatedPen>(std::move(options));
    CSimulatedPen* pen = host.get();
    SEngineOptions engineOptions;
    engineOptions.portName = "org.talvero.test.engine." + std::to_string(getpid());
    engineOptions.resourceDir = resources_;
    engineOptions.host = std::move(host);
    engineOptions.pointer = &pointer_;
    SEngineClient client;
    client.connect = [this](int32_t state) { events_.push_back({"connect", static_cast<uint32_t>(state)}); };
    client.start = [this]() -> std::optional<uint32_t> {
      events_.push_back({"start", 0});
      return 77;
    };
    client.stop = [this](uint32_t sequence) {
      events_.push_back({"stop", sequence});
      if (onStop_) onStop_();
    };
    client.button = [this](uint8_t button, uint8_t state) { events_.push_back({"button", button, state}); };
    client.coordinates = [this](uint32_t, uint32_t, uint32_t, uint32_t) { ++coordinates_; };
    client.image = [this](ScanImage* image, uint32_t sequence, int32_t code) {
      events_.push_back({"image", sequence, static_cast<uint32_t>(code)});
      // The callback hands over a bare pointer that the client has to delete; the unique_ptr takes
      // that on.
      images_.emplace_back(image);
    };
    client.recording = [record] { return record; };
    client.usbData = [this](std::vector<uint8_t> bytes) { recorded_ = std::move(bytes); };
    CCoreEngine::ECreate why;
    // Create finishes before the assignment destroys an engine still held in engine_, so two would
    // exist at once under one port name. Tests that open several pens reset engine_ first.
    engine_ = CCoreEngine::Create("engine-test", std::move(client), std::move(engineOptions), &why);
    EXPECT_TRUE(engine_);
    return pen;
  }

  // Turns the client's loop until done() (bounded, so a fault fails the test
  // instead of hanging it).
  bool RunUntil(const std::function<bool()>& done) {
    for (int turn = 0; turn < 3000 && !done(); ++turn) platform::CRunLoop::Current().RunOnce(5);
    return done();
  }
  bool Has(const std::string& what, uint32_t a) {
    for (const SEvent& e : events_)
      if (e.what == what && e.a == a) return true;
    return false;
  }
  // Folds repeats of one kind into one entry, so the order can be compared without fixing how many
  // callbacks came.
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    for (const SEvent& e : events_)
      if (kinds.empty() || kinds.back() != e.what) kinds.push_back(e.what);
    return kinds;
  }

  platform::CManualClock clock_;
  platform::pointer::CRecordingPointer pointer_;
  std::string resources_;
  std::unique_ptr<CCoreEngine> engine_;
  std::vector<SEvent> events_;
  std::vector<std::unique_ptr<ScanImage>> images_;
  std::vector<uint8_t> recorded_;
  uint32_t coordinates_ = 0;
  std::function<void()> onStop_;  // run in the client's stop callback
};

TEST_F(EngineTest, APenPluggedBeforeTheStartDeliversItsPassInOrderThenItsUnplugging) {
  SSimulatedPenOptions options;
  options.stream = PassStream();
  CSimulatedPen* pen = Open(options);
  // The trigger's release is the last event of a pass; waiting for the image alone could stop the
  // loop before it arrives.
  const SEvent released{"button", 1, 0};
  ASSERT_TRUE(RunUntil([&] { return std::find(events_.begin(), events_.end(), released) != events_.end(); }));
  EXPECT_EQ(events_.front(), (SEvent{"connect", 0}));
  EXPECT_TRUE(engine_->PenConnected());
  EXPECT_EQ(engine_->DeviceRelease(), 0x0100);
  // The release follows the stop message, so it comes after the pass's image.
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"connect", "button", "start", "stop", "image", "button"}));
  EXPECT_EQ(events_[1], (SEvent{"button", 1, 1}));  // trigger pressed
  EXPECT_TRUE(Has("stop", 77));   // the start callback's sequence
  EXPECT_TRUE(Has("image", 77));
  EXPECT_GT(coordinates_, 0u);
  ASSERT_EQ(images_.size(), 1u);
  EXPECT_GT(images_[0]->width, 0u);
  EXPECT_TRUE(std::find(events_.begin(), events_.end(), SEvent{"image", 77, 0}) != events_.end()) << "code 0";
  pen->Unplug();
  ASSERT_TRUE(RunUntil([&] { return Has("connect", 1); }));
  EXPECT_FALSE(engine_->PenConnected());
  EXPECT_EQ(clock_.Slept().count(), 0);
}

TEST_F(EngineTest, TransferFaultsLoseNoDataAndBadTransfersAreDropped) {
  // The image of a pass read without faults is the reference.
  SSimulatedPenOptions clean;
  clean.stream = PassStream();
  Open(clean);
  ASSERT_TRUE(RunUntil([&] { return !images_.empty(); }));
  const std::vector<uint8_t> reference = images_[0]->bits;
  engine_.reset();
  // The numbers say at which read the fault occurs; 0 leaves it out. Both cases must end in the
  // reference image, so the stalled read's data arrives after all and the bad transfers add
  // nothing to the stream.
  struct {
    const char* name;
    uint32_t stall, badSizes;
  } const cases[] = {{"stall on the second read", 2, 0}, {"a 3-byte and an oversized transfer", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    images_.clear();
    events_.clear();
    SSimulatedPenOptions options;
    options.stream = PassStream();
    options.stallAtRead = c.stall;
    options.badSizesAtRead = c.badSizes;
    CSimulatedPen* pen = Open(options);
    ASSERT_TRUE(RunUntil([&] { return !images_.empty(); }));
    EXPECT_EQ(images_[0]->bits, reference);
    EXPECT_EQ(pen->Record().clearedHalts, c.stall ? 1u : 0u);
    engine_.reset();
  }
}

TEST_F(EngineTest, ABusyPenIsTriedFiveTimesOneSecondApartAndConnectedOnlyWhenOpened) {
  // busy is the number of opens refused before one succeeds. With 4, the fifth and last try
  // connects; with 5, all five tries are refused and the engine gives up.
  struct {
    uint32_t busy;
    bool connects;
  } const cases[] = {{0, true}, {4, true}, {5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy);
    events_.clear();
    const auto slept = clock_.Slept();
    SSimulatedPenOptions options;
    options.busyOpens = c.busy;
    CSimulatedPen* pen = Open(options);
    // The USB thread has tried by the time the pen's record shows it.
    ASSERT_TRUE(RunUntil([&] { return pen->Record().opens + pen->Record().refusedOpens >= std::min(c.busy + 1, 5u); }));
    if (c.connects) {
      ASSERT_TRUE(RunUntil([&] { return Has("connect", 0); }));
    }
    EXPECT_EQ(engine_->PenConnected(), c.connects);
    EXPECT_EQ(Has("connect", 0), c.connects) << "connected is posted only after a successful open";
    // Pauses lie between tries, with none after the last: 0 refusals give 0 s, 4 give 4 s, and 5
    // still give 4 s.
    EXPECT_EQ(clock_.Slept() - slept, std::chrono::seconds(std::min(c.busy, 4u)));
    engine_.reset();
  }
}

TEST_F(EngineTest, VendorCommandsAreSentByteExactAndFailWithoutAPen) {
  SSimulatedPenOptions options;
  CSimulatedPen* pen = Open(options);
  ASSERT_TRUE(RunUntil([&] { return Has("connect", 0); }));
  EXPECT_TRUE(engine_->SendVendorCommand(pen::kInvertBackgroundDetectionOn));
  EXPECT_TRUE(engine_->SendVendorCommand(pen::kInvertBackgroundDetectionOff));
  const auto requests = pen->Record().vendorRequests;
  ASSERT_EQ(requests.size(), 2u);
  // The command numbers for on and off, in the order sent above. Each travels in the index field
  // of a vendor request, and a length of 0 means that no data follows.
  const uint16_t commands[] = {8, 7};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].requestType, 0x40);
    EXPECT_EQ(requests[i].request, 0xFE);
    EXPECT_EQ(requests[i].value, 0x00DE);
    EXPECT_EQ(requests[i].index, commands[i]);
    EXPECT_EQ(requests[i].length, 0);
  }
  pen->Unplug();
  ASSERT_TRUE(RunUntil([&] { return Has("connect", 1); }));
  EXPECT_FALSE(engine_->SendVendorCommand(pen::kInvertBackgroundDetectionOn));
}

TEST_F(EngineTest, ReplayingTheRecordedBytesGivesTheSameImage) {
  // The pass's record is handed over at its stop; the rest of the stream
  // (from the block holding the stop) opens the next record. That holds
  // whether the client's thread takes the stop before the receiver has saved
  // the stop's block or only after it has saved the whole stream.
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "stop taken late" : "stop taken at once");
    images_.clear();
    recorded_.clear();
    onStop_ = nullptr;
    if (late) {
      // Holds the client's thread inside the stop until the receiver has saved the whole stream,
      // for at most 2000 rounds of 1 ms. The sleep is real time, which the receiver's thread needs
      // to get its work done.
      onStop_ = [this] {
        for (int i = 0; i < 2000 && engine_->RecordedSize() < PassStream().size(); ++i) usleep(1000);
      };
    }
    SSimulatedPenOptions options;
    options.stream = PassStream();
    Open(options, /*record=*/true);
    // The receiver may still be saving bytes after the image is delivered. Only when the part
    // handed over and the part still held add up to the stream can they be joined without a gap.
    ASSERT_TRUE(RunUntil([&] {
      return !images_.empty() && !recorded_.empty() &&
             recorded_.size() + engine_->RecordedSize() == PassStream().size();
    }));
    std::vector<uint8_t> replay = recorded_;
    std::vector<uint8_t> rest(engine_->RecordedSize());
    ASSERT_TRUE(engine_->CopyRecorded(rest.data(), rest.size()));
    replay.insert(replay.end(), rest.begin(), rest.end());
    EXPECT_EQ(replay, PassStream());
    const std::vector<uint8_t> live = images_[0]->bits;
    images_.clear();
    // A stop delivered during the replay would otherwise run the waiting hook again.
    onStop_ = nullptr;
    engine_->Replay(replay.data(), replay.size());
    ASSERT_EQ(images_.size(), 1u) << "a replay on the client's thread delivers at once";
    EXPECT_EQ(images_[0]->bits, live);
    engine_.reset();
  }
}

TEST_F(EngineTest, ClosingWaitsForNoTimeOut) {
  // Time stands still on the manual clock: a close that waited for any of
  // its time-outs (the receiver's queue, the start/stop semaphore) would
  // never return.
  SSimulatedPenOptions options;
  options.stream = PassStream();
  Open(options);
  ASSERT_TRUE(RunUntil([&] { return !images_.empty(); }));
  const platform::TimePoint before = clock_.Now();
  engine_.reset();
  EXPECT_EQ(clock_.Now(), before);
  // Without a pen the receiver is suspended; closing resumes and ends it.
  SSimulatedPenOptions absent;
  absent.plugged = false;
  Open(absent);
  engine_.reset();
  EXPECT_EQ(clock_.Now(), before);
}

TEST_F(EngineTest, AStopBeforeTheUsbThreadTurnsItsLoopIsNotLost) {
  // Repeated because the outcome depends on thread timing. Whether the stop comes before or after
  // the loop starts to run, the thread must have ended when StopUSBThread returns.
  for (int i = 0; i < 20; ++i) {
    pen::SDeviceSetup setup;
    setup.host = std::make_unique<CSimulatedPen>(SSimulatedPenOptions{});
    pen::CPenApplicationDevice device(std::move(setup));
    device.StopUSBThread();  // at once, usually before the thread runs
    EXPECT_FALSE(device.ThreadRunning());
    EXPECT_FALSE(device.Connected());
  }
}

TEST_F(EngineTest, AFloodingPenFillsTheReceiversQueueAndTheExcessIsDroppedAndCounted) {
  // Nobody takes blocks from the device's queue here: the USB thread alone.
  std::vector<uint8_t> stream;
  const uint8_t ignored[6] = {0x02, 0x01, 0x00, 0x00, 0x34, 0x12};
  // 50 more than the queue holds: with no consumer, the first kReceiverQueueLimit blocks stay
  // queued and the other 50 have to be counted as dropped.
  const size_t transfers = pen::kReceiverQueueLimit + 50;
  // A transfer carries 1284 bytes, which is exactly 214 of these 6-byte messages, so the stream
  // splits into the wanted number of full transfers with no remainder.
  for (size_t i = 0; i < transfers * (1284 / 6); ++i) stream.insert(stream.end(), ignored, ignored + 6);
  SSimulatedPenOptions options;
  options.stream = stream;
  auto host = std::make_unique<CSimulatedPen>(std::move(options));
  CSimulatedPen* pen = host.get();
  pen::SDeviceSetup setup;
  setup.host = std::move(host);
  pen::CPenApplicationDevice device(std::move(setup));
  ASSERT_TRUE(RunUntil([&] { return pen->Record().transfersSent == transfers; }));
  // Stopping the thread first makes the counts final; the pen may record a transfer as sent before
  // its block has been queued or dropped.
  device.StopUSBThread();
  EXPECT_EQ(device.MessageQueue().Size(), pen::kReceiverQueueLimit);
  EXPECT_EQ(device.DroppedBlocks(), 50u);
}

// Adds a temporary resource folder whose firmware file is named after the ids of the simulated
// pen's download form, which is how the loader finds it.
class FirmwareTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    char templ[] = "/tmp/tvo-firmware-XXXXXX";
    ASSERT_TRUE(mkdtemp(templ));
    resources_ = templ;
  }
  void TearDown() override {
    // The engine is closed before its files go, and the file before the folder, because rmdir
    // removes only an empty one.
    EngineTest::TearDown();
    std::remove(pen::FirmwarePath(resources_, 0x0A93, 0x0105).c_str());
    rmdir(resources_.c_str());
  }
  std::vector<uint8_t> WriteFirmware(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // pen is opened.
    std::ofstream(pen::FirmwarePath(resources_, 0x0A93, 0x0105), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(size));
    return image;
  }
};

TEST_F(FirmwareTest, DownloadsInBlocksOf1024AndAnEmptyLastBlockThenComesBackWorking) {
  // The empty block is sent even after a full one: 2048 bytes make two full blocks and a 0, 1500
  // make 1024, 476 and a 0, and an empty file just the 0.
  struct {
    size_t size;
    std::vector<size_t> blocks;
  } const cases[] = {{2048, {1024, 1024, 0}}, {1500, {1024, 476, 0}}, {0, {0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    events_.clear();
    SSimulatedPenOptions options;
    options.downloadForm = true;
    options.expectedFirmware = WriteFirmware(c.size);
    if (c.size == 0) options.expectedFirmware = {};  // an empty image never makes a working pen
    CSimulatedPen* pen = Open(options);
    // An empty image is downloaded and followed by a reset, but no working pen appears, so connect
    // would never come; the reset is what can be awaited.
    ASSERT_TRUE(RunUntil([&] { return c.size == 0 ? pen->Record().resets > 0 : Has("connect", 0); }));
    const auto record = pen->Record();
    std::vector<size_t> sizes;
    for (const auto& b : record.dfuBlocks) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.blocks);
    std::vector<uint16_t> numbers;
    for (size_t i = 0; i < c.blocks.size(); ++i) numbers.push_back(static_cast<uint16_t>(i));
    EXPECT_EQ(record.dfuBlockNumbers, numbers);
    EXPECT_EQ(record.working, c.size != 0);
    engine_.reset();
  }
}

TEST_F(FirmwareTest, FailedDownloadsEndWithoutReenumeration) {
  // 3000 bytes would take four blocks, counting the empty one. A count of 1 below therefore shows
  // that the download stopped at the first block.
  WriteFirmware(3000);
  struct {
    const char* name;
    bool removeFile, alwaysBusy, shortStatus, errorStatus;
    pen::EDownload result;
    size_t blocks;
  } const cases[] = {
      {"always busy", false, true, false, false, pen::EDownload::kStillBusy, 1},
      {"short status reply", false, false, true, false, pen::EDownload::kBadStatus, 1},
      {"error status", false, false, false, true, pen::EDownload::kBadStatus, 1},
      {"missing file", true, false, false, false, pen::EDownload::kFileOpenFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is not written again, so this case has to stay last in the table.
    if (c.removeFile) std::remove(pen::FirmwarePath(resources_, 0x0A93, 0x0105).c_str());
    SSimulatedPenOptions options;
    options.downloadForm = true;
    options.dfuAlwaysBusy = c.alwaysBusy;
    options.dfuShortStatus = c.shortStatus;
    options.dfuErrorStatus = c.errorStatus;
    CSimulatedPen host(options);
    pen::EDownload result = pen::EDownload::kDone;
    platform::usb::SDeviceRef ref;
    auto loop = platform::CRunLoop::Make();
    // The loader needs the ref at once, so this relies on Watch reporting a pen that is already
    // plugged before it returns; the loop is never turned here.
    host.Watch({}, *loop, [&](const platform::usb::SDeviceRef& r) { ref = r; }, nullptr);
    result = pen::LoadFirmware(host, ref, resources_);
    host.StopWatching();
    EXPECT_EQ(result, c.result);
    const auto record = host.Record();
    EXPECT_EQ(record.dfuBlocks.size(), c.blocks);
    EXPECT_EQ(record.resets, 0u);
    if (c.alwaysBusy) {
      EXPECT_LE(record.statusPolls, pen::kDfuMaxPolls);
    }
  }
}

TEST(FirmwareDownload, RefusesAFileNeedingMoreThan65536BlocksBeforeAnyRequest) {
  char templ[] = "/tmp/tvo-firmware-XXXXXX";
  ASSERT_TRUE(mkdtemp(templ));
  const std::string path = pen::FirmwarePath(templ, 0x0A93, 0x0105);
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(65536 * 1024 - 1);  // 65536 full blocks and the empty one: one too many
    out.put('\0');
  }
  SSimulatedPenOptions options;
  options.downloadForm = true;
  CSimulatedPen host(options);
  auto loop = platform::CRunLoop::Make();
  platform::usb::SDeviceRef ref;
  host.Watch({}, *loop, [&](const platform::usb::SDeviceRef& r) { ref = r; }, nullptr);
  EXPECT_EQ(pen::LoadFirmware(host, ref, templ), pen::EDownload::kTooLarge);
  host.StopWatching();
  EXPECT_EQ(host.Record().dfuBlocks.size(), 0u);
  EXPECT_EQ(host.Record().statusPolls, 0u);
  std::remove(path.c_str());
  rmdir(templ);
}

}  // namespace
