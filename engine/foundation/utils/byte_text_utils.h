#pragma once
// Plain byte and text helpers shared by the engine's formats: the engine's
// case rule for single characters, big- and little-endian integers of 1 to
// 4 bytes, bit access in byte buffers (bit 0 is the most significant bit of
// byte 0), digits, two letter alphabets that carry bits as text, guarded
// heap blocks, the engine's quicksort, small string helpers, platform
// figures and a word scrambler.

#include <cstdint>

// The engine's case rule (never the locale).
unsigned char my_tolower(unsigned char c);
wchar_t my_towlower(wchar_t c);
int my_wcslwr(const wchar_t* src, wchar_t* dst);
// ASCII lowering, what the C library does in the engine's "C" locale.
char* strlwr(char* text);
char* to_lower(char* text);
int my_stricmp(const char* a, const char* b);
int my_strnicmp(const char* a, const char* b, int n);

unsigned bytes2int(const unsigned char* p, int n);
void int2bytes(unsigned char* p, unsigned value, int n);
unsigned bytes2intLE(const unsigned char* p, int n);
int int2bytesLE(unsigned char* p, unsigned value, int n);

inline bool get_flag(unsigned a, unsigned b) {
  return (a & b) != 0;
}
inline unsigned char count2bit(int p) {
  return static_cast<unsigned char>(1u << (7 - p % 8));
}
bool get_buf_bit(const unsigned char* buf, int p);
void set_buf_bit(unsigned char* buf, int p, bool value);
unsigned get_buf_bits(const unsigned char* buf, int& p, int n);
// buf is a block from the C heap of capacity bytes; grown (to capacity * 2
// + 4) when the bits do not fit. On failure null is returned and buf stays
// the caller's, unchanged.
unsigned char* set_buf_bits(unsigned char*& buf, int& capacity, int& p, int n, unsigned value);

int hex2int(wchar_t c);
int dec2int(char c);
char int2hex(int value);
// At most count digits from pos; stop := the first non-digit, or -1 after
// count digits. -1 when no digit was read; INT32_MAX for a value above it.
int get_hex(const char* text, int& pos, int& stop, int count);
int get_dec(const char* text, int& pos, int& stop, int count);
int hex_2_int(const char* text, int count);
// Values beyond 32 bits wrap.
int TVO_atoi(const char* text, int& length);

// Five-bit alphabet: A-Z without I, L, O, then 0 and 2-9. Six-bit alphabet:
// A-Z, a-z, 0-9, '@', '&'.
char int2small_uu(int value);
int small_uu2int(char c);
char int2uu(int value);
int uu2int(char c);
char int2ascii(int value, int bits);
int ascii2int(char c, int bits);
char* buf2ascii(char* out, int outlen, const unsigned char* in, int nbits, int bits, int* written, int offset);
char* buf2ascii(const unsigned char* in, int nbits, int bits, int* written, int offset);
unsigned char* ascii2buf(const char* text, int& nbits, int bits);

void* memdup(const void* p, int n);
// Guarded blocks: 55 56 57 58, the length (4 bytes big-endian), the payload,
// AA AB AC AD. The caller holds the payload.
void* TVO_malloc(int n);
// 0 intact; bit 0 head damaged, bit 1 tail damaged (a damaged head gives 3:
// its length cannot lead to the tail).
int TVO_mem_err(void* payload);
void TVO_free(void* payload);
void* TVO_realloc(void* payload, int n);
void* TVO_mark(void* buffer, int tail);
void TVO_unmark(void* block);
unsigned GetAvailablePhysicalMemorySize();

char* Bstrncpy(char* dst, const char* src, int n);
char* trim(char* text);
int GetUnalignedStringLength(const void* p, int width);

// Not stable; O(n log n) comparisons on any input, adversarial ones too.
void my_quicksort(char* base, unsigned count, unsigned size, int (*compare)(const void*, const void*));
// Orders by the first (2 * size) / 3 bytes as memcmp does.
void my_quicksort_zugot(char* base, unsigned count, unsigned size);

inline int GetWindowsVersion() {
  return 0;
}
inline bool IsWinVistaRunning() {
  return false;
}
inline bool IsWinServer2003() {
  return false;
}
inline bool IsWinXPRunning() {
  return false;
}
inline bool IsWinNTRunning() {
  return false;
}
inline bool Is64WowProcess(int) {
  return false;
}

// A fixed, self-inverse rule: the low byte stays and selects a mask for the
// upper 24 bits.
unsigned scramble(unsigned word);
int ScrambleBuff(unsigned char* buffer, int length);
