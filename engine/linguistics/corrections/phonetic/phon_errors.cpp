/*
 * Builds the texts of the numbered errors and the exceptions that carry them. Each free function
 * assigns its number and appends its sentence to the caller's message, with Quoted handling the
 * common shape of one name in quotes. The file and value exceptions wrap their own m_message in an
 * AppString and call the matching function, so both ways of reporting share one wording.
 * InvalidWord builds its text in add_message instead, and gains a file prefix only when
 * rethrow_w_file turns it into an InvalidWordInFile.
 */
#include "engine/linguistics/corrections/phonetic/phon_errors.h"

namespace phon {

namespace {

// Overwrites the number but only appends to the message, so text already there stays in front and
// a caller may carry on the sentence afterwards, as bad_key and bad_value do.
void Quoted(int32_t& number, int32_t code, PhonAppendableString& message, const char* before, const char* text,
            const char* after) {
  number = code;
  message += before;
  message += text;
  message += after;
}

}  // namespace

void unknown_key(int32_t& number, PhonAppendableString& message, const char* key) {
  Quoted(number, kErrUnknownKey, message, "The key \"", key, "\" is not known");
}

void cant_change_value(int32_t& number, PhonAppendableString& message, const char* key) {
  Quoted(number, kErrCantChangeValue, message, "Sorry, the value of option \"", key, "\" can not be changes.");
}

// The phrase in what completes "is not ...": with "k" and "ok" the text reads: The key "k" is not
// ok and is thus invalid. The number is the same as for bad_value, so only the text tells the two
// apart.
void bad_key(int32_t& number, PhonAppendableString& message, const char* key, const char* what) {
  Quoted(number, kErrBadValue, message, "The key \"", key, "\" is not ");
  message += what;
  message += " and is thus invalid.";
}

void bad_value(int32_t& number, PhonAppendableString& message, const char* key, const char* value,
               const char* expected) {
  // The value is quoted first and the key last, the reverse of the parameter order. Key "k", value
  // "v" and "a number" give: The value "v" is not a number and is thus invalid for the key "k".
  Quoted(number, kErrBadValue, message, "The value \"", value, "\" is not ");
  message += expected;
  message += " and is thus invalid for the key \"";
  message += key;
  message += "\".";
}

void list_set(int32_t& number, PhonAppendableString& message, const char* key) {
  Quoted(number, kErrListSet, message, "The value type of the key \"", key,
         "\" is a list and can not be set directory.");
}

// The kind of thing comes before the quoted name, so Quoted, which takes a single variable text,
// does not fit.
void duplicate(int32_t& number, PhonAppendableString& message, const char* what, const char* name) {
  number = kErrDuplicate;
  message += "The ";
  message += what;
  message += " \"";
  message += name;
  message += "\" is already defined.";
}

void cant_read_file(int32_t& number, PhonAppendableString& message, const char* file) {
  Quoted(number, kErrCantReadFile, message, "Sorry, I can't read the file \"", file, "\".");
}

void cant_write_file(int32_t& number, PhonAppendableString& message, const char* file) {
  Quoted(number, kErrCantWriteFile, message, "Sorry, I can't write to the file \"", file, "\".");
}

void bad_file_format(int32_t& number, PhonAppendableString& message, const char* file, const char* detail) {
  // An empty detail selects the general sentence; otherwise the text is file, colon, detail, as in
  // "stream: You must specify a version string". The detail is dereferenced here, so it must be an
  // empty string rather than null when there is nothing to add.
  if (*detail != 0) {
    number = kErrBadFileFormat;
    message += file;
    message += ": ";
    message += detail;
  } else {
    Quoted(number, kErrBadFileFormat, message, "The file \"", file, "\" is not in the proper format.");
  }
}

void unknown_language(int32_t& number, PhonAppendableString& message, const char* code) {
  Quoted(number, kErrUnknownLanguage, message, "The language code \"", code, "\" is not known.");
}

void unknown_region(int32_t& number, PhonAppendableString& message, const char* code) {
  Quoted(number, kErrUnknownRegion, message, "The region code \"", code, "\" is not known.");
}

void unknown_encoding(int32_t& number, PhonAppendableString& message, const char* name) {
  Quoted(number, kErrUnknownEncoding, message, "The encoding \"", name, "\" is not known.");
}

void operation_not_supported(int32_t& number, PhonAppendableString& message, const char* name) {
  Quoted(number, kErrOperationNotSupported, message, "The operation \"", name, "\" is currently unsupported.");
}

void process_died(int32_t& number, PhonAppendableString& message, const char* name) {
  Quoted(number, kErrProcessDied, message, "I'm sorry, for some reason the \"", name, "\" process died.");
}

void cant_load_module(int32_t& number, PhonAppendableString& message, const char* name) {
  Quoted(number, kErrOther, message, "Unable to load the \"", name, "\" module.");
}

CantReadFile::CantReadFile(const std::string& file) : FileException(file) {
  // The base constructor has left the message empty and the number at kErrOther. The adapter
  // refers to the member itself, so the call below fills both in place.
  AppString text(m_message);
  cant_read_file(m_number, text, file.c_str());
}

CantWriteFile::CantWriteFile(const std::string& file) : FileException(file) {
  AppString text(m_message);
  cant_write_file(m_number, text, file.c_str());
}

BadFileFormat::BadFileFormat(const std::string& file, const std::string& detail) : FileException(file) {
  AppString text(m_message);
  bad_file_format(m_number, text, file.c_str(), detail.c_str());
}

BadValue::BadValue(const std::string& key, const std::string& value, const std::string& description)
    : m_key(key), m_value(value), m_description(description) {
  AppString text(m_message);
  bad_value(m_number, text, key.c_str(), value.c_str(), description.c_str());
}

// Takes a finished message as it stands; the description is stored but does not enter the text.
BadValue::BadValue(const std::string& key, const std::string& value, const std::string& description,
                   const std::string& message)
    : Exception(message, kErrBadValue), m_key(key), m_value(value), m_description(description) {}

InvalidWord::InvalidWord(std::string word) : Exception("", kErrInvalidWord), m_word(std::move(word)) {}

// Delegating first sets m_word, which add_message reads; the parameter has been moved from by
// then.
InvalidWord::InvalidWord(std::string word, const std::string& detail) : InvalidWord(std::move(word)) {
  add_message(detail);
}

void InvalidWord::add_message(const std::string& detail) {
  m_message += "Invalid word \"" + m_word + "\": " + detail;
}

// Hands over the finished message, not the bare detail, as the new exception's detail. The object
// thrown is a new one, and this one is unchanged.
void InvalidWord::rethrow_w_file(const std::string& file) const { throw InvalidWordInFile(m_word, m_message, file); }

InvalidWordInFile::InvalidWordInFile(const std::string& word, const std::string& detail, const std::string& file)
    : InvalidWord(word), WithFileException(file) {
  // The InvalidWord base was built without a detail, so the message is still empty. The file
  // prefix must be assigned before add_message appends: "w", "bad" and "f" give: In file "f":
  // Invalid word "w": bad.
  m_message = "In file \"" + file + "\": ";
  add_message(detail);
}

}  // namespace phon
