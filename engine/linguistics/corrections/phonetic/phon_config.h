#pragma once
// The configuration store of the phonetic-rules library: a fixed table of
// typed keys with defaults, the values set explicitly, validation of every
// value against its key's type, typed queries, and numbered errors with a
// message. ConfigData wraps one store for the language set-up and turns its
// errors into the library's exceptions.
//
// No default in the tables holds a substitution, so a default is its text as
// it stands. Change events go to the store's notifiers, which nothing
// registers; the array stays empty.

#include "engine/linguistics/corrections/phonetic/phon_errors.h"
#include "engine/linguistics/corrections/phonetic/phon_strings.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace phon {

enum PhonKeyType : int32_t { kKeyString = 0, kKeyInt = 1, kKeyBool = 2, kKeyList = 3 };

struct PhonKeyInfo {
  const char* name;
  int32_t type;
  const char* def;          // never null, may be empty
  const char* description;  // may be null
  char otherData[16];       // [0] marker 'c', 'p', 'r' or 0; [1] non-zero: fixed once committed
};

struct PhonModule {
  const char* name;
  const PhonKeyInfo* begin;
  const PhonKeyInfo* end;
};

// The language configuration keys, read into a store of this name.
extern const PhonKeyInfo kLangConfigKeys[];
extern const PhonKeyInfo* const kLangConfigKeysEnd;
inline constexpr char kLangConfigName[] = "phon-lang";
// The general store's keys.
extern const PhonKeyInfo kGeneralConfigKeys[];
extern const PhonKeyInfo* const kGeneralConfigKeysEnd;

// Receives change events. Nothing in the system registers one.
class PhonNotifier {
 public:
  virtual ~PhonNotifier() = default;
  virtual void string_changed(const PhonKeyInfo*, const char*) {}
  virtual void int_changed(const PhonKeyInfo*, int) {}
  virtual void bool_changed(const PhonKeyInfo*, bool) {}
  virtual void list_item_added(const PhonKeyInfo*, const char*) {}
  virtual void list_item_removed(const PhonKeyInfo*, const char*) {}
  virtual void list_cleared(const PhonKeyInfo*) {}
};

// Iterates key infos: the main table, optionally the extra one, then the modules'.
class PhonKeyInfoEmulation {
 public:
  virtual ~PhonKeyInfoEmulation() = default;
  virtual PhonKeyInfoEmulation* clone() const = 0;
  virtual void assign(const PhonKeyInfoEmulation* other) = 0;
  virtual bool at_end() const = 0;
  virtual const PhonKeyInfo* next() = 0;
};

class PhonCanHaveError {
 public:
  virtual ~PhonCanHaveError() = default;
  virtual int32_t error_number() const = 0;
  virtual const char* error_message() const = 0;
  virtual const void* error_extra_info() const = 0;
};

class PhonConfig : public PhonCanHaveError {
 public:
  virtual PhonConfig* clone() const = 0;
  virtual bool assign(const PhonConfig* other) = 0;
  virtual void set_extra(const PhonKeyInfo* begin, const PhonKeyInfo* end) = 0;
  virtual const PhonKeyInfo* keyinfo(const char* key) = 0;
  virtual PhonKeyInfoEmulation* possible_elements(bool include_extra) const = 0;
  virtual const char* get_default(const char* key) = 0;
  virtual PhonStringPairEmulation* elements() const = 0;
  virtual bool replace(const char* key, const char* value) = 0;
  virtual bool remove(const char* key) = 0;
  virtual bool have(const char* key) const = 0;
  virtual const char* retrieve(const char* key) = 0;
  virtual bool retrieve_list(const char* key, PhonMutableContainer& container) = 0;
  virtual int retrieve_bool(const char* key) = 0;
  virtual int retrieve_int(const char* key) = 0;
};

class PhonConfigImpl : public PhonConfig {
 public:
  PhonConfigImpl(const char* name, const PhonKeyInfo* begin, const PhonKeyInfo* end);
  PhonConfigImpl(const PhonConfigImpl& other);
  PhonConfigImpl& operator=(const PhonConfigImpl&) = delete;
  ~PhonConfigImpl() override = default;

  int32_t error_number() const override { return m_errorNumber; }
  const char* error_message() const override { return m_errorMessage.c_str(); }
  const void* error_extra_info() const override { return nullptr; }

  PhonConfig* clone() const override { return new PhonConfigImpl(*this); }
  bool assign(const PhonConfig* other) override;
  void set_extra(const PhonKeyInfo* begin, const PhonKeyInfo* end) override;
  void set_modules(const PhonModule* begin, const PhonModule* end);
  const char* name() const { return m_name.c_str(); }

  const PhonKeyInfo* keyinfo(const char* key) override;
  PhonKeyInfoEmulation* possible_elements(bool include_extra) const override;
  const char* get_default(const char* key) override;
  PhonStringPairEmulation* elements() const override { return m_values.elements(); }
  bool replace(const char* key, const char* value) override;
  bool remove(const char* key) override;
  bool have(const char* key) const override { return m_values.have(key); }
  const char* retrieve(const char* key) override;
  bool retrieve_list(const char* key, PhonMutableContainer& container) override;
  int retrieve_bool(const char* key) override;
  int retrieve_int(const char* key) override;

  bool read_in(PhonGetLine& reader);
  bool read_in_stream(std::istream& stream);
  bool read_in_string(const char* text);
  void merge(PhonConfigImpl& other);

 private:
  friend class PossibleElements;
  void reset_error();
  template <typename F, typename... Texts>
  void set_error(F function, Texts... texts) {
    reset_error();
    std::string message;
    AppString target(message);
    function(m_errorNumber, target, texts...);
    m_errorMessage = message.c_str();
  }
  const PhonKeyInfo* FindKey(const char* key) const;
  void SendListEvents(const PhonKeyInfo* info);

  PhonString m_name;
  PhonStringMapImpl m_values;
  bool m_committed = false;
  std::vector<PhonNotifier*> m_notifiers;
  PhonString m_scratch;
  const PhonKeyInfo* m_mainBegin;
  const PhonKeyInfo* m_mainEnd;
  const PhonKeyInfo* m_extraBegin = nullptr;
  const PhonKeyInfo* m_extraEnd = nullptr;
  const PhonModule* m_modulesBegin = nullptr;
  const PhonModule* m_modulesEnd = nullptr;
  int32_t m_errorNumber = 0;
  PhonString m_errorMessage;
};

// A new store named "phon" over the general keys, owned by the caller.
PhonConfigImpl* new_phon_config();

// Splits a list text into add, remove and clear actions on the container.
void itemize(const char* text, PhonMutableContainer& container);
// The key without an "add", "rem" or "dont" prefix and its '-'.
std::string base_name(const char* key);

class ConfigData {
 public:
  ConfigData(const char* name, const PhonKeyInfo* begin, const PhonKeyInfo* end) : m_store(name, begin, end) {}
  virtual ~ConfigData() = default;
  void read_in_stream(std::istream& stream);
  bool have(const char* key) const { return m_store.have(key); }
  std::string retrieve(const char* key);
  PhonKeyInfoEmulation* possible_elements(bool include_extra) const { return m_store.possible_elements(include_extra); }
  virtual bool remove(const char* key);
  PhonConfigImpl& store() { return m_store; }

  [[noreturn]] void throw_exception(const std::string& key) const;
  [[noreturn]] void throw_exception(const std::string& key, const std::string& value) const;
  [[noreturn]] void throw_file_exception(const std::string& file) const;

 private:
  PhonConfigImpl m_store;
};

}  // namespace phon
