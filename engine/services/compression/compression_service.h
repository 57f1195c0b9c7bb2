#pragma once
// The compression service: zlib's CRC-32 and one-shot compression, a 48-bit
// check value made of two CRC-32 values, and gzip members that begin at any
// byte offset of a file (glossary sources carry their records as a gzip
// member behind a plain header).
//
// Results follow zlib: 0 success, -1 a file error, -2 a bad stream, -3
// corrupt data, -4 out of memory, -5 a buffer too small.

#include <cstdint>

// The header of every gzip member written here: deflate, no name, no time,
// no flags, made on Unix. Writers that lay out a member themselves use it
// so that their bytes match the service's.
inline constexpr unsigned char kGzipMemberHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x03};
// The window and memory sizes of the service's raw deflate streams.
inline constexpr int kGzipDeflateWindowBits = 15;
inline constexpr int kGzipDeflateMemoryLevel = 8;

// A gzip stream over a file; opaque to callers. Made by my_gz_open,
// released by gzclose.
struct gz_stream;

class IBZLib {
public:
  // CRC-32 (ISO 3309 polynomial, reflected, final complement) of `length`
  // bytes continuing from `start`; 0 starts a new value. Null data gives 0.
  virtual uint32_t crc32(uint32_t start, const unsigned char* data, unsigned int length) = 0;
  // Six bytes into `out`: the low 24 bits of the CRC-32 of the first half
  // (length / 2 bytes) and of the second half, both from `start`, each most
  // significant byte first.
  virtual void crc48(uint32_t start, const unsigned char* data, unsigned int length, unsigned char* out) = 0;
  // One-shot compression at the default level and decompression. The size
  // holds the destination's capacity on entry and the bytes written on
  // return.
  virtual int compress(unsigned char* dest, uint32_t* destLength, const unsigned char* source,
                       uint32_t sourceLength) = 0;
  virtual int uncompress(unsigned char* dest, uint32_t* destLength, const unsigned char* source,
                         uint32_t sourceLength) = 0;
  // Opens a gzip stream whose member begins `offset` bytes into the file.
  // Mode letters: 'r' reads; 'w' or 'a' writes; '0'-'9' the level; 'f'
  // filtered, 'h' Huffman only. The mode goes to the file opener unchanged,
  // so "w" empties the file and "a" appends. Reading a file that holds no
  // gzip magic at the offset delivers its bytes from there as they stand.
  // Null on any failure.
  virtual gz_stream* my_gz_open(const wchar_t* path, const wchar_t* mode, int offset) = 0;
  // Writing: compresses what is left, writes the trailer (CRC-32 and length,
  // little-endian). Closes the file and frees the stream.
  virtual int gzclose(gz_stream* stream) = 0;
  // Up to `length` decompressed bytes; 0 at the end, -1 on a read or data
  // error (also a trailer that does not match the data).
  virtual int gzread(gz_stream* stream, void* buffer, unsigned int length) = 0;
  // Bytes consumed, 0 on error.
  virtual int gzwrite(gz_stream* stream, void* buffer, unsigned int length) = 0;

protected:
  ~IBZLib() = default;
};

// The process-wide service, created on first use (also during static
// initialisation); safe from any thread. The same object on every call.
IBZLib* GetZL();
IBZLib* GetZLImpl();
