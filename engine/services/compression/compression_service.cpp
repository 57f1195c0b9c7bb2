/*
 * Offers checksums, zlib's one-shot buffer calls and a reader and writer of gzip files behind one
 * interface. The gzip framing is handled here: zlib sees raw deflate data, while the header,
 * checksum and size are read and written around it. A stream is opened for reading or for writing,
 * moves its data through one z_stream, and is finished and freed by closing it. Input without the
 * gzip magic is passed through unchanged. A failure is kept in the stream, so later calls on it
 * see it too.
 */
#include "engine/services/compression/compression_service.h"

#include "engine/foundation/checksums/crc.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/byte_order.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Size of the input and output buffers alike. FlushOut derives the pending byte count from it, so
// the allocations in my_gz_open must use the same value.
constexpr unsigned kBufferSize = 16384;
constexpr unsigned char kGzipMagic[2] = {0x1F, 0x8B};

// Header flag bits (RFC 1952).
constexpr int kHeadCrc = 0x02;
constexpr int kExtraField = 0x04;
constexpr int kOriginalName = 0x08;
constexpr int kComment = 0x10;
// Bits 5 to 7. A header that sets one of them, such as flags 0x20, is rejected, since what follows
// it could not be skipped correctly.
constexpr int kReserved = 0xE0;

}  // namespace

struct gz_stream {
  z_stream z{};
  // Sticky: Z_OK while work can go on, Z_STREAM_END once a member has been read and its trailer
  // matched, otherwise the failure that stops further reads or writes.
  int error = Z_OK;
  bool endOfFile = false;
  bool transparent = false;
  // Set once deflateInit2 or inflateInit2 has succeeded, so that the destructor never ends a
  // z_stream that was not set up.
  bool streamReady = false;
  char mode = 0;
  FILE* file = nullptr;
  std::unique_ptr<unsigned char[]> in;
  std::unique_ptr<unsigned char[]> out;
  uLong crc = 0;
  std::wstring path;

  ~gz_stream() {
    if (streamReady) {
      if (mode == 'w') {
        deflateEnd(&z);
      } else {
        inflateEnd(&z);
      }
    }
    if (file != nullptr) {
      fclose(file);
    }
  }

  // The next byte of the file through the input buffer; -1 at the end or on
  // a read error (which is remembered).
  int GetByte() {
    if (endOfFile) {
      return -1;
    }
    if (z.avail_in == 0) {
      const size_t n = fread(in.get(), 1, kBufferSize, file);
      if (n == 0) {
        endOfFile = true;
        if (ferror(file)) {
          error = Z_ERRNO;
        }
        return -1;
      }
      z.avail_in = static_cast<uInt>(n);
      z.next_in = in.get();
    }
    --z.avail_in;
    return *z.next_in++;
  }

  // Reads the 32-bit little-endian value of the trailer.
  bool GetLong(uLong& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = GetByte();
      if (c < 0) {
        return false;
      }
      // Lowest byte first: 78 56 34 12 gives 0x12345678.
      value |= static_cast<uLong>(c) << (8 * i);
    }
    return true;
  }

  // Parses a member header at the current position. Without the magic the
  // bytes read so far stay in the input buffer and are delivered as they
  // stand.
  void CheckHeader() {
    // Make sure two bytes are buffered so that a file without the magic
    // loses nothing.
    if (z.avail_in < 2) {
      // One leftover byte moves to the front of the buffer, so the read below appends the next
      // bytes behind it.
      if (z.avail_in == 1) {
        in[0] = *z.next_in;
      }
      const size_t n = fread(in.get() + z.avail_in, 1, kBufferSize - z.avail_in, file);
      if (n == 0 && ferror(file)) {
        error = Z_ERRNO;
      }
      z.avail_in += static_cast<uInt>(n);
      z.next_in = in.get();
      if (z.avail_in < 2) {
        // Nothing or one byte: too short for a member, read as it stands.
        transparent = true;
        return;
      }
    }
    if (z.next_in[0] != kGzipMagic[0] || z.next_in[1] != kGzipMagic[1]) {
      transparent = true;
      return;
    }
    z.avail_in -= 2;
    z.next_in += 2;
    const int method = GetByte();
    const int flags = GetByte();
    // GetByte gives -1 at the end of the file, so a file that stops after the magic fails here
    // too. The error does not fail the open; the first gzread reports it as -1.
    if (method != Z_DEFLATED || flags < 0 || (flags & kReserved) != 0) {
      error = Z_DATA_ERROR;
      return;
    }
    for (int i = 0; i < 6; ++i) {
      GetByte();  // time, extra flags, operating system
    }
    if ((flags & kExtraField) != 0) {
      const int low = GetByte();
      const int high = GetByte();
      // The length is two bytes, low byte first: 05 01 means 261 bytes to skip. A missing byte
      // counts as length 0, and the end-of-file check below then reports the damage.
      int length = (low < 0 || high < 0) ? 0 : low | (high << 8);
      while (length-- > 0 && GetByte() >= 0) {
      }
    }
    if ((flags & kOriginalName) != 0) {
      int c;
      // Stops at the terminating zero and also at -1, so an unterminated name cannot loop forever.
      while ((c = GetByte()) > 0) {
      }
    }
    if ((flags & kComment) != 0) {
      int c;
      while ((c = GetByte()) > 0) {
      }
    }
    if ((flags & kHeadCrc) != 0) {
      GetByte();
      GetByte();
    }
    // endOfFile is set only when a byte was asked for and none came, so this means a truncated
    // header, not a file that ends right behind a complete one.
    if (endOfFile) {
      error = Z_DATA_ERROR;
    }
  }

  // Writes the filled part of the output buffer and makes the whole buffer free again. With
  // nothing pending it only resets the pointers. After a failed write the error stays set, so
  // gzwrite refuses more data and gzclose writes no trailer.
  bool FlushOut() {
    const size_t pending = kBufferSize - z.avail_out;
    if (pending != 0 && fwrite(out.get(), 1, pending, file) != pending) {
      error = Z_ERRNO;
      return false;
    }
    z.next_out = out.get();
    z.avail_out = kBufferSize;
    return true;
  }
};

namespace {

bool PutLong(FILE* file, uLong value) {
  unsigned char bytes[4];
  PutLeU32(bytes, static_cast<uint32_t>(value));
  return fwrite(bytes, 1, 4, file) == 4;
}

class BZLibImpl final : public IBZLib {
public:
  uint32_t crc32(uint32_t start, const unsigned char* data, unsigned int length) override {
    return Crc32(start, data, length);
  }

  void crc48(uint32_t start, const unsigned char* data, unsigned int length, unsigned char* out) override {
    Crc48(start, data, length, out);
  }

  int compress(unsigned char* dest, uint32_t* destLength, const unsigned char* source,
               uint32_t sourceLength) override {
    return OneShot(::compress, dest, destLength, source, sourceLength);
  }

  int uncompress(unsigned char* dest, uint32_t* destLength, const unsigned char* source,
                 uint32_t sourceLength) override {
    return OneShot(::uncompress, dest, destLength, source, sourceLength);
  }

  // Returns null on any failure; until release() the unique_ptr cleans up whatever was already
  // acquired. In the mode text later letters override earlier ones and unknown ones such as "b"
  // are ignored here: "wb9" writes at level 9. The caller ends the returned stream with gzclose.
  gz_stream* my_gz_open(const wchar_t* path, const wchar_t* mode, int offset) override {
    if (path == nullptr || mode == nullptr || offset < 0) {
      return nullptr;
    }
    std::unique_ptr<gz_stream> s(new (std::nothrow) gz_stream);
    if (!s) {
      return nullptr;
    }
    s->path = path;
    s->crc = ::crc32(0L, Z_NULL, 0);
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    for (const wchar_t* p = mode; *p != 0; ++p) {
      if (*p == L'r') {
        s->mode = 'r';
      } else if (*p == L'w' || *p == L'a') {
        s->mode = 'w';
      } else if (*p >= L'0' && *p <= L'9') {
        level = *p - L'0';
      } else if (*p == L'f') {
        strategy = Z_FILTERED;
      } else if (*p == L'h') {
        strategy = Z_HUFFMAN_ONLY;
      }
    }
    if (s->mode == 0) {
      return nullptr;
    }
    s->in.reset(new (std::nothrow) unsigned char[kBufferSize]);
    if (!s->in) {
      return nullptr;
    }
    if (s->mode == 'w') {
      s->out.reset(new (std::nothrow) unsigned char[kBufferSize]);
      // The negative window bits select raw deflate without zlib's own wrapper, because the gzip
      // header and trailer are written separately.
      if (!s->out || deflateInit2(&s->z, level, Z_DEFLATED, -kGzipDeflateWindowBits, kGzipDeflateMemoryLevel,
                                  strategy) != Z_OK) {
        return nullptr;
      }
      s->z.next_out = s->out.get();
      s->z.avail_out = kBufferSize;
    } else {
      s->z.next_in = s->in.get();
      if (inflateInit2(&s->z, -MAX_WBITS) != Z_OK) {
        return nullptr;
      }
    }
    s->streamReady = true;

    // Opened after zlib is ready, so a failed initialisation leaves an existing file untouched.
    s->file = BFile_OpenFILE(path, mode);
    if (s->file == nullptr || fseeko(s->file, offset, SEEK_SET) != 0) {
      return nullptr;
    }
    if (s->mode == 'w') {
      if (fwrite(kGzipMemberHeader, 1, sizeof kGzipMemberHeader, s->file) != sizeof kGzipMemberHeader) {
        return nullptr;
      }
    } else {
      s->CheckHeader();
    }
    return s.release();
  }

  int gzclose(gz_stream* s) override {
    if (s == nullptr) {
      return Z_STREAM_ERROR;
    }
    // The stream is freed on every path from here, whatever the result, so the caller must not use
    // it again.
    std::unique_ptr<gz_stream> owner(s);
    int result = Z_OK;
    if (s->mode == 'w') {
      result = s->error == Z_OK ? Finish(*s) : s->error;
    }
    FILE* file = s->file;
    // Cleared so that the destructor does not close the file a second time. The close is done here
    // because buffered writes can fail in it and the result must reach the caller.
    s->file = nullptr;
    if (fclose(file) != 0 && result == Z_OK) {
      result = Z_ERRNO;
    }
    return result;
  }

  // Returns the bytes produced, 0 at the end, or -1 on failure. When an error follows some output,
  // that output is returned first and the next call gives -1. The trailer is compared when inflate
  // reports the end of the data, which can be one call after the last byte, so a caller that wants
  // it checked reads until 0 or -1.
  int gzread(gz_stream* s, void* buffer, unsigned int length) override {
    if (s == nullptr || s->mode != 'r' || (buffer == nullptr && length != 0)) {
      return Z_STREAM_ERROR;
    }
    if (s->error == Z_DATA_ERROR || s->error == Z_ERRNO) {
      return -1;
    }
    if (s->error == Z_STREAM_END || length == 0) {
      return 0;
    }
    auto* start = static_cast<unsigned char*>(buffer);
    if (s->transparent) {
      return ReadStored(*s, start, length);
    }
    s->z.next_out = start;
    s->z.avail_out = length;
    while (s->z.avail_out != 0) {
      if (s->z.avail_in == 0 && !s->endOfFile) {
        const size_t n = fread(s->in.get(), 1, kBufferSize, s->file);
        if (n == 0) {
          s->endOfFile = true;
          if (ferror(s->file)) {
            s->error = Z_ERRNO;
            break;
          }
        }
        s->z.avail_in = static_cast<uInt>(n);
        s->z.next_in = s->in.get();
      }
      const int result = inflate(&s->z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        // The checksum must cover this call's output before it is compared with the trailer.
        // Moving start to next_out then makes the update after the loop add nothing.
        s->crc = ::crc32(s->crc, start, static_cast<uInt>(s->z.next_out - start));
        start = s->z.next_out;
        uLong crc = 0;
        uLong size = 0;
        // The trailer holds the size modulo 2^32, so total_out is masked: 5 GiB of output is
        // stored as 1073741824.
        if (!s->GetLong(crc) || !s->GetLong(size) || crc != s->crc || size != (s->z.total_out & 0xFFFFFFFFu)) {
          s->error = Z_DATA_ERROR;
        } else {
          s->error = Z_STREAM_END;
        }
        break;
      }
      // Z_BUF_ERROR only says that inflate could make no progress; the next round refills the
      // input. It counts as damage only once the file has ended, as tested below.
      if (result != Z_OK && result != Z_BUF_ERROR) {
        s->error = Z_DATA_ERROR;
        break;
      }
      if (s->endOfFile && s->z.avail_in == 0 && result == Z_BUF_ERROR) {
        // The member stops before its end: corrupt, not a short success.
        s->error = Z_DATA_ERROR;
        break;
      }
    }
    s->crc = ::crc32(s->crc, start, static_cast<uInt>(s->z.next_out - start));
    const int produced = static_cast<int>(length - s->z.avail_out);
    if (produced == 0 && (s->error == Z_DATA_ERROR || s->error == Z_ERRNO)) {
      return -1;
    }
    return produced;
  }

  // Returns length, or 0 on failure. Compressed bytes may stay in the output buffer or inside
  // deflate until gzclose, so a full count does not mean that the data is in the file.
  int gzwrite(gz_stream* s, void* buffer, unsigned int length) override {
    if (s == nullptr || s->mode != 'w' || s->error != Z_OK || (buffer == nullptr && length != 0)) {
      return 0;
    }
    s->z.next_in = static_cast<Bytef*>(buffer);
    s->z.avail_in = length;
    while (s->z.avail_in != 0) {
      if (s->z.avail_out == 0 && !s->FlushOut()) {
        return 0;
      }
      if (deflate(&s->z, Z_NO_FLUSH) != Z_OK) {
        s->error = Z_STREAM_ERROR;
        return 0;
      }
    }
    // Runs over the uncompressed data, as the trailer requires, and only after deflate has taken
    // the whole buffer.
    s->crc = ::crc32(s->crc, static_cast<const Bytef*>(buffer), length);
    return static_cast<int>(length);
  }

private:
  // zlib's one-shot calls with the size passed in and out as 32 bits.
  static int OneShot(int (*call)(Bytef*, uLongf*, const Bytef*, uLong), unsigned char* dest, uint32_t* destLength,
                     const unsigned char* source, uint32_t sourceLength) {
    if (destLength == nullptr) {
      return Z_STREAM_ERROR;
    }
    // uLongf can be wider than 32 bits, so zlib gets a local of its own type instead of a cast
    // pointer. On entry it is the capacity of dest, on return the size used.
    uLongf size = *destLength;
    const int result = call(dest, &size, source, sourceLength);
    *destLength = static_cast<uint32_t>(size);
    return result;
  }

  // Serves the bytes CheckHeader buffered first, then reads straight into the caller's memory. For
  // a file holding "hello", a read of 3 gives "hel" from the buffer, a read of 10 then gives "lo"
  // and returns 2, and the next returns 0.
  static int ReadStored(gz_stream& s, unsigned char* out, unsigned int length) {
    unsigned int done = 0;
    const unsigned int buffered = s.z.avail_in < length ? s.z.avail_in : length;
    if (buffered != 0) {
      memcpy(out, s.z.next_in, buffered);
      s.z.next_in += buffered;
      s.z.avail_in -= buffered;
      done = buffered;
    }
    if (done < length && !s.endOfFile) {
      const size_t n = fread(out + done, 1, length - done, s.file);
      if (n == 0) {
        s.endOfFile = true;
        if (ferror(s.file)) {
          s.error = Z_ERRNO;
          return done == 0 ? -1 : static_cast<int>(done);
        }
      }
      done += static_cast<unsigned int>(n);
    }
    return static_cast<int>(done);
  }

  // Drains deflate and then writes the checksum and the input size, in that order. Z_OK and
  // Z_BUF_ERROR mean the output buffer is full, so it is flushed and deflate called again.
  static int Finish(gz_stream& s) {
    s.z.next_in = nullptr;
    s.z.avail_in = 0;
    for (;;) {
      const int result = deflate(&s.z, Z_FINISH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        return result;
      }
      // Noted before the flush, because the call that ends the stream also leaves its last bytes
      // in the buffer.
      const bool done = result == Z_STREAM_END;
      if (!s.FlushOut()) {
        return Z_ERRNO;
      }
      if (done) {
        break;
      }
    }
    if (!PutLong(s.file, s.crc) || !PutLong(s.file, s.z.total_in & 0xFFFFFFFFu)) {
      return Z_ERRNO;
    }
    return Z_OK;
  }
};

}  // namespace

IBZLib* GetZLImpl() {
  // One shared instance, created on the first call and owned here, so callers must not delete it.
  // It has no fields; the state of an open file is in its gz_stream.
  static BZLibImpl service;
  return &service;
}

IBZLib* GetZL() { return GetZLImpl(); }
