/*
 * Appends pen messages to one growing byte buffer. Each message call writes a header through
 * Message and then its own fields, numbers low byte first through U16 and U32, so the stream holds
 * the messages in the order of the calls; nothing here enforces a sensible order. The run-length
 * coder stands apart from the class: a caller hands its bytes to Frame as the payload.
 */
#include "testsupport/penstream/pen_stream_writer.h"

namespace penstream {

namespace {
constexpr uint16_t kMagic = 0x0102;
}

void CPenStreamWriter::U16(uint32_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void CPenStreamWriter::U32(uint32_t v) {
  U16(v & 0xFFFF);
  U16(v >> 16);
}

void CPenStreamWriter::Message(uint16_t type) {
  U16(kMagic);
  U16(0);
  U16(type);
}

void CPenStreamWriter::Start() { Message(0x2001); }
void CPenStreamWriter::Stop() { Message(0x2002); }
void CPenStreamWriter::EmptyFrame() { Message(0x2006); }

void CPenStreamWriter::Frame(uint32_t stamp, uint16_t width, uint16_t height, uint16_t flags,
                             const std::vector<uint8_t>& payload) {
  Message(0x2000);
  U32(stamp);
  U32(0);
  U16(width);
  U16(height);
  U16(flags);
  U16(static_cast<uint32_t>(payload.size()));
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void CPenStreamWriter::Coord(const uint32_t values[6]) {
  Message(0x1000);
  for (int i = 0; i < 6; ++i) U32(values[i]);
}

void CPenStreamWriter::Button(uint8_t state) {
  Message(0x3000);
  bytes_.push_back(state);
}

void CPenStreamWriter::Debug(std::string_view text, uint8_t type, const std::vector<uint8_t>& value) {
  Message(0x0000);
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
  bytes_.push_back(type);
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

std::vector<uint8_t> EncodeFrameRle(const std::vector<uint8_t>& pixels, bool* startsWhite) {
  std::vector<uint8_t> nibbles;
  *startsWhite = pixels.empty() || pixels[0] == 0;
  size_t i = 0;
  while (i < pixels.size()) {
    const bool black = pixels[i] != 0;
    size_t run = 0;
    while (i < pixels.size() && (pixels[i] != 0) == black) ++run, ++i;
    while (run >= 15) {
      nibbles.push_back(15);
      run -= 15;
    }
    // The rest is written even when it is 0, since a nibble of 15 means that the run goes on: a
    // run of 15 gives 15, 0 and a run of 32 gives 15, 15, 2.
    nibbles.push_back(static_cast<uint8_t>(run));
  }
  // An odd count leaves the last high nibble 0: nibbles 3, 5, 2 give the bytes 0x53, 0x02.
  std::vector<uint8_t> bytes((nibbles.size() + 1) / 2, 0);
  for (size_t n = 0; n < nibbles.size(); ++n) bytes[n / 2] |= static_cast<uint8_t>(nibbles[n] << (4 * (n % 2)));
  return bytes;
}

}  // namespace penstream
