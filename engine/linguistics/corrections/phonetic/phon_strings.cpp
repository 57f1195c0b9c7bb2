/*
 * Implements a growable byte string, a chained hash map that owns its nodes, a walker over the map
 * and two line readers that fill a string. Bytes enter a string through append and assign, which
 * check the new length before they change anything and write the terminator last. Insertion,
 * removal and lookup in the map all go through Find, whose result is a link into a chain that can
 * be changed in place. The walker only borrows the map's buckets and nodes, so the map must
 * outlive it and stay unchanged during a walk.
 */
#include "engine/linguistics/corrections/phonetic/phon_strings.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace phon {

namespace {

// Growth steps from one entry to the next. The closing 0 ends the search in NextPrimeSize and is
// also its answer for the last size, which Grow takes as a sign to leave the table alone.
constexpr uint32_t kPrimeSizes[] = {
    53,       97,        193,       389,       769,       1543,     3079,     6151,      12289,
    24593,    49157,     98317,     196613,    393241,    786433,   1572869,  3145739,   6291469,
    12582917, 25165843,  50331653,  100663319, 201326611, 402653189, 805306457, 0};

uint32_t TextLength(const char* text) {
  const size_t length = std::strlen(text);
  if (length >= std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("text too long for a string");
  }
  return static_cast<uint32_t>(length);
}

// Room for length bytes and a terminator, or std::length_error.
uint32_t WithTerminator(uint64_t length) {
  // The sum is taken in 64 bits, so a length of 0xFFFFFFFF becomes 0x100000000 and is refused
  // instead of wrapping to 0.
  if (length + 1 > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("string too long");
  }
  return static_cast<uint32_t>(length + 1);
}

}  // namespace

void PhonAppendableString::append(const char* text) { append(text, TextLength(text)); }

PhonString::PhonString() { Allocate(16); }

PhonString::PhonString(const char* text) : PhonString(text, TextLength(text)) {}

PhonString::PhonString(const char* bytes, uint32_t length) {
  Allocate(WithTerminator(length));
  std::memcpy(m_data.get(), bytes, length);
  m_size = length;
  m_data[length] = 0;
}

// The copy is sized to the contents, not to the other string's capacity: 60 bytes held in an array
// of 64 give a capacity of 61.
PhonString::PhonString(const PhonString& other) : PhonString(other.c_str(), other.size()) {}

PhonString& PhonString::operator=(const PhonString& other) {
  if (this != &other) {
    assign(other.c_str(), other.size());
  }
  return *this;
}

PhonString& PhonString::operator=(const char* text) {
  assign(text, TextLength(text));
  return *this;
}

// Drops the old contents, so append and assign build their larger arrays themselves: the bytes
// they are given may lie in the old one.
void PhonString::Allocate(uint32_t capacity) {
  m_data = std::make_unique<char[]>(capacity);
  m_capacity = capacity;
  m_size = 0;
  m_data[0] = 0;
}

void PhonString::append(const char* bytes, uint32_t length) {
  if (length == 0) {
    return;
  }
  const uint32_t needed = WithTerminator(static_cast<uint64_t>(m_size) + length);
  if (needed > m_capacity) {
    // Doubles unless more is needed: from capacity 16, an empty string given 20 bytes goes to 32,
    // but given 40 bytes it goes to 41.
    const uint64_t doubled = static_cast<uint64_t>(m_capacity) * 2;
    const uint32_t capacity =
        doubled > needed ? static_cast<uint32_t>(std::min<uint64_t>(doubled, std::numeric_limits<uint32_t>::max()))
                         : needed;
    // The new bytes are copied before the old array goes: they may be this string's own.
    auto data = std::make_unique<char[]>(capacity);
    std::memcpy(data.get(), m_data.get(), m_size);
    std::memcpy(data.get() + m_size, bytes, length);
    m_data = std::move(data);
    m_capacity = capacity;
  } else {
    std::memmove(m_data.get() + m_size, bytes, length);
  }
  m_size += length;
  m_data[m_size] = 0;
}

// Grows to the exact need without doubling, and keeps the present array whenever it is large
// enough, so capacity does not shrink. The source may be part of this string, hence memmove in
// place and a copy before the swap when growing.
void PhonString::assign(const char* bytes, uint32_t length) {
  const uint32_t needed = WithTerminator(length);
  if (m_capacity < needed) {
    auto data = std::make_unique<char[]>(needed);
    std::memcpy(data.get(), bytes, length);
    m_data = std::move(data);
    m_capacity = needed;
  } else {
    std::memmove(m_data.get(), bytes, length);
  }
  m_size = length;
  m_data[length] = 0;
}

char& PhonString::operator[](uint32_t index) {
  if (index > m_size) {
    throw std::out_of_range("string index");
  }
  return m_data[index];
}

// ---------------------------------------------------------------------------

uint32_t PhonStringMapImpl::Hash(const char* key) {
  uint32_t h = 0;
  for (; *key != 0; ++key) {
    // Arithmetic is modulo 2^32. "ab" gives 97 * 5 + 98 = 583, which is bucket 0 of 53. The cast
    // through signed char makes bytes from 128 up negative on every platform, so bucket choice and
    // walk order do not depend on the signedness of char.
    h = h * 5 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*key)));
  }
  return h;
}

uint32_t PhonStringMapImpl::NextPrimeSize(uint32_t current) {
  for (size_t i = 0; kPrimeSizes[i] != 0; ++i) {
    if (kPrimeSizes[i] == current) {
      return kPrimeSizes[i + 1];
    }
  }
  return 0;
}

PhonStringMapImpl::PhonStringMapImpl() {
  m_bucketCount = kPrimeSizes[0];
  m_buckets = std::make_unique<Node*[]>(m_bucketCount);
}

PhonStringMapImpl::PhonStringMapImpl(const PhonStringMapImpl& other) : PhonStringMap() { CopyFrom(other); }

PhonStringMapImpl& PhonStringMapImpl::operator=(const PhonStringMapImpl& other) {
  // Without this test, assigning a map to itself would free the nodes it is about to copy.
  if (this != &other) {
    FreeAll();
    CopyFrom(other);
  }
  return *this;
}

PhonStringMapImpl::~PhonStringMapImpl() { FreeAll(); }

// The bucket array holds raw pointers, so dropping it would not free the nodes; this has to run
// before the array is replaced. The heads are reset, which leaves a usable empty table of the same
// size.
void PhonStringMapImpl::FreeAll() {
  for (uint32_t b = 0; b < m_bucketCount; ++b) {
    Node* node = m_buckets[b];
    while (node != nullptr) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    m_buckets[b] = nullptr;
  }
  m_count = 0;
}

// Overwrites the bucket array, so this map must hold no nodes on entry. Appending at the tail
// keeps each chain's order, and a walk of the copy meets the entries in the same order as the
// source.
void PhonStringMapImpl::CopyFrom(const PhonStringMapImpl& other) {
  m_bucketCount = other.m_bucketCount;
  m_buckets = std::make_unique<Node*[]>(m_bucketCount);
  for (uint32_t b = 0; b < m_bucketCount; ++b) {
    Node** tail = &m_buckets[b];
    for (const Node* node = other.m_buckets[b]; node != nullptr; node = node->next) {
      *tail = new Node{node->key, node->hasValue, node->value, nullptr};
      tail = &(*tail)->next;
    }
  }
  m_count = other.m_count;
}

// Returns the link that points to the matching node, or the null link at the chain's end. Removal
// can so unlink a head or an inner node alike, and insertion can append without a second search.
PhonStringMapImpl::Node** PhonStringMapImpl::Find(const char* key) const {
  Node** link = &m_buckets[Hash(key) % m_bucketCount];
  while (*link != nullptr && std::strcmp((*link)->key.c_str(), key) != 0) {
    link = &(*link)->next;
  }
  return link;
}

void PhonStringMapImpl::Grow() {
  const uint32_t size = NextPrimeSize(m_bucketCount);
  if (size == 0) {
    return;
  }
  // Allocated before any node is moved, so a failed allocation leaves the old table whole. Nodes
  // are relinked, not copied, and their key and value texts stay where they are.
  auto buckets = std::make_unique<Node*[]>(size);
  for (uint32_t b = 0; b < m_bucketCount; ++b) {
    Node* node = m_buckets[b];
    while (node != nullptr) {
      Node* next = node->next;
      node->next = nullptr;
      Node** link = &buckets[Hash(node->key.c_str()) % size];
      while (*link != nullptr) {
        link = &(*link)->next;
      }
      *link = node;
      node = next;
    }
  }
  m_buckets = std::move(buckets);
  m_bucketCount = size;
}

bool PhonStringMapImpl::Insert(const char* key, const char* value, bool overwrite) {
  // A null value and an empty one are stored alike, as an entry without a value.
  const bool hasValue = value != nullptr && *value != 0;
  Node** link = Find(key);
  if (*link != nullptr) {
    if (!overwrite) {
      return false;
    }
    (*link)->hasValue = hasValue;
    (*link)->value = hasValue ? value : "";
    return true;
  }
  if (m_count == std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("string map full");
  }
  auto node = std::make_unique<Node>(Node{key, hasValue, hasValue ? value : "", nullptr});
  ++m_count;
  if (m_count > m_bucketCount) {
    Grow();
    // Growth has replaced the bucket array and rebuilt the chains, so the earlier link no longer
    // marks the place for this key.
    link = Find(key);
  }
  *link = node.release();
  return true;
}

bool PhonStringMapImpl::remove(const char* key) {
  Node** link = Find(key);
  if (*link == nullptr) {
    return false;
  }
  Node* node = *link;
  *link = node->next;
  delete node;
  --m_count;
  return true;
}

bool PhonStringMapImpl::clear() {
  FreeAll();
  m_bucketCount = kPrimeSizes[0];
  m_buckets = std::make_unique<Node*[]>(m_bucketCount);
  return true;
}

PhonStringMap* PhonStringMapImpl::clone() const { return new PhonStringMapImpl(*this); }

// A map of the same class is copied with its bucket count and chain order. Another kind is walked
// and re-entered from the starting size, so its order may change.
void PhonStringMapImpl::assign(const PhonStringMap* other) {
  if (const auto* impl = dynamic_cast<const PhonStringMapImpl*>(other)) {
    *this = *impl;
    return;
  }
  clear();
  std::unique_ptr<PhonStringPairEmulation> walk(other->elements());
  for (PhonStringPair pair = walk->next(); pair.key != nullptr; pair = walk->next()) {
    replace(pair.key, pair.value);
  }
}

const char* PhonStringMapImpl::lookup(const char* key) const {
  const Node* node = *Find(key);
  if (node == nullptr) {
    return nullptr;
  }
  return node->hasValue ? node->value.c_str() : "";
}

namespace {

// Keeps m_node on the entry to hand out next; it is null only when m_index has reached m_count.
// Growing or clearing the map frees the array that m_buckets points to.
class MapElements : public PhonStringPairEmulation {
  using Node = PhonStringMapImpl::Node;

 public:
  MapElements(Node* const* buckets, uint32_t count) : m_buckets(buckets), m_count(count) { Settle(); }
  PhonStringPairEmulation* clone() const override { return new MapElements(*this); }
  void assign(const PhonStringPairEmulation* other) override {
    if (const auto* same = dynamic_cast<const MapElements*>(other)) {
      *this = *same;
    }
  }
  bool at_end() const override { return m_index >= m_count; }
  PhonStringPair next() override {
    if (at_end()) {
      return {};
    }
    PhonStringPair pair{m_node->key.c_str(), m_node->hasValue ? m_node->value.c_str() : nullptr};
    m_node = m_node->next;
    if (m_node == nullptr) {
      // The step must come before Settle, which would otherwise stop at the same bucket again.
      ++m_index;
      Settle();
    }
    return pair;
  }

 private:
  // Moves to the first non-empty bucket from the current index on.
  void Settle() {
    while (m_index < m_count && m_buckets[m_index] == nullptr) {
      ++m_index;
    }
    m_node = m_index < m_count ? m_buckets[m_index] : nullptr;
  }
  Node* const* m_buckets;
  uint32_t m_count;
  uint32_t m_index = 0;
  Node* m_node = nullptr;
};

}  // namespace

PhonStringPairEmulation* PhonStringMapImpl::elements() const { return new MapElements(m_buckets.get(), m_bucketCount); }

PhonStringMap* new_phon_string_map() { return new PhonStringMapImpl(); }

// ---------------------------------------------------------------------------

bool PhonGetLineFromString::getline(PhonString& line) {
  if (*m_position == 0) {
    return false;
  }
  const char* end = m_position;
  while (*end != 0 && *end != m_delimiter) {
    ++end;
  }
  line.assign(m_position, static_cast<uint32_t>(end - m_position));
  // Steps over a delimiter but stays on the terminator, so "a;b;" gives two lines and no empty
  // third one.
  m_position = *end != 0 ? end + 1 : end;
  return true;
}

bool PhonGetLineFromStream::getline(PhonString& line) {
  line.assign("", 0);
  std::istream::int_type c;
  // Compared as int_type before the cast to char, so that a byte 0xFF is not taken for the end of
  // the stream.
  while ((c = m_stream.get()) != std::istream::traits_type::eof()) {
    const char byte = static_cast<char>(c);
    if (byte == m_delimiter) {
      break;
    }
    if (byte != '\r') {
      line += byte;
    }
  }
  // Reading past the end sets the fail state, so a last line without a delimiter is reported only
  // if it has bytes. An empty line that ended at a delimiter leaves the stream good and still
  // counts.
  return !m_stream.fail() || line.size() != 0;
}

}  // namespace phon
