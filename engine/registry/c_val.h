#pragma once
// The one value type of the registry tree: empty, a 32-bit integer, a float,
// a double, a process-local pointer or a byte buffer, with its binary, XML
// and text forms.
//
// Stored codes: 0 empty; 2 length only (the length of a value whose bytes
// were left out); 3 int; 8 float; 9 double (heap); 10 pointer; 12 buffer of
// 136 bytes or more (heap, 4-byte length first); 15 + n for a buffer of n
// bytes, 0 to 4 bytes inline, 5 to 135 bytes on the heap.
//
// Pointers never leave the process: the binary and XML forms carry a null
// placeholder for them, and a pointer value read back is always null.

#include "engine/registry/reg_bytes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace TVO::Registry {

enum e_conv_type {
  CONV_AS_STORED = 0,   // the bytes as stored
  CONV_ADD_NUL = 1,     // a NUL appended when the bytes do not end in one
  CONV_NUMBER_TEXT = 2  // as 1, and a number without bytes gives its decimal text
};

// The delimiters of an XML CDATA section, in which values are written and
// read as they are.
inline constexpr std::string_view kCdataOpen = "<![CDATA[";
inline constexpr std::string_view kCdataClose = "]]>";

inline constexpr int kTypeEmpty = 0;
inline constexpr int kTypeLength = 2;
inline constexpr int kTypeInt = 3;
inline constexpr int kTypeFloat = 8;
inline constexpr int kTypeDouble = 9;
inline constexpr int kTypePtr = 10;
inline constexpr int kTypeBuffer = 11;  // what get_type reports for every buffer
inline constexpr int kTypeLongBuffer = 12;
inline constexpr int kTypeShortBuffer = 15;  // 15 + length, up to 150
inline constexpr int kLongBufferFrom = 136;

// The names of infos 0 to 20 in XML; null for other ids.
const char* info_name(int id);

class c_val;

// A value of the binary form seen where it is stored, without copying its
// bytes: what c_val::from_buffer would read, valid while the input lives.
struct SValueView {
  // kTypeEmpty, kTypeLength, kTypeInt, kTypeFloat, kTypeDouble, kTypePtr
  // or kTypeBuffer.
  int32_t code = kTypeEmpty;
  // The length of a length-only value, an integer's 32 bits, a float's or
  // a double's bits.
  uint64_t bits = 0;
  const unsigned char* bytes = nullptr;
  size_t size = 0;

  bool is_buffer() const { return code == kTypeBuffer; }
  // As the c_val of the same value answers them.
  int get_int(int def) const;
  long long get_int64(long long def) const;
  // The bytes of a text less one trailing NUL; false without bytes.
  bool text(std::string_view& out) const;
  // The value itself; false when memory for it runs out.
  bool to_value(c_val& out) const;
};

// Reads one value of the binary form as c_val::from_buffer does; false
// when the input is short or a length is bad.
bool peek_value(CByteCursor& in, SValueView& out);

class c_val {
 public:
  c_val() { clear(); }
  ~c_val() { free_val(); }
  c_val(const c_val&) = delete;
  c_val& operator=(const c_val&) = delete;
  c_val(c_val&& other) noexcept : m_type(other.m_type), m_word(other.m_word) { other.clear(); }
  c_val& operator=(c_val&& other) noexcept {
    if (this != &other) set(&other);
    return *this;
  }

  // Forgets the value without freeing it (only for moved-from states).
  void clear() {
    m_type = kTypeEmpty;
    m_word.block = nullptr;
  }
  void free_val() {
    if (owns_block()) std::free(m_word.block);
    clear();
  }
  void set_empty() { free_val(); }
  // Moves other into this value; other becomes empty.
  void set(c_val* other);
  // Deep copy; a null source empties this value.
  void dup(const c_val* other);

  c_val* set_int(int v);
  c_val* set_float(float v);
  c_val* set_double(double v);
  c_val* set_ptr(void* p);
  // A negative length stores the NUL-terminated text with its NUL.
  c_val* set_buf(const void* data, int len);
  c_val* set_int64(long long v);
  c_val* set_length_only(int len);

  int get_code() const { return m_type; }
  int get_type() const { return is_buffer() ? kTypeBuffer : m_type; }
  bool is_buffer() const { return m_type == kTypeLongBuffer || (m_type >= 15 && m_type <= 150); }
  bool is_numeric() const { return m_type == kTypeInt || m_type == kTypeFloat || m_type == kTypeDouble; }

  int get_int(int def) const;
  float get_float(float def) const;
  double get_double(double def) const;
  long long get_int64(long long def) const;
  void* get_ptr() const { return m_type == kTypePtr ? m_word.p : nullptr; }

  int get_bit(unsigned mask) const { return static_cast<int>(mask & static_cast<unsigned>(get_int(0))); }
  unsigned set_bit(unsigned mask);
  unsigned unset_bit(unsigned mask);
  // The new value (int for int, truncated otherwise); 0 when the code does not add.
  int add(int n);
  float add(float x);

  // The stored bytes of a buffer; null with length 0 for other codes.
  const unsigned char* get_buf_ptr(int* len) const;
  // Copies into dst (capacity cap); see e_conv_type. Returns dst or null.
  char* get_buf(char* dst, int cap, int* len, e_conv_type conv) const;
  // A new copy (malloc) under the same rules; null when there is nothing.
  char* get_buf(int* len, e_conv_type conv) const;

  // Ascending order: buffers, then numbers, then absent values.
  static int cmp(const c_val* a, const c_val* b);
  bool equal(const c_val* other) const;
  uint32_t get_stamp() const;
  void make_save(const c_val* src);

  // Binary form, appended to out. Empty values write nothing.
  void to_buffer(ByteVector& out) const;
  void to_buffer_len(ByteVector& out) const;
  // Reads one value; false (value empty) when the input is short or a block
  // cannot be had. An unknown type number leaves the value empty and
  // consumes nothing further.
  bool from_buffer(CByteCursor& in);

  // XML form. get_xml_type appends the type attribute (with its leading
  // blank) and tells whether a buffer goes out as quoted text.
  void get_xml_type(std::string& attr, bool* as_text) const;
  void put_xml_data(std::string& out, int indent, bool as_text, bool cdata) const;
  void to_xml(std::string& out, int info_id, int indent) const;
  // Parses one value (see the registry XML form); tag may be null, then the
  // id is 1 and the type is type/type_len. 0 on success, 1 on error.
  int from_xml(const char* tag, const char* text, int text_len, int* id, const char* type, int type_len);

 private:
  // Whether the value holds a block of its own on the heap.
  bool owns_block() const {
    return m_type == kTypeDouble || m_type == kTypeLongBuffer || (m_type >= 20 && m_type <= 150);
  }
  int buf_len() const;
  void numeric_text(std::string& out) const;

  int32_t m_type;
  union {
    int32_t i;
    float f;
    unsigned char bytes[4];
    void* p;
    double* d;
    unsigned char* block;
  } m_word;
};

bool xml_needs_escape(unsigned char ch);

}  // namespace TVO::Registry
