#pragma once
// Checksums of bytes. These are plain functions of the bytes: the compression
// service offers the same values through its interface, and code below the
// services (glossary URIs) calls these directly.

#include <cstddef>
#include <cstdint>

// zlib's CRC-32 (the one of gzip and PNG), continued from start (0 for a new
// sum); 0 for null data.
uint32_t Crc32(uint32_t start, const unsigned char* data, size_t length);

// A 48-bit check: the low 24 bits of the CRC-32 of the first half of the
// bytes, then those of the second half (the longer one for an odd length),
// each big-endian, into out[0..5].
void Crc48(uint32_t start, const unsigned char* data, size_t length, unsigned char out[6]);
