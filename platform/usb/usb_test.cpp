/*
 * Checks the parts of the USB code that work without a device or a run loop: the translation of
 * libusb codes, the cutting of a stream into transfers, the counting of passes and the reading of
 * the simulation setting. The streams are put together by hand from 6-byte start and stop messages
 * and the frames that Frame builds.
 */
#include "platform/usb/libusb_host.h"
#include "platform/usb/simulated_pen.h"

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

namespace platform::usb {
namespace {

TEST(LibusbHost, MapsLibusbErrorsAndTransferStatesToResults) {
  // Error codes and transfer states are separate libusb enumerations whose numbers mean different
  // things, hence two tables and two mapping functions. Here several codes may share a result: a
  // device not found counts as no device.
  struct {
    int code;
    EResult result;
  } const errors[] = {
      {LIBUSB_SUCCESS, EResult::kOk},
      {LIBUSB_ERROR_BUSY, EResult::kExclusiveAccess},
      {LIBUSB_ERROR_NO_DEVICE, EResult::kNoDevice},
      {LIBUSB_ERROR_NOT_FOUND, EResult::kNoDevice},
      {LIBUSB_ERROR_ACCESS, EResult::kNotPermitted},
      {LIBUSB_ERROR_PIPE, EResult::kPipeStalled},
      {LIBUSB_ERROR_IO, EResult::kNotResponding},
      {LIBUSB_ERROR_TIMEOUT, EResult::kTimeout},
      {LIBUSB_ERROR_OVERFLOW, EResult::kOverrun},
      {LIBUSB_ERROR_INTERRUPTED, EResult::kAborted},
      {LIBUSB_ERROR_NO_MEM, EResult::kError},
      {LIBUSB_ERROR_OTHER, EResult::kError},
  };
  for (const auto& c : errors) EXPECT_EQ(MapLibusbError(c.code), c.result) << c.code;
  struct {
    int status;
    EResult result;
  } const states[] = {
      {LIBUSB_TRANSFER_COMPLETED, EResult::kOk},     {LIBUSB_TRANSFER_STALL, EResult::kPipeStalled},
      {LIBUSB_TRANSFER_NO_DEVICE, EResult::kNoDevice}, {LIBUSB_TRANSFER_CANCELLED, EResult::kAborted},
      {LIBUSB_TRANSFER_OVERFLOW, EResult::kOverrun},  {LIBUSB_TRANSFER_TIMED_OUT, EResult::kTimeout},
      {LIBUSB_TRANSFER_ERROR, EResult::kNotResponding},
  };
  for (const auto& c : states) EXPECT_EQ(MapTransferStatus(c.status), c.result) << c.status;
}

// Builds a 22-byte header followed by payload bytes of 0x11. The stamp lies low byte first in
// bytes 6 to 9 and the payload length in bytes 20 and 21, so 500 (0x01F4) is stored as F4 01.
std::vector<uint8_t> Frame(uint32_t stamp, uint16_t payload) {
  std::vector<uint8_t> m = {0x02, 0x01, 0, 0, 0x00, 0x20, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
                            static_cast<uint8_t>(stamp >> 16), static_cast<uint8_t>(stamp >> 24), 0, 0, 0, 0, 16, 0,
                            64, 0, 1, 0, static_cast<uint8_t>(payload), static_cast<uint8_t>(payload >> 8)};
  m.resize(m.size() + payload, 0x11);
  return m;
}

TEST(SimulatedPen, SplitsTheStreamIntoTransfersOfWholeMessagesPacedByFrameStamps) {
  std::vector<uint8_t> stream = {0x02, 0x01, 0, 0, 0x01, 0x20};  // start
  // The stamps run 1000, 16000, 31000, 46000, 61000.
  for (uint32_t i = 0; i < 5; ++i) {
    const std::vector<uint8_t> f = Frame(1000 + 15000 * i, 500);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const std::vector<uint8_t> stop = {0x02, 0x01, 0, 0, 0x02, 0x20};
  stream.insert(stream.end(), stop.begin(), stop.end());
  // The first transfer takes 6 + 2 * 522 = 1050 bytes, as a third frame would make 1572, over the
  // limit of 1286. The second takes 1044, and the last frame with the stop takes 528.
  const std::vector<STransfer> transfers = SplitIntoTransfers(stream, kSimTransferLimit);
  // 522-byte frames: two to a transfer (the start rides with the first two).
  ASSERT_EQ(transfers.size(), 3u);
  size_t total = 0;
  for (const STransfer& t : transfers) {
    EXPECT_LE(t.bytes.size(), kSimTransferLimit);
    // A transfer cut inside a payload would begin with 0x11 instead.
    EXPECT_EQ(t.bytes[0], 0x02);
    total += t.bytes.size();
  }
  EXPECT_EQ(total, stream.size());
  EXPECT_EQ(transfers[0].delayMicros, 0u);
  // The delay runs between the last frames of neighbouring transfers, counted from 0: 46000 -
  // 16000 here, then 61000 - 46000 for the next.
  EXPECT_EQ(transfers[1].delayMicros, 30000u);  // from frame 1 to frame 3
  EXPECT_EQ(transfers[2].delayMicros, 15000u);  // frame 4 alone
}

TEST(SimulatedPen, CountsThePassesOfItsStreamUpToADamagedTail) {
  const std::vector<uint8_t> start = {0x02, 0x01, 0, 0, 0x01, 0x20}, stop = {0x02, 0x01, 0, 0, 0x02, 0x20};
  const std::vector<uint8_t> frame = Frame(1000, 40);
  std::vector<uint8_t> stream;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto* m : {&start, &frame, &stop}) stream.insert(stream.end(), m->begin(), m->end());
  }
  EXPECT_EQ(CountPasses(stream), 3u);
  // A frame cut short ends the count: nothing after it reaches the client.
  std::vector<uint8_t> cut(stream.begin(), stream.begin() + 2 * 6 + 2 * static_cast<long>(frame.size()) - 1);
  // A pass is 6 + 62 + 6 = 74 bytes, so the cut at 135 leaves 55 bytes of the second frame. The 6
  // stop bytes bring it to 61, still one short of a whole frame, so this stop must not be counted.
  cut.insert(cut.end(), stop.begin(), stop.end());
  EXPECT_EQ(CountPasses(cut), 1u);
  EXPECT_EQ(CountPasses({}), 0u);
}

TEST(SimulatedPen, ReadsItsSettingAndRefusesUnknownOrBadValues) {
  SSimulatedPenOptions options;
  std::string error;
  EXPECT_TRUE(ParseSimulation("paced=1,busy=3,stall=2,download=0,hold=/run/go", &options, &error)) << error;
  EXPECT_TRUE(options.paced);
  EXPECT_EQ(options.holdUntil, "/run/go");
  EXPECT_EQ(options.busyOpens, 3u);
  EXPECT_EQ(options.stallAtRead, 2u);
  // Numbers are decimal digits: no sign, no blanks (strtoul would read
  // "-18446744073709551615" as 1). A file setting must name a readable file.
  for (const char* bad : {"colour=red", "busy=x", "stream=/nonexistent/file", "busy=-1", "busy=+5", "stall= 2",
                          "unplug-after=-0", "busy=-18446744073709551615", "busy=1000001", "stream=/",
                          "firmware=/tmp", "hold=", "hold"}) {
    EXPECT_FALSE(ParseSimulation(bad, &options, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  // The largest accepted count, one below the refused 1000001; leading zeros do no harm.
  EXPECT_TRUE(ParseSimulation("busy=1000000,stall=0007", &options, &error)) << error;
  EXPECT_EQ(options.busyOpens, 1000000u);
  EXPECT_EQ(options.stallAtRead, 7u);
  EXPECT_FALSE(ParseSimulation("stream=/", &options, &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::usb
