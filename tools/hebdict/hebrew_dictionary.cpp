#include "tools/hebdict/hebrew_dictionary.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/source/tvg_writer.h"
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/hebrew/hebrew_tables.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace HebrewDict {

namespace {

constexpr uint32_t kHebrewCodePage = 1255;
constexpr uint16_t kNoSuffixCode = 95;  // feature word 3, bit 31: the form as it stands
constexpr uint16_t kFirstRestrictionCode = 32;
constexpr uint32_t kKafWithShin = 0x80;
constexpr uint8_t kMorphologyProperty = 16;
constexpr uint8_t kPropertyBlockLead = 0x14;
constexpr int32_t kHebrewLanguage = 14;
constexpr uint32_t kMorphologyDictionaryFlag = 0x2000;
constexpr size_t kProgressSteps = 10;
// A root needs this many forms in all, and each of its codes this many,
// except a code of a pattern that makes one form a root (an infinitive, a
// bare imperative): one form of it is all the dictionary can hold.
constexpr uint32_t kRootForms = 3;
constexpr uint32_t kRootCodeForms = 2;
constexpr uint32_t kNoSubjectSuffix = 0x4000;
constexpr uint32_t kInfinitiveClass = 0x10;  // the verb class only infinitives have
constexpr uint32_t kLamedRestriction = 0x04;
constexpr char kLamed[] = "\xEC";  // code page 1255

bool MakesOneForm(const HebrewTables::SConjugation& row) {
  return row.subject == kNoSubjectSuffix && row.object == 0;
}

// The particle letters and their restriction bits.
constexpr struct {
  wchar_t letter;
  uint32_t bit;
} kParticles[] = {{L'\x05D1', 0x01}, {L'\x05DB', 0x02}, {L'\x05DC', 0x04}, {L'\x05DE', 0x08},
                  {L'\x05D4', 0x10}, {L'\x05D5', 0x20}, {L'\x05E9', 0x40}};
constexpr uint32_t kAllParticles = 0x7F;

void Report(const ProgressFunction& progress, const char* step, size_t done, size_t total) {
  if (progress && total > 0 && (done == total || done % std::max<size_t>(1, total / kProgressSteps) == 0)) {
    progress(step, done, total);
  }
}

std::string Be32(uint32_t value) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  return bytes;
}

std::string WithFinalLast(std::string w) {
  if (!w.empty()) w.back() = static_cast<char>(nivra::to_sofit(static_cast<uint8_t>(w.back())));
  return w;
}

std::string WithRegularLast(std::string w) {
  if (!w.empty()) w.back() = static_cast<char>(nivra::to_ragil(static_cast<uint8_t>(w.back())));
  return w;
}

// The mask a noun builder tests against feature words 1 to 3.
void BuilderMasks(char builder, const uint32_t t[3], uint32_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  switch (builder) {
    case 'R':
      out[1] = t[1] & 0x0F0FFC00u;
      out[2] = t[2] & 0x9EFFFFFFu;
      break;
    case 'H': out[0] = t[0] & 0x01FFFBFFu; break;
    case 'T': out[0] = t[0] & 0x3E000000u; break;
    case 'M': out[1] = t[1] & 0x10000000u; break;
    default: out[1] = t[1] & 0xE0000000u; break;
  }
}

// For every suffix code and builder, the one code a candidate needs to pass
// the builder's test: of the bits the test accepts, the one fewest other
// codes and builders accept, so that a form found through one suffix is not
// found through many others; after the article only the bits its table
// allows.
class CSuffixCodes {
public:
  static constexpr char kBuilders[] = "RHTMY";

  CSuffixCodes() {
    int uses[3][32] = {};
    for (int c = 1; c < HebrewTables::kNoSuffixCode; ++c) {
      for (const char* b = kBuilders; *b != 0; ++b) {
        uint32_t m[3];
        BuilderMasks(*b, HebrewTables::kNounSuffixes[c].masks, m);
        for (int w = 0; w < 3; ++w)
          for (int bit = 0; bit < 32; ++bit)
            if ((m[w] >> bit) & 1u) ++uses[w][bit];
      }
    }
    for (int c = 1; c < HebrewTables::kNoSuffixCode; ++c) {
      const uint32_t* article = nullptr;
      for (const HebrewTables::SArticleSuffix& row : HebrewTables::kArticleSuffixes) {
        if (row.code == c) article = row.masks;
      }
      for (int b = 0; kBuilders[b] != 0; ++b) {
        uint32_t m[3];
        BuilderMasks(kBuilders[b], HebrewTables::kNounSuffixes[c].masks, m);
        int best = -1;
        for (int pass = 0; pass < 2 && best < 0; ++pass) {
          for (int w = 0; w < 3; ++w) {
            const uint32_t allowed = pass == 0 && article != nullptr ? m[w] & article[w] : m[w];
            for (int bit = 0; bit < 32; ++bit) {
              if (((allowed >> bit) & 1u) == 0) continue;
              const int code = 32 * w + bit;
              // Code 0 would read as a root code in a form that is also a
              // root (CombinedRecord); only when nothing else will do.
              if (code == 0 && (m[0] & ~1u) != 0) continue;
              if (best < 0 || uses[w][bit] < uses[best / 32][best % 32]) best = code;
            }
          }
        }
        m_codes[c][b] = static_cast<int16_t>(best);
      }
    }
  }

  // -1 when the builder is not tried for the code.
  int Code(int suffix, int builder) const { return m_codes[suffix][builder]; }

private:
  int16_t m_codes[HebrewTables::kNoSuffixCode][5] = {};
};

bool ToCodePage(const std::wstring& word, std::string& out) {
  TVO::BaseString<char> narrow;
  if (word.empty() || ConvertTextFormat(word.data(), static_cast<uint32_t>(word.size()), kHebrewCodePage, narrow) != 0) {
    return false;
  }
  out.assign(narrow.data(), narrow.size());
  return true;
}

void AddCode(std::vector<uint16_t>& codes, uint16_t code) {
  const auto at = std::lower_bound(codes.begin(), codes.end(), code);
  if (at == codes.end() || *at != code) codes.insert(at, code);
}

std::vector<uint16_t> CodesOfMask(const uint32_t features[4]) {
  std::vector<uint16_t> codes;
  for (int w = 0; w < 4; ++w)
    for (int bit = 0; bit < 32; ++bit)
      if ((features[w] >> bit) & 1u) codes.push_back(static_cast<uint16_t>(32 * w + bit));
  return codes;
}

// The analyser reads records of at most 199 bytes: the codes past that are
// left out (no form of the word lists comes near).
constexpr size_t kRecordBytes = 199;

std::string Record(uint8_t kind, const std::vector<uint16_t>& codes) {
  std::string bytes(1, static_cast<char>(kind));
  if (kind != 0) bytes.push_back('\0');
  for (uint16_t code : codes) {
    if (bytes.size() + 2 > kRecordBytes) break;
    bytes.push_back(static_cast<char>(code & 0xFF));
    bytes.push_back(static_cast<char>(code >> 8));
  }
  return bytes;
}

std::string PropertyBlock(const std::string& record) {
  std::string block(1, static_cast<char>(kPropertyBlockLead));
  block += static_cast<char>(0x50);
  block += static_cast<char>(kMorphologyProperty);
  block += static_cast<char>(record.size());
  return block + record;
}

}  // namespace

uint32_t ParticleRestrictions(const Inflect::SAffixFile& affixes, const Inflect::FlagSet& flags) {
  uint32_t allowed = 0;
  bool kafShin = false;
  for (Inflect::Flag flag : flags) {
    const int index = affixes.PrefixClass(flag);
    if (index < 0) continue;
    for (const Inflect::SAffixRule& rule : affixes.classes[static_cast<size_t>(index)].rules) {
      for (const auto& particle : kParticles) {
        if (rule.append.find(particle.letter) != std::wstring::npos) allowed |= particle.bit;
      }
      kafShin = kafShin || rule.append.find(L"\x05DB\x05E9") != std::wstring::npos;
    }
  }
  uint32_t restrictions = kAllParticles & ~allowed;
  if (kafShin && (restrictions & 0x02) != 0) restrictions |= kKafWithShin;
  return restrictions;
}

std::string FormRecord(const std::vector<uint16_t>& codes) { return Record(1, codes); }
std::string RootRecord(const std::vector<uint16_t>& codes) { return Record(0, codes); }

std::string CombinedRecord(const std::vector<uint16_t>& formCodes, const std::vector<uint16_t>& rootCodes) {
  std::string bytes = Record(2, formCodes);
  if (bytes.size() + 1 + 2 * rootCodes.size() > kRecordBytes) return bytes;
  bytes.push_back('\x7F');
  for (uint16_t code : rootCodes) {
    bytes.push_back(static_cast<char>(code & 0xFF));
    bytes.push_back(static_cast<char>(code >> 8));
  }
  return bytes;
}

std::map<std::string, std::string> TermRecords(const SHebrewDictionary& dictionary) {
  std::map<std::string, std::string> records;
  for (const auto& [word, codes] : dictionary.forms) {
    const auto root = dictionary.roots.find(word);
    records.emplace(word, root == dictionary.roots.end() ? FormRecord(codes) : CombinedRecord(codes, root->second));
  }
  for (const auto& [root, codes] : dictionary.roots) records.emplace(root, RootRecord(codes));
  return records;
}

void BuildHebrewDictionary(const Inflect::SAffixFile& affixes, const std::vector<Inflect::SDictionaryEntry>& entries,
                           SHebrewDictionary& out, const ProgressFunction& progress) {
  out = SHebrewDictionary();
  out.entries = entries.size();
  // Homonyms with other flags allow what either allows.
  std::unordered_map<std::string, uint32_t> restrictions;
  for (size_t i = 0; i < entries.size(); ++i) {
    Report(progress, "reading forms", i + 1, entries.size());
    std::string word;
    if (!ToCodePage(Inflect::Convert(entries[i].word, affixes.outputConversions), word)) {
      ++out.unconvertible;
      continue;
    }
    const uint32_t r = ParticleRestrictions(affixes, entries[i].flags);
    const auto [at, added] = restrictions.emplace(word, r);
    if (!added) at->second &= r;
  }
  // The analyser's letter form of every form, last letter regular, as the
  // analysis sees a clicked word.
  std::unordered_map<std::string, std::vector<uint16_t>> codes;
  std::unordered_set<std::string> letters;
  // The forms that take the lamed particle: with it they are infinitives,
  // which the word list holds no other way.
  std::unordered_set<std::string> lamedAllowed;
  for (const auto& [word, r] : restrictions) {
    if ((r & kLamedRestriction) == 0) lamedAllowed.insert(ToAnalyserLetters(word));
    std::vector<uint16_t>& c = codes[word];
    c.push_back(kNoSuffixCode);
    for (int bit = 0; bit < 8; ++bit)
      if ((r >> bit) & 1u) c.push_back(static_cast<uint16_t>(kFirstRestrictionCode + bit));
    std::sort(c.begin(), c.end());
    letters.insert(ToAnalyserLetters(word));
  }
  const auto find = [&](const std::string& candidate) -> std::vector<uint16_t>* {
    for (const std::string& key : {candidate, WithFinalLast(candidate)}) {
      const auto it = codes.find(FromAnalyserLetters(key));
      if (it != codes.end()) return &it->second;
    }
    return nullptr;
  };

  // Noun suffixes: each form with a suffix cut off, rebuilt as the analyser
  // rebuilds it; a rebuilt candidate that is a form gets the builder's code.
  static const CSuffixCodes suffixCodes;
  std::set<std::string> suffixed;
  size_t done = 0;
  for (const std::string& form : letters) {
    Report(progress, "noun suffixes", ++done, letters.size());
    const std::string w = WithRegularLast(form);
    int suffixes[9];
    nivra::ShemNetiot(w, suffixes);
    for (int k = 1; k <= 8; ++k) {
      const int c = suffixes[k];
      if (c <= 0 || c >= HebrewTables::kNoSuffixCode || static_cast<size_t>(k) >= w.size()) continue;
      const std::string stem = w.substr(0, w.size() - static_cast<size_t>(k));
      if (stem.size() > 49) continue;
      for (int b = 0; b < 5; ++b) {
        const int code = suffixCodes.Code(c, b);
        if (code < 0) continue;
        std::string candidate = stem;
        switch (CSuffixCodes::kBuilders[b]) {
          case 'H': candidate += '\x84'; break;
          case 'T': candidate += '\x9A'; break;
          case 'M': candidate += "\x89\x8E"; break;
          case 'Y': candidate += "\x89\x84"; break;
          default: break;
        }
        if (std::vector<uint16_t>* target = find(candidate)) {
          AddCode(*target, static_cast<uint16_t>(code));
          suffixed.insert(candidate);
        }
      }
    }
  }
  out.suffixed = suffixed.size();

  // Verb roots: every pattern that fits a form names a root and codes.
  struct SRoot {
    uint32_t forms = 0;
    std::map<uint16_t, uint32_t> codeForms;
    std::set<uint16_t> oneFormCodes;
  };
  std::unordered_map<std::string, SRoot> roots;
  done = 0;
  for (const std::string& form : letters) {
    Report(progress, "verb roots", ++done, letters.size());
    const auto derive = [&](const std::string& verb, bool infinitivesOnly) {
      std::map<std::string, std::set<uint16_t>> found;
      for (const SHebrewVerbPattern& pattern : nivra::VerbPatterns(verb)) {
        const HebrewTables::SConjugation& row = HebrewTables::kConjugations[pattern.row];
        if (infinitivesOnly && (row.verbClass & kInfinitiveClass) == 0) continue;
        for (uint16_t code : CodesOfMask(row.features)) {
          found[pattern.root].insert(code);
          if (MakesOneForm(row)) roots[pattern.root].oneFormCodes.insert(code);
        }
      }
      for (const auto& [root, rootCodes] : found) {
        SRoot& r = roots[root];
        ++r.forms;
        for (uint16_t code : rootCodes) ++r.codeForms[code];
      }
    };
    derive(WithRegularLast(form), false);
    if (lamedAllowed.count(form) != 0) derive(ToAnalyserLetters(kLamed) + WithRegularLast(form), true);
  }
  for (const auto& [root, r] : roots) {
    if (r.forms < kRootForms) continue;
    std::vector<uint16_t> kept;
    for (const auto& [code, n] : r.codeForms)
      if (n >= kRootCodeForms || r.oneFormCodes.count(code) != 0) kept.push_back(code);
    if (!kept.empty()) out.roots.emplace(FromAnalyserLetters(WithFinalLast(root)), std::move(kept));
  }
  for (auto& [word, c] : codes) out.forms.emplace(word, std::move(c));
}

bool WriteHebrewDictionary(const SHebrewDictionary& dictionary, const SWriteOptions& options, std::string& error) {
  size_t rootsAlone = 0;
  for (const auto& [root, codes] : dictionary.roots) rootsAlone += dictionary.forms.count(root) == 0 ? 1 : 0;
  const uint32_t words = static_cast<uint32_t>(dictionary.forms.size() + rootsAlone);
  TVGWriter::CTVGFileWriter out;
  if (!out.Open(options.output, 1, error)) return false;
  try {
    out.NumberOfWordEntries(words);
    out.Property(kPropTitle, options.title);
    out.Property(kPropSourceLanguage, Be32(kHebrewLanguage));
    out.Property(kPropTargetLanguage, Be32(kHebrewLanguage));
    out.Property(kPropNumberOfEntries, Be32(words));
    out.Property(kPropGlossaryType, Be32(kMorphologyDictionaryFlag));
    out.Property(kPropSourceCharset, "L");
    out.Property(kPropTargetCharset, "L");
    out.Property(kPropURI, options.uri);
    out.EndOfInformation();
    for (const auto& [term, record] : TermRecords(dictionary)) {
      out.LongWord(0, term, term, PropertyBlock(record));
    }
    out.EndOfRecords();
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  return out.Finish(options.privateKey, error);
}

}  // namespace HebrewDict
