#pragma once

// Builds the byte stream a pen sends over USB: little-endian messages of a
// magic, a spare word and a type, with frames as run-length codes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace penstream {

class CPenStreamWriter {
 public:
  void Start();
  void Stop();
  void EmptyFrame();
  // Frame message with its payload as given (sizes are not checked here, so
  // that damaged streams can be made too).
  void Frame(uint32_t stamp, uint16_t width, uint16_t height, uint16_t flags, const std::vector<uint8_t>& payload);
  void Coord(const uint32_t values[6]);
  void Button(uint8_t state);
  // Debug record: text, NUL, type byte, then the value bytes as given.
  void Debug(std::string_view text, uint8_t type, const std::vector<uint8_t>& value);
  void Message(uint16_t type);  // a bare header of any type

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  void U16(uint32_t v);
  void U32(uint32_t v);
  std::vector<uint8_t> bytes_;
};

// Run-length code of a frame: pixels row after row, nonzero for black.
// Runs alternate white and black, starting with the colour of the first
// pixel (startsWhite); each run is written as nibbles of 15 while 15 or more
// remain, then one nibble of the rest, low nibble of each byte first.
std::vector<uint8_t> EncodeFrameRle(const std::vector<uint8_t>& pixels, bool* startsWhite);

}  // namespace penstream
