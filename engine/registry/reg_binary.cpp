// The binary form of a registry tree: the body, the four envelopes ('A' with
// a CRC-32, 'B' plain, 'C' compressed, 'D' compressed as 6-bit text), the
// file forms and the signed-file reader.

#include "engine/registry/server_reg_impl.h"
#include "engine/registry/reg_view.h"

#include "platform/files/file_environment.h"

#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"

#include "engine/foundation/files/bfile.h"
#include "engine/services/signature/signature_service.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using TVO::Registry::ByteVector;
using TVO::Registry::c_val;
using TVO::Registry::CByteCursor;
using TVO::Registry::int2bytes;
using TVO::Registry::put_num;
using TVO::Registry::reg_crc32;
using TVO::Registry::SRLockGuard;

namespace {

// These codes share one number space with the info ids inside a node: 0 introduces the node's id,
// 2 opens a child and 16 closes the node. An info stored under one of them would be read as
// structure.
constexpr int kNodeStart = 2;
constexpr int kNodeEnd = 16;
constexpr int kNodeId = 0;
// Deeper input is refused: the reader recurses once per level.
constexpr int kMaxDepth = 1000;
// zlib never inflates beyond about 1032 bytes per input byte.
constexpr uint64_t kMaxInflateRatio = 1040;

// A character's position is its 6-bit value. six_bit_value holds the inverse mapping as ranges, so
// the two must change together.
const char kSixBitAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@&";

// One record per thread. It must be reset before each read, since a reason left from an earlier
// read would block the new one.
thread_local SRegReadFailure t_failure;

// Keeps the first failure of a read: the deepest reader knows best.
class CReadFailure {
 public:
  explicit CReadFailure(size_t base = 0) : m_base(base) {}
  // Returns null so that a reader can record the reason and leave in one statement. Callers
  // further out may report again on the way up without replacing the first reason.
  std::nullptr_t fail(const char* reason, size_t offset) const {
    if (t_failure.reason == nullptr) {
      t_failure.reason = reason;
      t_failure.offset = m_base + offset;
    }
    return nullptr;
  }
  bool refuse(const char* reason, size_t offset) const {
    fail(reason, offset);
    return false;
  }
  CReadFailure at(size_t offset) const { return CReadFailure(m_base + offset); }

 private:
  // Where the body starts in the input. It is added to each offset, so a reader can count from the
  // start of its own bytes.
  size_t m_base;
};

bool structural_id(int id) { return id == IT_ID || id == IT_NODE_START || id == IT_NODE_END; }

// Writes a node depth first: start code, id, infos as code and value pairs, children in order, end
// code. A childless node with id 5 and no infos gives the bytes 02 00 04 05 10 in hex.
void write_body(ByteVector& out, server_reg_impl* node, const c_set* ids, bool marked) {
  unsigned flags = node->i_flags();
  // An unmarked node drops its whole subtree, so a marked node is reached only when each of its
  // ancestors up to the starting node carries a mark as well.
  if (marked && (flags & (kMarkFull | kMarkLength | kMarkDescend)) == 0) return;
  put_num(out, kNodeStart);
  put_num(out, kNodeId);
  c_val id;
  id.set_int(node->i_id());
  id.to_buffer(out);
  // A node marked only with kMarkDescend gives its id and children but no infos.
  if (!marked || (flags & (kMarkFull | kMarkLength)) != 0) {
    for (const auto& info : node->i_infos()) {
      // An empty value writes no bytes, so its code alone would make the reader take the following
      // code as a value.
      if (info.value.get_code() == 0 || structural_id(info.id)) continue;
      // The value info goes out even when the ids filter does not list it. In a marked write
      // without kMarkFull only its length is sent.
      if (info.id == IT_VAL) {
        put_num(out, IT_VAL);
        if (marked && (flags & kMarkFull) == 0) {
          info.value.to_buffer_len(out);
        } else {
          info.value.to_buffer(out);
        }
        continue;
      }
      if (ids != nullptr && !ids->member(info.id)) continue;
      put_num(out, info.id);
      info.value.to_buffer(out);
    }
  }
  for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next()) {
    write_body(out, child, ids, marked);
  }
  put_num(out, kNodeEnd);
}

bool my_compress(const unsigned char* data, size_t n, ByteVector& out) {
  // compressBound gives the worst case, so one call is enough. compress then puts the real length
  // into size, and the vector is cut down to it.
  uLongf size = compressBound(static_cast<uLong>(n));
  out.resize(size);
  if (compress(out.data(), &size, data, static_cast<uLong>(n)) != Z_OK) return false;
  out.resize(size);
  return true;
}

bool my_uncompress(const unsigned char* data, size_t n, size_t expected, ByteVector& out) {
  out.resize(expected);
  uLongf size = static_cast<uLongf>(expected);
  // Output larger than expected makes uncompress fail, and shorter output is caught by the
  // comparison below, so success means exactly the stated length.
  if (uncompress(out.data(), &size, data, static_cast<uLong>(n)) != Z_OK) return false;
  return size == expected;
}

// Takes bits from the top, so three bytes make four characters. At the end the held bits are
// padded with zeros on the right: the single byte 0xFF gives 63 and then 48, written as "&w". No
// padding character is added.
void to_six_bit(const ByteVector& in, ByteVector& out) {
  uint32_t bits = 0;
  int held = 0;
  for (unsigned char b : in) {
    bits = (bits << 8) | b;
    held += 8;
    while (held >= 6) {
      held -= 6;
      out.push_back(static_cast<unsigned char>(kSixBitAlphabet[(bits >> held) & 63]));
    }
  }
  if (held > 0) out.push_back(static_cast<unsigned char>(kSixBitAlphabet[(bits << (6 - held)) & 63]));
}

int six_bit_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '@') return 62;
  if (c == '&') return 63;
  return -1;
}

// The inverse of to_six_bit. Fewer than eight bits left at the end are dropped, since they are the
// writer's zero padding: "&w" carries 12 bits and gives back the one byte 0xFF.
void from_six_bit(const unsigned char* text, size_t n, ByteVector& out) {
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < n; ++i) {
    int v = six_bit_value(text[i]);
    if (v < 0) continue;  // line breaks and other characters of a carrier text
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<unsigned char>(bits >> held));
    }
  }
}

// Expects the node's start code to be consumed already and reads up to its end code. The caller
// owns the returned node. On failure the reason is recorded, the unfinished node is released and
// null goes up through each level.
server_reg_impl* read_node(CByteCursor& in, int depth, const CReadFailure& why) {
  if (depth > kMaxDepth) return why.fail("nodes nested too deeply", in.pos());
  server_reg_impl* node = server_reg_impl::make(0);
  if (node == nullptr) return why.fail("out of memory", in.pos());
  for (;;) {
    // Remembered before the code is read, so a failure points at the start of the item and not
    // behind it.
    const size_t at = in.pos();
    int32_t code = 0;
    if (!in.get_num(code)) {
      why.fail("input ends inside a node", at);
      break;
    }
    if (code == kNodeEnd) return node;
    if (code == kNodeStart) {
      server_reg_impl* child = read_node(in, depth + 1, why);
      // The child has already recorded its reason, so this level only has to release its own node.
      if (child == nullptr) break;
      node->i_link_last_child(child);
      continue;
    }
    const size_t valueAt = in.pos();
    c_val value;
    if (!value.from_buffer(in)) {
      why.fail("value cut short or of a bad length", valueAt);
      break;
    }
    // The value is consumed whatever the code is. Codes from kFirstVolatileInfo on are thus
    // dropped, while the cursor still stands at the next code.
    if (code == kNodeId) {
      node->set_id(value.get_int(0));
    } else if (code < kFirstVolatileInfo) {
      c_val* slot = node->i_info_slot(code);
      if (slot == nullptr) {
        why.fail("bad info id", at);
        break;
      }
      // Moves the value into the slot. When an info appears twice, the later one replaces the
      // earlier.
      slot->set(&value);
    }
  }
  // Every break above ends here, so a node cut off in the middle is released on each failure path.
  node->i_release();
  return nullptr;
}

// Reads a body that must take exactly `expected` bytes (any length when
// expected is negative).
server_reg_impl* read_body(const unsigned char* data, size_t size, long long expected, const CReadFailure& why) {
  CByteCursor in(data, size);
  int32_t start = 0;
  if (!in.get_num(start) || start != kNodeStart) return why.fail("no node starts the body", 0);
  server_reg_impl* root = read_node(in, 0, why);
  // The root's end code stops the reading, so bytes left over inside the stated length show up
  // only here. The finished tree must then be released, as null is returned.
  if (root != nullptr && expected >= 0 && in.pos() != static_cast<size_t>(expected)) {
    root->i_release();
    return why.fail("the nodes end before the body's length", in.pos());
  }
  return root;
}

// The stored checksum is the four bytes right after the body, highest byte first.
bool crc_matches(const unsigned char* body, size_t n, const unsigned char* stored) {
  uint32_t crc = reg_crc32(body, n);
  return crc == GetBeU32(stored);
}

// Where an envelope's body lies: in the input for the plain and checked
// envelopes and a bare body, in storage for the packed and text ones.
struct SEnvelopeBody {
  const unsigned char* data = nullptr;
  size_t size = 0;
  // The length the nodes must take; negative: any.
  long long expected = -1;
  // Where the body starts in the input, for the offsets of failures.
  size_t base = 0;
  // The reason a damaged body is given (its offsets count in unpacked
  // bytes); null: the body's own reason stands.
  const char* damaged = nullptr;
};

// A reason that mentions unpacked bytes already tells what its offset counts in, so the callers
// leave it alone instead of putting a more general one over it.
bool unpacked_reason(const char* reason) { return reason != nullptr && std::strstr(reason, "unpacked") != nullptr; }

// Offsets of a failure inside a compressed or text envelope count in the
// unpacked bytes, as its reason says.
bool unwrap_envelope(const unsigned char* data, size_t len, int nesting, ByteVector& storage, SEnvelopeBody& out) {
  // The first byte picks the envelope, and on success out describes the body inside it. out.data
  // may point into the input or into storage, so both must outlive its use.
  const CReadFailure why;
  out = SEnvelopeBody();
  if (len == 0) return why.refuse("no bytes", 0);
  // The outermost call has nesting 0 and each text layer adds one, so two text layers around
  // another envelope pass and a third is refused. This bounds the recursion.
  if (nesting > 2) return why.refuse("text envelopes nested too deeply (in the unpacked text)", 0);
  // The cursor starts behind the type byte, which is why the input offsets below add 1 to its
  // position.
  CByteCursor in(data + 1, len - 1);
  int32_t n = 0;
  switch (data[0]) {
    case kFormPlain: {
      if (!in.get_num(n)) return why.refuse("envelope header cut short", 1);
      if (n < 0 || static_cast<size_t>(n) > in.left()) return why.refuse("body length beyond the input", 1);
      out = SEnvelopeBody{in.here(), static_cast<size_t>(n), n, 1 + in.pos(), nullptr};
      return true;
    }
    case kFormCrc: {
      if (!in.get_num(n)) return why.refuse("envelope header cut short", 1);
      // Here the length includes the four checksum bytes: a 20-byte body states 24. Anything below
      // 4 would make the subtraction below wrap.
      if (n < 4 || static_cast<size_t>(n) > in.left()) return why.refuse("body length beyond the input", 1);
      size_t body = static_cast<size_t>(n) - 4;
      if (!crc_matches(in.here(), body, in.here() + body)) return why.refuse("CRC-32 does not match the body", 1 + in.pos() + body);
      out = SEnvelopeBody{in.here(), body, static_cast<long long>(body), 1 + in.pos(), nullptr};
      return true;
    }
    // Two lengths follow the type byte: the packed size and the unpacked size. The checksum is
    // packed together with the body, so the unpacked size includes its four bytes.
    case kFormCompressed: {
      int32_t expected = 0;
      if (!in.get_num(n) || !in.get_num(expected)) return why.refuse("envelope header cut short", 1);
      if (n < 0 || static_cast<size_t>(n) > in.left()) return why.refuse("packed length beyond the input", 1);
      if (expected < 4) return why.refuse("unpacked length too small", 1);
      // Runs before storage is sized, so a small input cannot ask for a huge block: 10 packed
      // bytes allow at most 10 * 1040 + 64 = 10464. The product is taken in 64 bits to keep it
      // from overflowing.
      if (static_cast<uint64_t>(expected) > static_cast<uint64_t>(n) * kMaxInflateRatio + 64) {
        return why.refuse("unpacked length beyond what the packed bytes can give", 1);
      }
      const size_t packedAt = 1 + in.pos();
      try {
        if (!my_uncompress(in.here(), static_cast<size_t>(n), static_cast<size_t>(expected), storage)) {
          return why.refuse("packed bytes do not unpack to the stated length", packedAt);
        }
      } catch (const std::bad_alloc&) {
        return why.refuse("out of memory", packedAt);
      }
      // Cannot wrap, because expected is at least 4 and my_uncompress succeeds only when storage
      // holds exactly that many bytes.
      size_t body = storage.size() - 4;
      if (!crc_matches(storage.data(), body, storage.data() + body)) {
        return why.refuse("CRC-32 does not match the body (in the unpacked body)", body);
      }
      out = SEnvelopeBody{storage.data(), body, static_cast<long long>(body), 0, "damaged body (offset in the unpacked body)"};
      return true;
    }
    case kFormText: {
      // The text ends at the first NUL or at the end of the input, so a missing terminator is
      // accepted.
      size_t text = 0;
      while (1 + text < len && data[1 + text] != 0) ++text;
      ByteVector decoded;
      from_six_bit(data + 1, text, decoded);
      if (decoded.empty()) return why.refuse("text envelope holds no bytes", 1);
      const char* damaged = "damaged envelope (offset in the unpacked text)";
      // The decoded bytes are an envelope or bare body of their own, so the same function takes
      // them apart one level deeper.
      if (!unwrap_envelope(decoded.data(), decoded.size(), nesting + 1, storage, out)) {
        if (t_failure.reason != nullptr && !unpacked_reason(t_failure.reason)) t_failure.reason = damaged;
        return false;
      }
      // Only a body that lies in decoded needs the copy. A compressed one was unpacked into
      // storage already, and assigning storage from itself must be avoided.
      if (out.data >= decoded.data() && out.data < decoded.data() + decoded.size()) {
        // A plain or checked envelope lies in the decoded text, which goes.
        storage.assign(out.data, out.data + out.size);
        out.data = storage.data();
      }
      out.base = 0;
      // A compressed body inside the text brings its own wording, which is more exact and is kept.
      if (out.damaged == nullptr) out.damaged = damaged;
      return true;
    }
    default:
      // Any other first byte means a body without an envelope. That byte belongs to the body, so
      // the data is passed on from its start, and no length is known to check against.
      out = SEnvelopeBody{data, len, -1, 0, nullptr};
      return true;
  }
}

server_reg_impl* read_envelope(const unsigned char* data, size_t len) {
  // Declared here so that it lives through read_body, as body.data may point into it.
  ByteVector storage;
  SEnvelopeBody body;
  if (!unwrap_envelope(data, len, 0, storage, body)) return nullptr;
  server_reg_impl* root = read_body(body.data, body.size, body.expected, CReadFailure(body.base));
  if (root == nullptr && body.damaged != nullptr && t_failure.reason != nullptr && !unpacked_reason(t_failure.reason)) {
    t_failure.reason = body.damaged;
  }
  return root;
}

}  // namespace

// Returns 0 on success and 1 on failure, with the outputs set to null and 0 first so that a failed
// call leaves no stale pointer. The block comes from malloc and the caller frees it. A null ids
// lets every info through.
int server_reg_impl::to_buffer(unsigned char** out, int* out_len, int form, const c_set* ids, int marked) {
  TVO_CRASH_GUARD(guard, L"SRI_2ba");
  if (out != nullptr) *out = nullptr;
  if (out_len != nullptr) *out_len = 0;
  if (!ok() || out == nullptr) return 1;
  if (form != kFormCrc && form != kFormPlain && form != kFormCompressed && form != kFormText) return 1;
  // Held until the function returns, so the tree is walked under the lock.
  SRLockGuard hold;
  ByteVector result;
  try {
    ByteVector body;
    write_body(body, this, ids, marked != 0);
    // The margin leaves room for the four checksum bytes, so n + 4 below stays within 32 bits.
    if (body.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 8) return 1;
    auto n = static_cast<int32_t>(body.size());
    if (form == kFormPlain || form == kFormCrc) {
      result.push_back(static_cast<unsigned char>(form));
      put_num(result, form == kFormCrc ? n + 4 : n);
      result.insert(result.end(), body.begin(), body.end());
      if (form == kFormCrc) int2bytes(result, reg_crc32(body.data(), body.size()), 4);
    } else {
      // The checksum joins the body before packing, while n still has the old size. The unpacked
      // length is therefore written as n + 4.
      int2bytes(body, reg_crc32(body.data(), body.size()), 4);
      ByteVector packed;
      if (!my_compress(body.data(), body.size(), packed)) return 1;
      ByteVector envelope;
      envelope.push_back(static_cast<unsigned char>(kFormCompressed));
      put_num(envelope, static_cast<int32_t>(packed.size()));
      put_num(envelope, n + 4);
      envelope.insert(envelope.end(), packed.begin(), packed.end());
      if (form == kFormCompressed) {
        result.swap(envelope);
      } else {
        // The text form encodes the whole compressed envelope, its type byte included. The final
        // NUL marks where the text stops when other bytes follow.
        result.push_back(static_cast<unsigned char>(kFormText));
        to_six_bit(envelope, result);
        result.push_back(0);
      }
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  auto* copy = static_cast<unsigned char*>(std::malloc(result.size()));
  if (copy == nullptr) return 1;
  std::memcpy(copy, result.data(), result.size());
  *out = copy;
  if (out_len != nullptr) *out_len = static_cast<int>(result.size());
  return 0;
}

// Tells from the header alone how many bytes an envelope takes; the result may exceed len, as the
// body is not checked. A plain envelope with a 5-byte body gives 1 type byte + 1 length byte + 5 =
// 7. A bare body gives 0.
int server_reg_impl::get_buf_len(const unsigned char* buffer, int len) {
  if (buffer == nullptr || len <= 0) return 0;
  CByteCursor in(buffer + 1, static_cast<size_t>(len) - 1);
  int32_t n = 0;
  // The type byte, the header numbers and n body bytes; a negative body
  // length or a total beyond an int is no envelope this reader makes.
  auto total = [&in](int32_t body) {
    if (body < 0) return 0;
    const int64_t all = static_cast<int64_t>(in.pos()) + 1 + body;
    return all <= std::numeric_limits<int>::max() ? static_cast<int>(all) : 0;
  };
  switch (buffer[0]) {
    case kFormCrc:
    case kFormPlain:
      if (!in.get_num(n)) return 0;
      return total(n);
    case kFormCompressed: {
      int32_t expected = 0;
      // The unpacked length is read only to move the cursor past it, since total counts the header
      // bytes from the cursor's position.
      if (!in.get_num(n) || !in.get_num(expected)) return 0;
      return total(n);
    }
    case kFormText: {
      int text = 0;
      while (1 + text < len && buffer[1 + text] != 0) ++text;
      // Counts the type byte and the characters, but not the NUL that ends them.
      return 1 + text;
    }
    default: return 0;
  }
}

// Works in two ways. Without pos the data is an envelope or bare body. With pos, reading starts at
// *pos, just behind a node's start code, and on success *pos moves behind that node's end code; on
// failure it stays. A failed read gives null_node() and leaves its reason in t_failure.
IBServerReg* server_reg_impl::from_buffer(const unsigned char* data, int len, int* pos) {
  TVO_CRASH_GUARD(guard, L"SRI_fb");
  // Every length is checked against the bytes given; a length must be given.
  if (data == nullptr || len <= 0) {
    t_failure = SRegReadFailure{"no bytes", 0};
    return null_node();
  }
  SRLockGuard hold;
  t_failure = SRegReadFailure();
  server_reg_impl* root = nullptr;
  if (pos != nullptr) {
    // A position equal to len passes here and then fails in read_node, where the input ends inside
    // the node.
    if (*pos < 0 || *pos > len) {
      CReadFailure().fail("start position outside the input", 0);
      return null_node();
    }
    CByteCursor in(data, static_cast<size_t>(len));
    in.skip(static_cast<size_t>(*pos));
    root = read_node(in, 0, CReadFailure());
    if (root != nullptr) *pos = static_cast<int>(in.pos());
  } else {
    root = read_envelope(data, static_cast<size_t>(len));
  }
  return root != nullptr ? root : null_node();
}

// Writes the whole tree, without an id filter or marks. The lock is held only inside to_buffer,
// not during the file write.
int server_reg_impl::to_file(const wchar_t* path, int form, bool) {
  TVO_CRASH_GUARD(guard, L"SR_tfw");
  if (path == nullptr) return 1;
  unsigned char* data = nullptr;
  int len = 0;
  if (to_buffer(&data, &len, form, nullptr, 0) != 0) return 1;
  bool written = BFile::FromBuffer(WString(path), data, static_cast<unsigned>(len), false);
  // Freed before the result is looked at, so a failed write does not leak the block.
  std::free(data);
  return written ? 0 : 1;
}

// A file that cannot be read, or is too long for an int, gives null_node() without a warning. Only
// content that does not parse is reported as corrupt.
IBServerReg* server_reg_impl::from_file(const wchar_t* path) {
  TVO_CRASH_GUARD(guard, L"SR_ffw");
  if (path == nullptr) return null_node();
  TVO::BaseString<char> bytes;
  if (!BFile::ToBuffer(WString(path), bytes, false)) return null_node();
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return null_node();
  IBServerReg* tree =
      from_buffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr);
  if (!tree->ok()) report_corrupt_file(path);
  return tree;
}

// Belongs to the calling thread and holds until that thread's next from_buffer or CTreeView::read
// replaces it.
const SRegReadFailure& GetRegistryReadFailure() { return t_failure; }

// Takes the reason from t_failure, so it must run on the thread that did the read and before
// another read starts there.
void server_reg_impl::report_corrupt_file(const wchar_t* path) {
  std::string name;
  NarrowFilePath(path, name);
  const SRegReadFailure& failure = t_failure;
  std::string text = "corrupt registry file " + name + ": " +
                     (failure.reason != nullptr ? failure.reason : "unreadable") + " at offset " +
                     std::to_string(failure.offset);
  RegistryWarning(kWarnCorruptFile, text.c_str());
}

IBServerReg* server_reg_impl::from_signed_file(const wchar_t* path, bool signed_only) {
  TVO_CRASH_GUARD(guard, L"SR_fsf");
  if (path == nullptr) return null_node();
  unsigned char* content = nullptr;
  int size = 0;
  int result = GetPW()->read_stamped_file(path, &content, &size);
  if (result == 0) {
    // Content that passed the check but does not parse is reported and returned as a failed tree;
    // the plain read is not tried for it.
    IBServerReg* tree = from_buffer(content, size, nullptr);
    GetPW()->pw_free(content);
    if (!tree->ok()) report_corrupt_file(path);
    return tree;
  }
  if (signed_only) return null_node();
  // Callers that need trust pass signed_only; the others get the plain read,
  // which is never silent.
  const TVO::SStampReadFailure& why = TVO::GetStampReadFailure();
  std::string text = "registry file read without a valid signature (check result " + std::to_string(result);
  if (why.reason != nullptr) text += std::string(": ") + why.reason + " at offset " + std::to_string(why.offset);
  text += ")";
  RegistryWarning(kWarnUnsignedFallback, text.c_str());
  return from_file(path);
}

namespace TVO::Registry {

// The index keeps offsets and a pointer to the body, not copies, so the input must stay alive and
// unmoved while the view is used. A packed or text body lives in m_unpacked instead.
bool CTreeView::read(const unsigned char* data, size_t len) {
  m_nodes.clear();
  t_failure = SRegReadFailure();
  if (data == nullptr || len == 0) {
    t_failure = SRegReadFailure{"no bytes", 0};
    return false;
  }
  SEnvelopeBody body;
  if (!unwrap_envelope(data, len, 0, m_unpacked, body)) return false;
  if (index(body.data, body.size, body.expected, body.base)) return true;
  if (body.damaged != nullptr && t_failure.reason != nullptr && !unpacked_reason(t_failure.reason)) {
    t_failure.reason = body.damaged;
  }
  // The index may have stopped halfway, and clearing it makes a failed view an empty one.
  m_nodes.clear();
  return false;
}

bool CTreeView::read_file(const wchar_t* path) {
  // The nodes go first, because they refer to bytes in the mapping that the next line gives up.
  m_nodes.clear();
  m_file.reset();
  std::string narrow;
  if (path == nullptr || !NarrowFilePath(path, narrow) || FileEnvironment().MapFile(narrow, m_file, true) != 0 ||
      m_file == nullptr) {
    m_file.reset();
    return false;
  }
  // On success the mapping stays in m_file, since values are read from it later.
  if (read(m_file->Data(), m_file->Size())) return true;
  server_reg_impl::report_corrupt_file(path);
  m_file.reset();
  return false;
}

// One pass over the body, as read_node reads it: the same checks and
// failures, with each node's id, value and links kept instead of a node.
bool CTreeView::index(const unsigned char* data, size_t size, long long expected, size_t base) {
  const CReadFailure why(base);
  CByteCursor in(data, size);
  int32_t start = 0;
  if (!in.get_num(start) || start != kNodeStart) return why.refuse("no node starts the body", 0);
  // Per open node: its index and its last child so far.
  struct SOpen {
    uint32_t node;
    // Lets a new child be linked behind its last sibling without walking the list.
    uint32_t lastChild;
  };
  // This stack takes the place of read_node's recursion. Its size when a child opens equals that
  // child's depth, so the same limit of kMaxDepth applies.
  std::vector<SOpen> open;
  m_body = data;
  m_bodySize = size;
  try {
    // A node takes 4 bytes at the least and about 40 in a stored map: room
    // for most trees at once, and what is never filled is never touched.
    m_nodes.reserve(size / 16 + 1);
    open.reserve(16);
    m_nodes.emplace_back();
    open.push_back({0, kNone});
    while (!open.empty()) {
      const size_t at = in.pos();
      int32_t code = 0;
      if (!in.get_num(code)) return why.refuse("input ends inside a node", at);
      if (code == kNodeEnd) {
        // Closing the root empties the stack and ends the loop, so whatever follows the root is
        // left unread.
        open.pop_back();
        continue;
      }
      if (code == kNodeStart) {
        if (open.size() > static_cast<size_t>(kMaxDepth)) return why.refuse("nodes nested too deeply", in.pos());
        // kNone stands for a missing link, so no node may get it as its index.
        if (m_nodes.size() >= kNone) return why.refuse("out of memory", in.pos());
        const auto child = static_cast<uint32_t>(m_nodes.size());
        // Growing the vector can move the nodes, which is why links are indices and no reference
        // to a node is held across this line.
        m_nodes.emplace_back();
        SOpen& parent = open.back();
        if (parent.lastChild == kNone) {
          m_nodes[parent.node].firstChild = child;
        } else {
          m_nodes[parent.lastChild].next = child;
        }
        // Must come before the push below, which can move the stack's entries and leave parent
        // dangling.
        parent.lastChild = child;
        open.push_back({child, kNone});
        continue;
      }
      const size_t valueAt = in.pos();
      SValueView value;
      if (!peek_value(in, value)) return why.refuse("value cut short or of a bad length", valueAt);
      // The innermost open node owns the value. Infos other than the id and IT_VAL are parsed only
      // to check them and to step over them.
      SNode& node = m_nodes[open.back().node];
      if (code == kNodeId) {
        node.id = value.get_int(0);
      } else if (code == IT_VAL) {
        // Offsets are kept in 32 bits and kNone means no value, so a value further in cannot be
        // recorded.
        if (valueAt >= kNone) return why.refuse("out of memory", valueAt);
        node.valueAt = static_cast<uint32_t>(valueAt);
      }
    }
  } catch (const std::bad_alloc&) {
    return why.refuse("out of memory", in.pos());
  }
  if (expected >= 0 && in.pos() != static_cast<size_t>(expected)) {
    return why.refuse("the nodes end before the body's length", in.pos());
  }
  return true;
}

// An invalid view also answers 0, so a caller that must tell it from a node with id 0 has to ask
// ok().
int32_t CNodeView::id() const { return ok() ? m_tree->m_nodes[m_index].id : 0; }

// Decodes the value anew on each call from its stored offset. A buffer's bytes point into the body
// and last only as long as it does. An invalid view or a node without IT_VAL gives an empty value.
SValueView CNodeView::value() const {
  SValueView value;
  if (!ok() || m_tree->m_nodes[m_index].valueAt == CTreeView::kNone) return value;
  const uint32_t at = m_tree->m_nodes[m_index].valueAt;
  CByteCursor in(m_tree->m_body + at, m_tree->m_bodySize - at);
  // The index read the same bytes, so this read succeeds.
  if (!peek_value(in, value)) return SValueView();
  return value;
}

// A missing child gives an invalid view, and so does next() after the last sibling, which is what
// ends the loops below.
CNodeView CNodeView::first_child() const {
  if (!ok() || m_tree->m_nodes[m_index].firstChild == CTreeView::kNone) return CNodeView();
  return CNodeView(m_tree, m_tree->m_nodes[m_index].firstChild);
}

CNodeView CNodeView::next() const {
  if (!ok() || m_tree->m_nodes[m_index].next == CTreeView::kNone) return CNodeView();
  return CNodeView(m_tree, m_tree->m_nodes[m_index].next);
}

// Looks at direct children only, in stored order, and returns the first match when ids repeat.
CNodeView CNodeView::child(int32_t id) const {
  for (CNodeView c = first_child(); c.ok(); c = c.next()) {
    if (c.id() == id) return c;
  }
  return CNodeView();
}

// Walks the sibling list on every call, so a loop should not use it as its condition.
size_t CNodeView::child_count() const {
  size_t n = 0;
  for (CNodeView c = first_child(); c.ok(); c = c.next()) ++n;
  return n;
}

}  // namespace TVO::Registry
