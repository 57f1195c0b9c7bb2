/*
 * Offers two ways to report a failure: functions that fill a number and a text sink passed by
 * reference, and classes that own their message and number. AppString joins them, letting the
 * functions write into a std::string such as an exception's m_message. The classes combine two
 * unrelated bases, Exception for the text and number and WithFileException for the file name.
 * RethrowWFile adds a way to attach a file name later, at a point that knows the file.
 */
#pragma once
// The numbered errors of the phonetic-rules library: the error functions
// that write a number and a message, and the exception family raised while a
// language, its configuration or its rules are set up. The key service
// catches every one of them, so they never reach a user; they are thrown and
// caught by value.

#include "engine/linguistics/corrections/phonetic/phon_strings.h"

#include <cstdint>
#include <string>

namespace phon {

// Appends C texts to one standard string.
class AppString : public PhonAppendableString {
 public:
  // Only a reference is kept, so the target must outlive this object. Text already in the target
  // is left in place.
  explicit AppString(std::string& target) : m_target(target) {}
  using PhonAppendableString::append;
  // The length decides how much is copied, so the text need not end in a zero byte. Overriding one
  // append would hide the base class's overloads of that name, which is why the using declaration
  // above brings them back.
  void append(const char* text, uint32_t length) override { m_target.append(text, length); }

 private:
  std::string& m_target;
};

// Error numbers.
inline constexpr int32_t kErrOther = 320;
inline constexpr int32_t kErrOperationNotSupported = 1000;
inline constexpr int32_t kErrCantReadFile = 2100;
inline constexpr int32_t kErrCantWriteFile = 2200;
inline constexpr int32_t kErrBadFileFormat = 2300;
inline constexpr int32_t kErrUnknownKey = 3100;
inline constexpr int32_t kErrCantChangeValue = 3200;
// Set by both bad_key and bad_value, so the number alone does not say whether the key or its value
// was refused.
inline constexpr int32_t kErrBadValue = 3320;
inline constexpr int32_t kErrListSet = 3330;
inline constexpr int32_t kErrDuplicate = 3400;
inline constexpr int32_t kErrUnknownLanguage = 4110;
inline constexpr int32_t kErrUnknownRegion = 4210;
inline constexpr int32_t kErrUnknownEncoding = 4310;
inline constexpr int32_t kErrProcessDied = 5200;
inline constexpr int32_t kErrInvalidWord = 6100;

// Each sets the number and appends its message.
void unknown_key(int32_t& number, PhonAppendableString& message, const char* key);
void cant_change_value(int32_t& number, PhonAppendableString& message, const char* key);
void bad_key(int32_t& number, PhonAppendableString& message, const char* key, const char* what);
void bad_value(int32_t& number, PhonAppendableString& message, const char* key, const char* value,
               const char* expected);
void list_set(int32_t& number, PhonAppendableString& message, const char* key);
void duplicate(int32_t& number, PhonAppendableString& message, const char* what, const char* name);
void cant_read_file(int32_t& number, PhonAppendableString& message, const char* file);
void cant_write_file(int32_t& number, PhonAppendableString& message, const char* file);
void bad_file_format(int32_t& number, PhonAppendableString& message, const char* file, const char* detail);
void unknown_language(int32_t& number, PhonAppendableString& message, const char* code);
void unknown_region(int32_t& number, PhonAppendableString& message, const char* code);
void unknown_encoding(int32_t& number, PhonAppendableString& message, const char* name);
void operation_not_supported(int32_t& number, PhonAppendableString& message, const char* name);
void process_died(int32_t& number, PhonAppendableString& message, const char* name);
void cant_load_module(int32_t& number, PhonAppendableString& message, const char* name);

// Root of the family, not derived from std::exception, so a handler for that type does not catch
// these. Message and number live here, which means a copy sliced down to Exception still has both.
class Exception {
 public:
  Exception() = default;
  Exception(std::string message, int32_t number) : m_message(std::move(message)), m_number(number) {}
  virtual ~Exception() = default;
  const std::string& message() const { return m_message; }
  int32_t number() const { return m_number; }

 protected:
  std::string m_message;
  // Stays in force when a constructor names no number, as with the one-argument FileException.
  int32_t m_number = kErrOther;
};

// Has no base in common with Exception, so a class can inherit from both and still hold a single
// message and number. A handler may also catch this type alone to get at the file name.
class WithFileException {
 public:
  explicit WithFileException(std::string file) : m_file(std::move(file)) {}
  virtual ~WithFileException() = default;
  const std::string& file() const { return m_file; }

 protected:
  std::string m_file;
};

class FileException : public Exception, public WithFileException {
 public:
  // Leaves the message empty and the number at kErrOther; derived constructors such as
  // CantReadFile fill them in their bodies.
  explicit FileException(const std::string& file) : WithFileException(file) {}
  FileException(const std::string& file, const std::string& message)
      : Exception(message, kErrOther), WithFileException(file) {}
};

class CantReadFile : public FileException {
 public:
  explicit CantReadFile(const std::string& file);
};

class CantWriteFile : public FileException {
 public:
  explicit CantWriteFile(const std::string& file);
};

class BadFileFormat : public FileException {
 public:
  BadFileFormat(const std::string& file, const std::string& detail);
};

class UnknownKey : public Exception {
 public:
  UnknownKey(std::string key, const std::string& message) : Exception(message, kErrOther), m_key(std::move(key)) {}
  const std::string& key() const { return m_key; }

 private:
  std::string m_key;
};

class CantChangeValue : public Exception {
 public:
  CantChangeValue(std::string key, const std::string& message)
      : Exception(message, kErrOther), m_key(std::move(key)) {}
  const std::string& key() const { return m_key; }

 private:
  std::string m_key;
};

class BadValue : public Exception {
 public:
  // Composes the message from the three parts, where the description completes "is not ...", for
  // example "a number". The overload below takes the message ready-made; both end up with
  // kErrBadValue.
  BadValue(const std::string& key, const std::string& value, const std::string& description);
  BadValue(const std::string& key, const std::string& value, const std::string& description,
           const std::string& message);
  const std::string& key() const { return m_key; }
  const std::string& value() const { return m_value; }
  const std::string& description() const { return m_description; }

 private:
  std::string m_key;
  std::string m_value;
  std::string m_description;
};

class RethrowWFile {
 public:
  virtual ~RethrowWFile() = default;
  // Lets a handler that knows the file, but not the concrete error type, raise the error again
  // with the file attached. Implementations must throw, since returning from a [[noreturn]]
  // function is undefined behaviour.
  [[noreturn]] virtual void rethrow_w_file(const std::string& file) const = 0;
};

class InvalidWord : public RethrowWFile, public Exception {
 public:
  // Leaves the message empty until add_message is called; the number is already kErrInvalidWord.
  explicit InvalidWord(std::string word);
  InvalidWord(std::string word, const std::string& detail);
  // Appends the "Invalid word" form of the detail to the message.
  void add_message(const std::string& detail);
  [[noreturn]] void rethrow_w_file(const std::string& file) const override;
  const std::string& word() const { return m_word; }

 private:
  std::string m_word;
};

// Also an InvalidWord, so a handler for that type catches it too. Where both are handled, the
// handler for this class must come first or it is not reached.
class InvalidWordInFile : public InvalidWord, public WithFileException {
 public:
  InvalidWordInFile(const std::string& word, const std::string& detail, const std::string& file);
};

}  // namespace phon
