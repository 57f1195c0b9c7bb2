#pragma once
// One language of the phonetic component: its name and character set, the
// per-byte tables read from the character set's data text, the bytes that
// may begin, stand in the middle of or end a word, and the soundslike
// variant that computes its keys. Built once from the data source and
// read-only afterwards, so any number of threads may key words with it.

#include "engine/linguistics/corrections/phonetic/phon_errors.h"
#include "engine/linguistics/corrections/phonetic/phonet_rules.h"
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace phon {

class Language;

class Soundslike {
 public:
  virtual std::string soundslike_chars() const = 0;
  virtual std::string to_soundslike(const std::string& word) const = 0;
  virtual const char* name() const = 0;
  virtual std::string version() const = 0;
  virtual ~Soundslike() = default;
};

// Every byte through the soundslike table, repeats dropped.
class GenericSoundslike : public Soundslike {
 public:
  explicit GenericSoundslike(const Language* language) : m_language(language) {}
  std::string soundslike_chars() const override;
  std::string to_soundslike(const std::string& word) const override;
  const char* name() const override { return "generic"; }
  std::string version() const override { return "1.0"; }

 private:
  const Language* m_language;
};

// Every byte replaced by its stripped form, nothing dropped.
class NoSoundslike : public Soundslike {
 public:
  explicit NoSoundslike(const Language* language) : m_language(language) {}
  std::string soundslike_chars() const override;
  std::string to_soundslike(const std::string& word) const override;
  const char* name() const override { return "none"; }
  std::string version() const override { return "1.0"; }

 private:
  const Language* m_language;
};

// The language's phonetic rules.
class PhonetSoundslike : public Soundslike {
 public:
  PhonetSoundslike(std::istream& rules, const Language* language);
  std::string soundslike_chars() const override;
  std::string to_soundslike(const std::string& word) const override;
  // Writes the key of a zero-terminated word of length n into out (n + 1 bytes).
  int to_soundslike(const char* word, char* out) const { return phonet(word, out, *m_parms); }
  const char* name() const override { return "phonet"; }
  std::string version() const override { return m_parms->version; }

 private:
  const Language* m_language;
  std::unique_ptr<PhonetParmsImpl> m_parms;
};

// The variant a configuration value names, owned by the caller.
Soundslike* CreateSoundsLikeByString(const std::string& name, CPhoneticDataSource& source, const Language* language);

class Language {
 public:
  struct SpecialChar {
    bool begin = false;
    bool middle = false;
    bool end = false;
    bool any() const { return begin || middle || end; }
  };

  // Reads everything through the data source; every set-up error passes to
  // the caller (missing texts, the configuration store's and the rules
  // loader's exceptions, BadFileFormat for malformed character data).
  Language(int32_t number, CPhoneticDataSource& source);
  virtual ~Language();
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  static unsigned to_uchar(char c) { return static_cast<unsigned char>(c); }
  char to_lower(char c) const { return static_cast<char>(m_lower[to_uchar(c)]); }
  char to_upper(char c) const { return static_cast<char>(m_upper[to_uchar(c)]); }
  char de_accent(char c) const { return static_cast<char>(m_deAccent[to_uchar(c)]); }
  char to_stripped(char c) const { return static_cast<char>(m_stripped[to_uchar(c)]); }
  char to_sl(char c) const { return static_cast<char>(m_slTable[to_uchar(c)]); }
  bool is_lower(char c) const { return to_lower(c) == c; }
  bool is_upper(char c) const { return to_upper(c) == c; }
  int32_t char_type(char c) const { return m_type[to_uchar(c)]; }
  bool is_alpha(char c) const { return char_type(c) == 0; }
  SpecialChar special(char c) const { return m_special[to_uchar(c)]; }

  std::string to_soundslike(const char* word) const;
  const Soundslike& soundslike() const { return *m_soundslike; }
  int32_t GetLanguageNumber() const { return m_number; }
  const std::string& name() const { return m_name; }
  const std::string& charset() const { return m_charset; }
  const std::string& run_together_middle() const { return m_mid; }

 private:
  void setup();
  void ReadCharsetData(std::istream& in);

  std::string m_name;
  std::string m_charset;
  std::string m_mid;
  SpecialChar m_special[256];
  unsigned char m_lower[256] = {};
  unsigned char m_upper[256] = {};
  unsigned char m_fifth[256] = {};
  unsigned char m_stripped[256] = {};
  unsigned char m_deAccent[256] = {};
  unsigned char m_slTable[256] = {};
  int32_t m_first[256] = {};
  int32_t m_type[256] = {};
  std::string m_soundslikeChars;
  std::unique_ptr<Soundslike> m_soundslike;
  CPhoneticDataSource* m_source;
  int32_t m_number;
};

void split(const std::string& text, std::vector<std::string>& words);
// Throws InvalidWord when the word breaks the language's character rules.
void check_if_valid(const Language& language, const std::string& word);
[[noreturn]] void invalid_char(const std::string& word, char byte, const char* where);

// Compares a word with a stored word under the language's tables.
class SensitiveCompare {
 public:
  explicit SensitiveCompare(const Language* language, bool caseIgnored = false, bool accentsIgnored = false,
                            bool accentsStripped = false)
      : m_language(language),
        m_caseIgnored(caseIgnored),
        m_accentsIgnored(accentsIgnored),
        m_accentsStripped(accentsStripped) {}
  // True when the word w matches the stored word s; false for empty words.
  bool operator()(const std::string& w, const std::string& s) const;

 private:
  const Language* m_language;
  bool m_caseIgnored;
  bool m_accentsIgnored;
  bool m_accentsStripped;
};

}  // namespace phon
