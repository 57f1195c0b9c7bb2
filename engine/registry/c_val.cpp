/*
 * A tagged value lives here together with its binary and XML forms. The type code tells which part
 * of the word is in use: numbers, pointers and buffers of up to four bytes sit in the word itself,
 * while doubles and longer buffers sit in a malloc block owned by the value. Setters drop the old
 * content before they store the new type and word, and getters pick their conversion by type code.
 * Reading binary goes in two steps, peek_value giving a view into the input and to_value copying
 * it into a c_val. Writing XML also takes two, get_xml_type choosing the form that put_xml_data
 * then has to follow.
 */
#include "engine/registry/c_val.h"

#include "engine/registry/reg_tag.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace TVO::Registry {
namespace {

// Indexed by info id, 0 to 20, so the order matters. info_name and from_xml both carry the bound
// 20 and must change with the table.
const char* const kInfoNames[] = {
    "IT_ID",         "IT_VAL",           "IT_NODE_START",     "IT_FLAGS1",        "IT_FLAGS2",
    "IT_CALLBACK",   "IT_SEND_POLICY",   "IT_LAST_SENT",      "IT_SAVE_SENDING",  "IT_REG_PATH",
    "IT_SUB_SAVE_NAME", "IT_VAL_SAVE_NAME", "IT_SUB_SAVE_TYPE", "IT_VAL_SAVE_TYPE", "IT_FILE_PATH",
    "IT_DELETE_NODE", "IT_NODE_END",     "IT_SORT_VAL",       "IT_STAMP",         "IT_CDATA",
    "IT_UTF8"};

// Truncation toward zero that stays defined outside the int range.
int truncate_to_int(double d) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it. As
  // examples, 3e9 gives 2147483647 and -2.9 gives -2.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(d);
}

// Zero needs no bytes at all and 0x1234 needs two. A negative int arrives as a large unsigned
// number and takes all four.
int significant_bytes(uint32_t v) { return v == 0 ? 0 : v < 0x100 ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFF ? 3 : 4; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool type_is(const char* type, int type_len, const char* name) {
  return equal_no_case(std::string_view(type, static_cast<size_t>(type_len)), name);
}

// Works on a copy because strtod needs a terminating NUL that the slice may lack. The whole text
// must be used up: "1.5" passes, while "1.5x", "1.5 " and an empty text are refused.
bool parse_double_text(const char* text, int len, double& out) {
  std::string copy(text, static_cast<size_t>(len));
  char* end = nullptr;
  errno = 0;
  out = std::strtod(copy.c_str(), &end);
  return end != copy.c_str() && *end == '\0';
}

}  // namespace

const char* info_name(int id) { return id >= 0 && id <= 20 ? kInfoNames[id] : nullptr; }

namespace {
// One entry a byte: the text writer asks for every byte of every value.
constexpr std::array<bool, 256> kXmlEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int ch = 0; ch < 256; ++ch) {
    // Left as they are: 32 to 36, 39 to 59, 61 and 63 to 127. That makes '%', '&', '<', '>',
    // control bytes and everything from 128 up escaped; '%' has to be, as it starts an escape.
    escaped[static_cast<size_t>(ch)] =
        !((ch >= 32 && ch <= 36) || (ch >= 39 && ch <= 59) || ch == 61 || (ch >= 63 && ch <= 127));
  }
  return escaped;
}();
}  // namespace

bool xml_needs_escape(unsigned char ch) {
  return kXmlEscaped[ch];
}

// Moves rather than copies: a heap block changes hands with the word, and other is emptied so that
// the block keeps a single owner. Setting a value to itself must return early, or free_val would
// destroy the content.
void c_val::set(c_val* other) {
  if (other == this) return;
  free_val();
  if (other == nullptr) return;
  m_type = other->m_type;
  m_word = other->m_word;
  other->clear();
}

// Makes an independent copy: doubles and long buffers get a block of their own, while for a
// pointer only the address is copied. Nothing reports a failed allocation; the value is then left
// empty.
void c_val::dup(const c_val* other) {
  if (other == this) return;
  free_val();
  if (other == nullptr) return;
  switch (other->m_type) {
    case kTypeInt:
    case kTypeFloat:
    case kTypePtr:
    case kTypeLength:
      m_type = other->m_type;
      m_word = other->m_word;
      return;
    case kTypeDouble:
      set_double(*other->m_word.d);
      return;
    default:
      if (other->is_buffer()) {
        int n = 0;
        const unsigned char* bytes = other->get_buf_ptr(&n);
        set_buf(bytes, n);
      }
  }
}

c_val* c_val::set_int(int v) {
  free_val();
  m_type = kTypeInt;
  m_word.i = v;
  return this;
}

c_val* c_val::set_float(float v) {
  free_val();
  m_type = kTypeFloat;
  m_word.f = v;
  return this;
}

// The type is set only once the block exists, so a failed allocation returns null and leaves an
// empty value, not a double without storage.
c_val* c_val::set_double(double v) {
  free_val();
  auto* block = static_cast<double*>(std::malloc(sizeof(double)));
  if (block == nullptr) return nullptr;
  *block = v;
  m_type = kTypeDouble;
  m_word.d = block;
  return this;
}

c_val* c_val::set_ptr(void* p) {
  free_val();
  m_type = kTypePtr;
  m_word.p = p;
  return this;
}

// Records a size without any bytes; get_buf_ptr gives null for such a value.
c_val* c_val::set_length_only(int len) {
  free_val();
  m_type = kTypeLength;
  m_word.i = len;
  return this;
}

// A negative len means a C string, stored with its NUL: "abc" with -1 takes 4 bytes and stays
// inline, "abcd" takes 5 and goes to the heap. Null data gives a buffer of length zero, which is
// not the same as an empty value.
c_val* c_val::set_buf(const void* data, int len) {
  // The source may live inside this value; copy it out before freeing.
  if (len < 0) len = data == nullptr ? 0 : static_cast<int>(std::strlen(static_cast<const char*>(data)) + 1);
  if (data == nullptr) len = 0;
  if (len <= 4) {
    // Padded with zeros, so the unused bytes of the word are always defined.
    unsigned char inline_bytes[4] = {0, 0, 0, 0};
    if (len > 0) std::memcpy(inline_bytes, data, static_cast<size_t>(len));
    free_val();
    m_type = kTypeShortBuffer + len;
    std::memcpy(m_word.bytes, inline_bytes, 4);
    return this;
  }
  // A short buffer carries its length in the type code: 10 bytes give kTypeShortBuffer + 10. A
  // long one has a single fixed code, so its length goes into the first four bytes of the block.
  bool long_form = len >= kLongBufferFrom;
  size_t size = static_cast<size_t>(len) + (long_form ? 4 : 0);
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (block == nullptr) {
    // On failure the old content is dropped too, so the value never keeps stale data after a null
    // return.
    free_val();
    return nullptr;
  }
  if (long_form) {
    auto n = static_cast<uint32_t>(len);
    std::memcpy(block, &n, 4);
  }
  std::memcpy(block + (long_form ? 4 : 0), data, static_cast<size_t>(len));
  free_val();
  m_type = long_form ? kTypeLongBuffer : kTypeShortBuffer + len;
  m_word.block = block;
  return this;
}

// Values from 0 to 0x7FFFFFFF become a plain int. Others are stored as a little-endian buffer of 4
// to 8 bytes: 0x80000000 takes 4, since as an int it would read back negative, 0x100000000 takes
// 5, and -1 takes 8.
c_val* c_val::set_int64(long long v) {
  auto u = static_cast<uint64_t>(v);
  if ((u & ~0x7FFFFFFFull) == 0) return set_int(static_cast<int>(v));
  auto high = static_cast<uint32_t>(u >> 32);
  int n = high == 0 ? 4 : high < 0x100 ? 5 : high < 0x10000 ? 6 : high < 0x1000000 ? 7 : 8;
  unsigned char bytes[8];
  QWordToEightBytesLE(u, bytes);
  return set_buf(bytes, n);
}

// Zero is returned both for a zero-length buffer and for a value that is no buffer; get_buf_ptr
// tells them apart.
int c_val::buf_len() const {
  if (m_type == kTypeLongBuffer) {
    uint32_t n = 0;
    std::memcpy(&n, m_word.block, 4);
    return static_cast<int>(n);
  }
  if (m_type >= 15 && m_type <= 150) return m_type - kTypeShortBuffer;
  return 0;
}

// The pointer leads into the value itself and lasts only until the value is changed. Null means
// there are no bytes to give; a zero-length buffer returns a non-null pointer with *len 0.
const unsigned char* c_val::get_buf_ptr(int* len) const {
  int n = 0;
  const unsigned char* p = nullptr;
  if (m_type == kTypeLongBuffer) {
    n = buf_len();
    p = m_word.block + 4;
  } else if (m_type >= 15 && m_type <= 19) {
    n = m_type - kTypeShortBuffer;
    p = m_word.bytes;
  } else if (m_type >= 20 && m_type <= 150) {
    n = m_type - kTypeShortBuffer;
    p = m_word.block;
  }
  if (len != nullptr) *len = n;
  return p;
}

// Buffers are not parsed: one that holds digits still gives def.
int c_val::get_int(int def) const {
  switch (m_type) {
    case kTypeInt: return m_word.i;
    case kTypeFloat: return truncate_to_int(m_word.f);
    case kTypeDouble: return truncate_to_int(*m_word.d);
    default: return def;
  }
}

float c_val::get_float(float def) const {
  switch (m_type) {
    case kTypeInt: return static_cast<float>(m_word.i);
    case kTypeFloat: return m_word.f;
    case kTypeDouble: return static_cast<float>(*m_word.d);
    default: return def;
  }
}

double c_val::get_double(double def) const {
  switch (m_type) {
    case kTypeInt: return m_word.i;
    case kTypeFloat: return m_word.f;
    case kTypeDouble: return *m_word.d;
    default: return def;
  }
}

// Reads back what set_int64 stores, either as int or as little-endian bytes. Unlike get_int it
// returns def for floats and doubles, and bytes after the eighth are ignored.
long long c_val::get_int64(long long def) const {
  if (m_type == kTypeInt) return m_word.i;
  int n = 0;
  const unsigned char* bytes = get_buf_ptr(&n);
  if (bytes == nullptr || n < 1) return def;
  return static_cast<long long>(EightBytesLEToQWord(bytes, n < 8 ? n : 8));
}

// Returns those bits of mask that were already set: with 5 stored and mask 6 the value becomes 7
// and the result is 4. A float or double turns into an int, but only if a bit really changes.
unsigned c_val::set_bit(unsigned mask) {
  if (!is_numeric()) return 0;
  auto old = static_cast<unsigned>(get_int(0));
  if ((old | mask) != old) set_int(static_cast<int>(old | mask));
  return old & mask;
}

// Also returns the bits of mask that were set before: 7 with mask 6 becomes 1 and gives 6.
unsigned c_val::unset_bit(unsigned mask) {
  if (!is_numeric()) return 0;
  auto old = static_cast<unsigned>(get_int(0));
  if ((old & ~mask) != old) set_int(static_cast<int>(old & ~mask));
  return old & mask;
}

// An empty value counts as zero and becomes an int. Other types that aren't numbers stay untouched
// and give 0.
int c_val::add(int n) {
  switch (m_type) {
    case kTypeEmpty: set_int(n); return n;
    case kTypeInt:
      // Added as unsigned, where overflow is defined: 2147483647 plus 1 wraps to -2147483648.
      m_word.i = static_cast<int>(static_cast<unsigned>(m_word.i) + static_cast<unsigned>(n));
      return m_word.i;
    case kTypeFloat: m_word.f += static_cast<float>(n); return truncate_to_int(m_word.f);
    case kTypeDouble: *m_word.d += n; return truncate_to_int(*m_word.d);
    default: return 0;
  }
}

float c_val::add(float x) {
  switch (m_type) {
    case kTypeEmpty: set_float(x); return x;
    case kTypeInt:
      // An int stays an int, so x loses its fraction before the addition: 5 plus 1.9 gives 6.
      m_word.i = static_cast<int>(static_cast<unsigned>(m_word.i) + static_cast<unsigned>(truncate_to_int(x)));
      return static_cast<float>(m_word.i);
    case kTypeFloat: m_word.f += x; return m_word.f;
    case kTypeDouble: *m_word.d += x; return static_cast<float>(*m_word.d);
    default: return 0;
  }
}

void c_val::numeric_text(std::string& out) const {
  // Large enough for the longest case: the greatest double printed with %lf has 309 digits before
  // the point and six after it.
  char text[400];
  switch (m_type) {
    case kTypeInt: std::snprintf(text, sizeof text, "%d", m_word.i); break;
    case kTypeFloat: std::snprintf(text, sizeof text, "%f", static_cast<double>(m_word.f)); break;
    case kTypeDouble: std::snprintf(text, sizeof text, "%lf", *m_word.d); break;
    default: text[0] = '\0';
  }
  out = text;
}

// *len reports the full size, not what was copied, so a caller can see that cap was too small. Six
// bytes without a NUL and a cap of 4 give "abc" plus a NUL and *len 7, when conv is not
// CONV_AS_STORED.
char* c_val::get_buf(char* dst, int cap, int* len, e_conv_type conv) const {
  if (len != nullptr) *len = 0;
  if (dst == nullptr || cap <= 0) return nullptr;
  int n = 0;
  const unsigned char* bytes = get_buf_ptr(&n);
  if (bytes != nullptr) {
    bool add_nul = conv != CONV_AS_STORED && (n == 0 || bytes[n - 1] != 0);
    int room = cap - (add_nul ? 1 : 0);
    int copy = n < room ? n : room;
    if (copy > 0) std::memcpy(dst, bytes, static_cast<size_t>(copy));
    if (add_nul) dst[copy] = '\0';
    if (len != nullptr) *len = n + (add_nul ? 1 : 0);
    return dst;
  }
  // Values without bytes are turned into text only on request; otherwise the result is null and
  // *len stays 0.
  if (conv != CONV_NUMBER_TEXT) return nullptr;
  std::string text;
  numeric_text(text);
  int copy = static_cast<int>(text.size()) < cap - 1 ? static_cast<int>(text.size()) : cap - 1;
  std::memcpy(dst, text.data(), static_cast<size_t>(copy));
  dst[copy] = '\0';
  if (len != nullptr) *len = static_cast<int>(text.size()) + 1;
  return dst;
}

// Same conversions as the overload above, but into a malloc block that the caller owns and must
// free.
char* c_val::get_buf(int* len, e_conv_type conv) const {
  if (len != nullptr) *len = 0;
  int n = 0;
  const unsigned char* bytes = get_buf_ptr(&n);
  std::string text;
  if (bytes == nullptr) {
    if (conv != CONV_NUMBER_TEXT) return nullptr;
    numeric_text(text);
    // The NUL becomes part of the counted bytes, so the check below doesn't add a second one.
    text.push_back('\0');
    bytes = reinterpret_cast<const unsigned char*>(text.data());
    n = static_cast<int>(text.size());
  }
  bool add_nul = conv != CONV_AS_STORED && (n == 0 || bytes[n - 1] != 0);
  size_t size = static_cast<size_t>(n) + (add_nul ? 1 : 0);
  // At least one byte is asked for, so that an empty buffer doesn't come back as a null that looks
  // like a failure.
  auto* copy = static_cast<char*>(std::malloc(size > 0 ? size : 1));
  if (copy == nullptr) return nullptr;
  if (n > 0) std::memcpy(copy, bytes, static_cast<size_t>(n));
  if (add_nul) copy[n] = '\0';
  if (len != nullptr) *len = static_cast<int>(size);
  return copy;
}

// Gives 1, 0 or -1. Across kinds the lower rank counts as greater, so in ascending order values
// that aren't numeric come first, then numbers, then null pointers. Numbers are compared as
// doubles whatever their types.
int c_val::cmp(const c_val* a, const c_val* b) {
  auto rank = [](const c_val* v) { return v == nullptr ? 0 : v->is_numeric() ? 9 : 11; };
  int ra = rank(a);
  int rb = rank(b);
  if (ra != rb) return ra < rb ? 1 : -1;
  if (ra == 0) return 0;
  if (ra == 9) {
    double x = a->get_double(0);
    double y = b->get_double(0);
    return x > y ? 1 : x < y ? -1 : 0;
  }
  int na = 0;
  int nb = 0;
  const unsigned char* pa = a->get_buf_ptr(&na);
  const unsigned char* pb = b->get_buf_ptr(&nb);
  // Rank 11 takes everything that isn't numeric, so a value without bytes can get here; it sorts
  // after real buffers.
  if (pa == nullptr || pb == nullptr) {
    if (pa == nullptr && pb == nullptr) return 0;
    return pa == nullptr ? 1 : -1;
  }
  int shorter = na < nb ? na : nb;
  int r = shorter > 0 ? std::memcmp(pa, pb, static_cast<size_t>(shorter)) : 0;
  if (r != 0) return r > 0 ? 1 : -1;
  if (na == nb) return 0;
  // With an equal start the shorter buffer is the greater one, the reverse of the usual string
  // order: "ab" against "abc" gives 1.
  return na < nb ? 1 : -1;
}

// Stricter than cmp: int 1 and float 1.0 differ because their types do. Doubles are compared by
// their bytes, so 0.0 and -0.0 are unequal here although == would match them.
bool c_val::equal(const c_val* other) const {
  if (other == nullptr || other->m_type != m_type) return false;
  switch (m_type) {
    case kTypeInt:
    case kTypeLength: return m_word.i == other->m_word.i;
    case kTypePtr: return m_word.p == other->m_word.p;
    case kTypeFloat: return m_word.f == other->m_word.f;
    case kTypeDouble: return std::memcmp(m_word.d, other->m_word.d, 8) == 0;
    default: {
      int na = 0;
      int nb = 0;
      const unsigned char* pa = get_buf_ptr(&na);
      const unsigned char* pb = other->get_buf_ptr(&nb);
      return na == nb && (na == 0 || std::memcmp(pa, pb, static_cast<size_t>(na)) == 0);
    }
  }
}

// A checksum of the content alone: the type isn't part of it. Numbers are first turned into bytes
// by the helpers that to_buffer uses, and a value with nothing to checksum, such as an empty one,
// gives the fixed 1234.
uint32_t c_val::get_stamp() const {
  ByteVector bytes;
  switch (m_type) {
    case kTypeInt: int2bytes(bytes, static_cast<uint32_t>(m_word.i), 4); break;
    case kTypePtr: int2bytes(bytes, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_word.p)), 4); break;
    case kTypeFloat: float2buf(bytes, m_word.f); break;
    case kTypeDouble: double2buf(bytes, *m_word.d); break;
    default: {
      int n = 0;
      const unsigned char* p = get_buf_ptr(&n);
      if (p == nullptr) return 1234;
      return reg_crc32(p, static_cast<size_t>(n));
    }
  }
  return reg_crc32(bytes.data(), bytes.size());
}

void c_val::make_save(const c_val* src) {
  if (src == nullptr) {
    free_val();
    return;
  }
  int code = src->m_type;
  if (code == kTypeInt || code == kTypeFloat || code == kTypePtr || (code >= 15 && code <= 19)) {
    // Going through a local copy lets src be this very value, since set frees the old content only
    // after the copy is made.
    c_val copy;
    copy.dup(src);
    set(&copy);
    return;
  }
  uint32_t crc = 0;
  if (code == kTypeDouble) {
    crc = reg_crc32(src->m_word.d, 8);
  } else {
    int n = 0;
    const unsigned char* p = src->get_buf_ptr(&n);
    crc = p != nullptr ? reg_crc32(p, static_cast<size_t>(n)) : 0;
  }
  set_int(static_cast<int>(crc));
}

// Writes the type number and then the data. An int puts its byte count into the type: 0x1234 goes
// out as kTypeInt + 2 and two bytes, and 0 as kTypeInt alone. An empty value writes nothing, not
// even a type.
void c_val::to_buffer(ByteVector& out) const {
  switch (m_type) {
    case kTypeEmpty: return;
    case kTypeLength:
      put_num(out, kTypeLength);
      put_num(out, m_word.i);
      return;
    case kTypeInt: {
      auto v = static_cast<uint32_t>(m_word.i);
      int n = significant_bytes(v);
      put_num(out, kTypeInt + n);
      int2bytes(out, v, n);
      return;
    }
    case kTypeFloat:
      put_num(out, kTypeFloat);
      float2buf(out, m_word.f);
      return;
    case kTypeDouble:
      put_num(out, kTypeDouble);
      double2buf(out, *m_word.d);
      return;
    case kTypePtr:
      // An address means nothing outside this process: a null placeholder
      // keeps the four data bytes of the form.
      put_num(out, kTypePtr);
      int2bytes(out, 0, 4);
      return;
    default: {
      int n = 0;
      const unsigned char* p = get_buf_ptr(&n);
      if (p == nullptr) return;
      put_num(out, m_type);
      // Only the long form needs a written length, as a short buffer's type number already holds
      // it.
      if (m_type == kTypeLongBuffer) put_num(out, n);
      out.insert(out.end(), p, p + n);
    }
  }
}

// Puts a length record in place of the value, counting just the data bytes: 2 for the int 0x1234,
// 8 for a double. A long buffer's own length number isn't included.
void c_val::to_buffer_len(ByteVector& out) const {
  int n = 0;
  switch (m_type) {
    case kTypeEmpty: return;
    case kTypeLength: n = m_word.i; break;
    case kTypeInt: n = significant_bytes(static_cast<uint32_t>(m_word.i)); break;
    case kTypeFloat:
    case kTypePtr: n = 4; break;
    case kTypeDouble: n = 8; break;
    default: get_buf_ptr(&n);
  }
  put_num(out, kTypeLength);
  put_num(out, n);
}

// Reads one value without copying: out.bytes points into the input, which must outlive the view.
// False means the input ended too early or a length was bad, and the cursor may already have moved
// by then.
bool peek_value(CByteCursor& in, SValueView& out) {
  out = SValueView();
  int32_t type = 0;
  if (!in.get_num(type)) return false;
  uint64_t v = 0;
  // The int forms carry 0 to 4 bytes: type 3 has none and means 0, type 5 followed by 12 34 means
  // 0x1234.
  if (type >= 3 && type <= 7) {
    if (!in.big_endian(type - 3, v)) return false;
    out.code = kTypeInt;
    out.bits = static_cast<uint32_t>(v);
    return true;
  }
  switch (type) {
    case kTypeLength: {
      int32_t n = 0;
      if (!in.get_num(n)) return false;
      out.code = kTypeLength;
      out.bits = static_cast<uint32_t>(n);
      return true;
    }
    case kTypeFloat:
    case kTypeDouble:
      if (!in.big_endian(type == kTypeFloat ? 4 : 8, v)) return false;
      out.code = type;
      out.bits = v;
      return true;
    case kTypePtr:
      // Whatever the four bytes say, they never become a usable address.
      if (!in.skip(4)) return false;
      out.code = kTypePtr;
      return true;
    case kTypeLongBuffer: {
      int32_t n = 0;
      // The length is checked against what is left before the view is pointed at the bytes.
      if (!in.get_num(n) || n < 0 || static_cast<size_t>(n) > in.left()) return false;
      // Short and long forms both become kTypeBuffer; set_buf chooses the stored form again from
      // the size.
      out.code = kTypeBuffer;
      out.bytes = in.here();
      out.size = static_cast<size_t>(n);
      in.skip(out.size);
      return true;
    }
    default:
      if (type >= 15 && type <= 150) {
        // Type 25, for instance, announces 10 bytes, and type 15 a buffer of length zero.
        auto n = static_cast<size_t>(type - kTypeShortBuffer);
        if (n > in.left()) return false;
        out.code = kTypeBuffer;
        out.bytes = in.here();
        out.size = n;
        in.skip(n);
      }
      return true;  // unknown type number: the value stays empty
  }
}

// Numbers are held as raw bit patterns, so floats and doubles are rebuilt here. Buffer bytes are
// copied, which frees the value from the input. False comes from a failed allocation.
bool SValueView::to_value(c_val& out) const {
  switch (code) {
    case kTypeLength: return out.set_length_only(static_cast<int>(static_cast<uint32_t>(bits))) != nullptr;
    case kTypeInt: return out.set_int(static_cast<int>(static_cast<uint32_t>(bits))) != nullptr;
    case kTypeFloat: return out.set_float(buf2float(static_cast<uint32_t>(bits))) != nullptr;
    case kTypeDouble: return out.set_double(buf2double(bits)) != nullptr;
    case kTypePtr: return out.set_ptr(nullptr) != nullptr;
    case kTypeBuffer: return out.set_buf(bytes, static_cast<int>(size)) != nullptr;
    default: out.set_empty(); return true;
  }
}

// Follows the rules of c_val::get_int without building a c_val, so a double needs no heap block.
int SValueView::get_int(int def) const {
  switch (code) {
    case kTypeInt: return static_cast<int>(static_cast<uint32_t>(bits));
    case kTypeFloat: return truncate_to_int(buf2float(static_cast<uint32_t>(bits)));
    case kTypeDouble: return truncate_to_int(buf2double(bits));
    default: return def;
  }
}

long long SValueView::get_int64(long long def) const {
  if (code == kTypeInt) return static_cast<int>(static_cast<uint32_t>(bits));
  if (code != kTypeBuffer || size < 1) return def;
  return static_cast<long long>(EightBytesLEToQWord(bytes, size < 8 ? static_cast<int>(size) : 8));
}

// Drops one trailing NUL: the bytes "ab" plus NUL give "ab". The result still points into the
// input, and a zero-length buffer gives an empty text and true.
bool SValueView::text(std::string_view& out) const {
  if (code != kTypeBuffer) return false;
  size_t n = size;
  if (n > 0 && bytes[n - 1] == '\0') --n;
  out = std::string_view(reinterpret_cast<const char*>(bytes), n);
  return true;
}

bool c_val::from_buffer(CByteCursor& in) {
  // Freed first, so a failed read leaves an empty value rather than the old one.
  free_val();
  SValueView view;
  return peek_value(in, view) && view.to_value(*this);
}

// Ints and quoted text get no type attribute; from_xml tells them apart by the opening quote.
// as_text must be handed on to put_xml_data, or the data won't fit the attribute.
void c_val::get_xml_type(std::string& attr, bool* as_text) const {
  bool text = false;
  const char* name = nullptr;
  switch (m_type) {
    case kTypeEmpty: name = "empty"; break;
    case kTypeInt: break;
    case kTypeFloat: name = "float"; break;
    case kTypeDouble: name = "double"; break;
    case kTypePtr: name = "ptr"; break;
    default:
      if (is_buffer()) {
        int n = 0;
        const unsigned char* p = get_buf_ptr(&n);
        // Quoted text when fewer than two bytes in three need an escape.
        // The count stops, block by block, as soon as the rest cannot
        // change the answer.
        const int64_t total = n;
        int64_t escaped = 0;
        int64_t i = 0;
        while (i < total) {
          const int64_t block_end = std::min<int64_t>(total, i + 64);
          for (; i < block_end; ++i) escaped += kXmlEscaped[p[i]] ? 1 : 0;
          // With 300 bytes the loop ends once 200 need an escape, or, if none does, after 128,
          // since the remaining 172 could no longer reach 200.
          if (3 * escaped >= 2 * total || 3 * (escaped + total - i) < 2 * total) break;
        }
        // A zero-length buffer goes out as an empty quoted text: an empty
        // hexadecimal element would read back as no value at all.
        text = n == 0 || 3 * escaped < 2 * total;
        if (!text) name = "buf";
      } else {
        name = "err";
      }
  }
  if (name != nullptr) {
    attr += " type=\"";
    attr += name;
    attr += '"';
  }
  if (as_text != nullptr) *as_text = text;
}

void c_val::put_xml_data(std::string& out, int indent, bool as_text, bool cdata) const {
  const size_t pad = static_cast<size_t>(indent + 2);
  int n = 0;
  const unsigned char* p = get_buf_ptr(&n);
  if (p == nullptr) {
    if (m_type == kTypeEmpty || m_type == kTypeLength) return;
    char digits[64];
    char* end = digits;
    if (m_type == kTypePtr) {
      *end++ = '0';  // placeholder: addresses are not written out
    } else if (m_type == kTypeFloat || m_type == kTypeDouble) {
      // The shortest text that reads back as the same number: six fixed
      // decimals would turn 2.5e-7 into 0.
      end = m_type == kTypeFloat ? std::to_chars(digits, digits + sizeof digits, m_word.f).ptr
                                 : std::to_chars(digits, digits + sizeof digits, *m_word.d).ptr;
    } else if (m_type == kTypeInt) {
      end = std::to_chars(digits, digits + sizeof digits, m_word.i).ptr;
    }
    out.append(pad, ' ');
    out.append(digits, end);
    out += '\n';
    return;
  }
  if (cdata) {
    // One trailing NUL is left out; the other bytes go out unescaped.
    int shown = n > 0 && p[n - 1] == 0 ? n - 1 : n;
    out.append(pad, ' ');
    out += kCdataOpen;
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(shown));
    out += kCdataClose;
    out += '\n';
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  if (as_text) {
    bool nul_ended = n > 0 && p[n - 1] == 0;
    // The quote mark records the NUL: bytes 61 62 00 are written as "ab" and 61 62 as 'ab'.
    // from_xml adds the NUL again for a double quote.
    char quote = nul_ended ? '"' : '\'';
    int shown = nul_ended ? n - 1 : n;
    out.append(pad, ' ');
    out += quote;
    out.reserve(out.size() + static_cast<size_t>(shown) + 2);
    for (int i = 0; i < shown;) {
      // Runs of bytes that need no escape go out in one piece.
      int run = i;
      while (run < shown && !kXmlEscaped[p[run]]) ++run;
      out.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(run - i));
      if (run == shown) break;
      // An escape is '%' and two hex digits, so '<' becomes %3C.
      out += '%';
      out += kHex[p[run] >> 4];
      out += kHex[p[run] & 15];
      i = run + 1;
    }
    out += quote;
    out += '\n';
    return;
  }
  // Sixteen bytes to a line; from_xml skips the spaces and line breaks between them.
  for (int i = 0; i < n; ++i) {
    if (i % 16 == 0) {
      if (i > 0) out += '\n';
      out.append(pad, ' ');
    }
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
    out += ' ';
  }
  out += '\n';
}

// The type has to be settled before the opening tag is finished, because it supplies both the
// attribute and the form of the data.
void c_val::to_xml(std::string& out, int info_id, int indent) const {
  char generated[24];
  const char* name = info_name(info_id);
  if (name == nullptr) {
    // An id without a name is written as a number, such as IT_25, which from_xml accepts.
    std::snprintf(generated, sizeof generated, "IT_%d", info_id);
    name = generated;
  }
  std::string attr;
  bool as_text = false;
  get_xml_type(attr, &as_text);
  const size_t pad = static_cast<size_t>(indent);
  out.append(pad, ' ');
  out += '<';
  out += name;
  out += attr;
  out += ">\n";
  put_xml_data(out, indent, as_text, false);
  out.append(pad, ' ');
  out += "</";
  out += name;
  out += ">\n";
}

// Returns 0 on success and 1 on refusal. A tag overrides the type arguments, which count only when
// tag is null. Text that doesn't parse leaves the old value in place, since setters run after the
// checks, but *id may already have been written.
int c_val::from_xml(const char* tag, const char* text, int text_len, int* id, const char* type, int type_len) {
  int info_id = 1;
  std::string tag_type;
  if (tag != nullptr) {
    STag parsed;
    if (!parse_tag(tag, std::strlen(tag), parsed)) return 1;
    if (parsed.name == "INFO") {
      // An INFO tag without a usable id stands for id 1, the value itself.
      if (!parsed.int_attribute("id", info_id)) info_id = 1;
    } else if (parsed.name.compare(0, 3, "IT_") == 0) {
      std::string_view rest = parsed.name.substr(3);
      // Ids without a name are written "IT_<id>", negative ones with their sign.
      std::string_view unsigned_rest = !rest.empty() && rest[0] == '-' ? rest.substr(1) : rest;
      bool digits = !unsigned_rest.empty() && unsigned_rest.find_first_not_of("0123456789") == std::string::npos;
      if (digits) {
        if (!parse_int_text(rest.data(), rest.size(), info_id)) return 1;
      } else {
        // Here -1 just means that no name matched; negative ids are handled by the numeric branch.
        info_id = -1;
        for (int i = 0; i <= 20; ++i) {
          if (parsed.name == kInfoNames[i]) info_id = i;
        }
        if (info_id < 0) return 1;
      }
    } else {
      return 1;
    }
    const std::string_view* t = parsed.attribute("type");
    if (t != nullptr) tag_type = *t;
    // Points into tag_type, which is declared outside this block so that the text is still there
    // when the type is compared below.
    type = tag_type.empty() && t == nullptr ? nullptr : tag_type.c_str();
    type_len = static_cast<int>(tag_type.size());
  }
  if (id != nullptr) *id = info_id;
  if (text == nullptr) text_len = 0;
  if (type != nullptr && type_len < 0) type_len = static_cast<int>(std::strlen(type));

  // An opening quote decides the form, whatever type is given.
  bool quoted = text_len > 0 && (text[0] == '"' || text[0] == '\'');
  bool no_type = type == nullptr || type_len == 0;
  if (quoted || (!no_type && type_is(type, type_len, "buf"))) {
    // One scratch buffer per thread: values are decoded here, then copied once.
    thread_local ByteVector bytes;
    // The buffer still holds the previous value's bytes on this thread.
    bytes.clear();
    if (quoted) {
      char quote = text[0];
      // Only the first and last characters are taken as quotes, so a quote mark in between is
      // plain data and needs no escape.
      if (text_len < 2 || text[text_len - 1] != quote) return 1;
      for (int i = 1; i < text_len - 1; ++i) {
        if (text[i] == '%') {
          // Both digits must come before the closing quote, so a text ending in "%4" plus the
          // quote is refused.
          int hi = i + 1 < text_len - 1 ? hex_digit(text[i + 1]) : -1;
          int lo = i + 2 < text_len - 1 ? hex_digit(text[i + 2]) : -1;
          if (hi < 0 || lo < 0) return 1;
          bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
          i += 2;
        } else {
          bytes.push_back(static_cast<unsigned char>(text[i]));
        }
      }
      if (quote == '"') bytes.push_back(0);
    } else {
      int i = 0;
      while (i < text_len) {
        if (is_space(text[i])) {
          ++i;
          continue;
        }
        int hi = hex_digit(text[i]);
        if (hi < 0) return 1;
        // A digit standing alone is a whole byte: "A 0B" gives 0A 0B. Pairs need no space between
        // them, so "0A0B" gives the same.
        if (i + 1 >= text_len || is_space(text[i + 1])) {
          bytes.push_back(static_cast<unsigned char>(hi));
          ++i;
          continue;
        }
        int lo = hex_digit(text[i + 1]);
        if (lo < 0) return 1;
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
        i += 2;
      }
    }
    return set_buf(bytes.data(), static_cast<int>(bytes.size())) != nullptr ? 0 : 1;
  }
  if (no_type || type_is(type, type_len, "int")) {
    int v = 0;
    if (!parse_int_text(text, static_cast<size_t>(text_len), v)) return 1;
    set_int(v);
    return 0;
  }
  if (type_is(type, type_len, "float") || type_is(type, type_len, "double")) {
    double d = 0;
    if (!parse_double_text(text, text_len, d)) return 1;
    // The length tells the two names apart: "float" has 5 letters, "double" 6.
    if (type_len == 5) {
      set_float(static_cast<float>(d));
      return 0;
    }
    return set_double(d) != nullptr ? 0 : 1;
  }
  if (type_is(type, type_len, "ptr")) {
    // Accepted for the form's sake; the address itself is never taken over.
    set_ptr(nullptr);
    return 0;
  }
  if (type_is(type, type_len, "empty")) {
    free_val();
    return 0;
  }
  return 1;
}

}  // namespace TVO::Registry
