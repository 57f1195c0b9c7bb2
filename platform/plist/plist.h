#pragma once

// XML property lists: a small value tree, its XML text, and files of it
// written atomically. Stands in for the platform's property-list and
// user-defaults services.
//
// The reader takes the XML form only, over libxml2 with no DTD loaded, no
// entity expanded and no network: a document that declares entities or
// refers to one is refused. Duplicate keys of a dictionary keep the first;
// dictionaries keep their keys in file order.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class CPlistValue {
public:
  enum class EKind { string, integer, real, boolean, date, data, array, dict };

  CPlistValue() = default;
  static CPlistValue String(std::string text);
  static CPlistValue Integer(int64_t value);
  static CPlistValue Real(double value);
  static CPlistValue Boolean(bool value);
  // An ISO 8601 date, kept as its text.
  static CPlistValue Date(std::string text);
  static CPlistValue Data(std::vector<uint8_t> bytes);
  static CPlistValue Array();
  static CPlistValue Dict();

  EKind Kind() const { return m_kind; }
  bool IsDict() const { return m_kind == EKind::dict; }
  // The text of a string or date.
  const std::string& Text() const { return m_text; }
  int64_t IntegerValue() const { return m_integer; }
  double RealValue() const { return m_real; }
  bool BooleanValue() const { return m_integer != 0; }
  const std::vector<uint8_t>& Bytes() const { return m_data; }

  std::vector<CPlistValue>& Items() { return m_items; }
  const std::vector<CPlistValue>& Items() const { return m_items; }
  std::vector<std::pair<std::string, CPlistValue>>& Entries() { return m_entries; }
  const std::vector<std::pair<std::string, CPlistValue>>& Entries() const { return m_entries; }

  // A dictionary's value for key, or null.
  const CPlistValue* Find(const std::string& key) const;
  CPlistValue* Find(const std::string& key);
  // Sets key (replacing its value, or appending it in order).
  void Set(const std::string& key, CPlistValue value);
  bool Remove(const std::string& key);

  bool operator==(const CPlistValue& other) const;

private:
  EKind m_kind = EKind::string;
  std::string m_text;
  int64_t m_integer = 0;
  double m_real = 0;
  std::vector<uint8_t> m_data;
  std::vector<CPlistValue> m_items;
  std::vector<std::pair<std::string, CPlistValue>> m_entries;
};

// The largest property list the readers take.
constexpr size_t kPlistMaxBytes = 1 << 20;

// Parses an XML property list; false with a reason in error.
bool ParsePlist(const std::string& xml, CPlistValue& root, std::string& error);
// The XML text of a property list (UTF-8, tab-indented).
std::string SerializePlist(const CPlistValue& root);

// Reads and parses a property-list file through the file environment; a
// file above kPlistMaxBytes is refused. error names the file and the cause.
bool ReadPlistFile(const std::string& path, CPlistValue& root, std::string& error);
// Replaces the file atomically with the list's XML: on failure the old file
// stays whole and error names the file and the cause.
bool WritePlistFile(const std::string& path, const CPlistValue& root, std::string& error);

}  // namespace platform
