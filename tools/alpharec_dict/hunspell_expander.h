#pragma once

// Expands the stems of a hunspell word file into their forms by the affix
// rules of its .aff file: prefixes and suffixes, their cross products, the
// continuation classes of a suffix (two suffix levels, as hunspell strips)
// and of a prefix, flag aliases (AF) and the four flag kinds (single bytes,
// two-byte "long" flags, decimal "num" flags, UTF-8 characters). unmunch
// knows neither numeric flags nor aliases; this expander is what the word
// dictionaries of such languages are made with.
//
// Forms are produced only where hunspell would accept them: a stem with the
// NEEDAFFIX flag, a form whose last affix carries NEEDAFFIX, and forms
// flagged ONLYINCOMPOUND or FORBIDDENWORD are not written; compounds are not
// made.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace alpharec_dict {

class CHunspellExpander {
 public:
  // Reads an .aff file's bytes; false with a reason ("line N: ...").
  bool Load(const std::string& affixes, std::string* error);
  // The SET encoding of the affix file as iconv names it (UTF-8 when unset).
  const std::string& Encoding() const { return encoding_; }
  // Expands one .dic line (in the file's encoding; morphological fields
  // after a tab or space are ignored) into UTF-8 forms appended to out, at
  // most maxForms of them (further forms are counted in *capped).
  // False when the line cannot be read (its flags or its characters).
  // suffixLevels: 2 takes a suffix's continuation suffixes as hunspell does;
  // 1 stops at one suffix (the continuation classes of a language such as
  // Hungarian make thousands of forms a stem).
  bool ExpandLine(const std::string& line, std::vector<std::string>* out, size_t maxForms, size_t* capped,
                  int32_t suffixLevels = 2);

  struct SCondition {
    // One position: a set of characters, negated or not; empty set = any.
    struct SItem {
      std::u32string set;
      bool negated = false;
      bool any = false;
    };
    std::vector<SItem> items;
  };
  struct SRule {
    std::u32string strip, add;
    std::vector<uint32_t> flags;  // continuation flags
    SCondition condition;
  };
  struct SClass {
    uint32_t flag = 0;
    bool prefix = false;
    bool cross = false;
    std::vector<SRule> rules;
  };

 private:
  enum class EFlagKind : uint8_t { kChar, kLong, kNum, kUtf8 };
  bool ParseFlags(const std::string& text, std::vector<uint32_t>* flags) const;
  bool Decode(const std::string& text, std::u32string* out) const;
  const SClass* Find(uint32_t flag, bool prefix) const;
  bool HasFlag(const std::vector<uint32_t>& flags, uint32_t flag) const;

  std::string encoding_ = "UTF-8";
  EFlagKind kind_ = EFlagKind::kChar;
  std::vector<std::vector<uint32_t>> aliases_;  // AF 1 .. n
  std::vector<SClass> classes_;
  std::unordered_map<uint64_t, size_t> index_;  // flag << 1 | prefix -> class
  uint32_t needAffix_ = 0, onlyInCompound_ = 0, forbidden_ = 0;
  bool fullStrip_ = false;
  bool haveNeedAffix_ = false, haveOnlyInCompound_ = false, haveForbidden_ = false;
};

// UTF-8 to code points and back; false for malformed input.
bool DecodeUtf8(const std::string& text, std::u32string* out);
std::string EncodeUtf8(const std::u32string& text);

}  // namespace alpharec_dict
