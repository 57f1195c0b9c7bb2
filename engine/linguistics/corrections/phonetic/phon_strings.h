#pragma once
// The small containers of the phonetic-rules library: its own string class,
// a chained hash map from key texts to value texts, and line readers over a
// text or a stream. The configuration store is built on them; their growth
// and hashing rules are fixed so that the store behaves the same everywhere.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace phon {

class PhonAppendableString {
 public:
  virtual void append(const char* text, uint32_t length) = 0;
  // Appends up to the text's terminator.
  virtual void append(const char* text);
  virtual ~PhonAppendableString() = default;
  PhonAppendableString& operator+=(const char* text) {
    append(text);
    return *this;
  }
};

// Bytes always followed by a zero byte; capacity counts the terminator.
// A length that would not fit 32 bits throws std::length_error.
class PhonString : public PhonAppendableString {
 public:
  PhonString();
  PhonString(const char* text);  // NOLINT: converting like a standard string
  PhonString(const char* bytes, uint32_t length);
  PhonString(const PhonString& other);
  PhonString& operator=(const PhonString& other);
  PhonString& operator=(const char* text);
  ~PhonString() override = default;

  using PhonAppendableString::append;
  void append(const char* bytes, uint32_t length) override;
  void assign(const char* bytes, uint32_t length);
  PhonString& operator+=(const char* text) {
    append(text);
    return *this;
  }
  PhonString& operator+=(const PhonString& other) {
    append(other.c_str(), other.size());
    return *this;
  }
  PhonString& operator+=(char c) {
    append(&c, 1);
    return *this;
  }
  // The byte at an index up to the terminator's; past it std::out_of_range.
  char& operator[](uint32_t index);
  const char* c_str() const { return m_data.get(); }
  char* mutable_data() { return m_data.get(); }
  uint32_t size() const { return m_size; }
  uint32_t capacity() const { return m_capacity; }

 private:
  void Allocate(uint32_t capacity);

  std::unique_ptr<char[]> m_data;
  uint32_t m_capacity = 0;
  uint32_t m_size = 0;
};

struct PhonStringPair {
  const char* key = nullptr;
  const char* value = nullptr;
};

class PhonMutableContainer {
 public:
  virtual bool add(const char* item) = 0;
  virtual bool remove(const char* item) = 0;
  virtual bool clear() = 0;
  virtual ~PhonMutableContainer() = default;
};

// Walks a map's entries: bucket by bucket, each chain from its head.
class PhonStringPairEmulation {
 public:
  virtual ~PhonStringPairEmulation() = default;
  virtual PhonStringPairEmulation* clone() const = 0;
  virtual void assign(const PhonStringPairEmulation* other) = 0;
  virtual bool at_end() const = 0;
  // (key, value) with a null value for an entry without one; (null, null)
  // after the last entry.
  virtual PhonStringPair next() = 0;
};

class PhonStringMap : public PhonMutableContainer {
 public:
  bool add(const char* key) override = 0;
  bool remove(const char* key) override = 0;
  bool clear() override = 0;
  ~PhonStringMap() override = default;
  virtual PhonStringMap* clone() const = 0;
  virtual void assign(const PhonStringMap* other) = 0;
  virtual PhonStringPairEmulation* elements() const = 0;
  virtual bool insert(const char* key, const char* value) = 0;
  virtual bool replace(const char* key, const char* value) = 0;
  virtual const char* lookup(const char* key) const = 0;
  virtual bool have(const char* key) const = 0;
  virtual uint32_t size() const = 0;
  virtual bool empty() const = 0;
};

class PhonStringMapImpl : public PhonStringMap {
 public:
  struct Node {
    std::string key;
    bool hasValue = false;
    std::string value;
    Node* next = nullptr;
  };

  PhonStringMapImpl();
  PhonStringMapImpl(const PhonStringMapImpl& other);
  PhonStringMapImpl& operator=(const PhonStringMapImpl& other);
  ~PhonStringMapImpl() override;

  bool add(const char* key) override { return Insert(key, nullptr, false); }
  bool remove(const char* key) override;
  bool clear() override;
  PhonStringMap* clone() const override;
  void assign(const PhonStringMap* other) override;
  PhonStringPairEmulation* elements() const override;
  bool insert(const char* key, const char* value) override { return Insert(key, value, false); }
  bool replace(const char* key, const char* value) override { return Insert(key, value, true); }
  // The value, an empty text for an entry without one, null when absent.
  const char* lookup(const char* key) const override;
  bool have(const char* key) const override { return lookup(key) != nullptr; }
  uint32_t size() const override { return m_count; }
  bool empty() const override { return m_count == 0; }

  uint32_t bucket_count() const { return m_bucketCount; }

  static uint32_t Hash(const char* key);
  // The prime size after current, 0 past the last one. At the last size the
  // table stops growing and its chains grow instead.
  static uint32_t NextPrimeSize(uint32_t current);

 private:
  bool Insert(const char* key, const char* value, bool overwrite);
  Node** Find(const char* key) const;
  void FreeAll();
  void CopyFrom(const PhonStringMapImpl& other);
  void Grow();

  std::unique_ptr<Node*[]> m_buckets;
  uint32_t m_bucketCount = 0;
  uint32_t m_count = 0;
};

// A new, empty map owned by the caller.
PhonStringMap* new_phon_string_map();

class PhonGetLine {
 public:
  virtual ~PhonGetLine() = default;
  virtual bool getline(PhonString& line) = 0;
};

// Lines of a zero-terminated text, ending at a delimiter.
class PhonGetLineFromString : public PhonGetLine {
 public:
  PhonGetLineFromString(const char* text, char delimiter) : m_position(text), m_delimiter(delimiter) {}
  bool getline(PhonString& line) override;

 private:
  const char* m_position;
  char m_delimiter;
};

// Lines of a byte stream, ending at a delimiter, carriage returns dropped.
class PhonGetLineFromStream : public PhonGetLine {
 public:
  PhonGetLineFromStream(std::istream& stream, char delimiter) : m_stream(stream), m_delimiter(delimiter) {}
  bool getline(PhonString& line) override;

 private:
  std::istream& m_stream;
  char m_delimiter;
};

}  // namespace phon
