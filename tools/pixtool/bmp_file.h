#pragma once

// BMP files as the image tools take them: the file's info header, palette and
// rows become one packed device-independent bitmap (rows bottom-up), and back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pixtool {

// Reads an uncompressed BMP of 1, 8 or 24 bits per pixel with a 40-byte info
// header. Every size and offset is checked; a top-down file is turned
// bottom-up and a short palette is filled up to the bit count's size.
bool DecodeBmpToDib(const uint8_t* data, size_t size, std::vector<uint8_t>* dib, std::string* error);
// The BMP file of a packed DIB of 1, 8 or 24 bits per pixel.
bool EncodeDibToBmp(const uint8_t* dib, std::vector<uint8_t>* file, std::string* error);

}  // namespace pixtool
