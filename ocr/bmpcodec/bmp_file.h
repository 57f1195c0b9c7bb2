#pragma once

// BMP files as the image tools take them: the file's info header, palette and
// rows become one packed device-independent bitmap (rows bottom-up), and back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bmpcodec {

// Reads an uncompressed BMP of 1, 8 or 24 bits per pixel with a 40-byte info
// header. Every size and offset is checked; a top-down file is turned
// bottom-up and a short palette is filled up to the bit count's size.
bool DecodeBmpToDib(const uint8_t* data, size_t size, std::vector<uint8_t>* dib, std::string* error);
// Puts a packed DIB of 1 or 8 bits per pixel into the form the image
// library reads, which takes no palette into account: a 1-bit image gets
// bit 0 for the darker of its two colours (ink), its bits flipped when the
// file had it the other way round; an 8-bit image gets each pixel's grey
// level (the luminance of its palette colour) and a plain grey palette.
// 24-bit images are left as they are.
void UseLibraryPalette(std::vector<uint8_t>* dib);
// The BMP file of a packed DIB of 1, 8 or 24 bits per pixel.
bool EncodeDibToBmp(const uint8_t* dib, std::vector<uint8_t>* file, std::string* error);

}  // namespace bmpcodec
