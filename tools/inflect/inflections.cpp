/*
 * Loads a hunspell dictionary pair and turns a headword into its inflected forms; a separate table
 * maps language codes to Debian's file and package names. Load parses the affix file, then the
 * word list, and builds an index sorted by word and an expander, which the const lookups
 * afterwards only use. FormsOf brings a headword into the word list's spelling, finds its entries,
 * trying other letter case if there are none, and has them expanded. The raw forms are then
 * filtered, given the headword's case and spelling, and returned without repeats.
 */
#include "tools/inflect/inflections.h"

#include "engine/foundation/strings/utf8_codec.h"
#include "tools/common/args.h"
#include "tools/inflect/affix_expander.h"
#include "tools/inflect/hunspell_files.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace Inflect {

namespace {

// Case mapping by Unicode's rules whatever the process locale says: the C
// library's own UTF-8 locale, made once.
locale_t CaseLocale() {
  // A static local is initialised once even when several threads arrive together. A failed
  // newlocale leaves it null for the rest of the process, which Load checks for.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Turkish case pairs dotted i with U+0130 and dotless U+0131 with I. These pairs are tested before
// the locale is asked, since its general rules would pair i with I. Without a locale, other
// characters map to themselves.
class CCase {
public:
  explicit CCase(bool turkish) : m_turkish(turkish), m_locale(CaseLocale()) {}
  wchar_t Upper(wchar_t c) const {
    if (m_turkish && c == L'i') return L'\u0130';
    if (m_turkish && c == L'\u0131') return L'I';
    return m_locale ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), m_locale)) : c;
  }
  wchar_t Lower(wchar_t c) const {
    if (m_turkish && c == L'I') return L'\u0131';
    if (m_turkish && c == L'\u0130') return L'i';
    return m_locale ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), m_locale)) : c;
  }
  // A character is upper case if lowering changes it, so digits, hyphens and letters without case
  // are neither upper nor lower.
  bool IsUpper(wchar_t c) const { return Lower(c) != c; }
  bool IsLower(wchar_t c) const { return Upper(c) != c; }

private:
  bool m_turkish;
  locale_t m_locale;
};

enum class ECase { asIs, capitalised, capitals };

// Capitals need at least two upper-case letters and no lower-case one: "DOORKNOB" counts 8 and 0.
// "A" and "A4" have just one and count as capitalised, as does the mixed "McDonald". A word whose
// first character is not upper case, such as "iPhone", stays asIs.
ECase CaseOf(const std::wstring& word, const CCase& letterCase) {
  if (word.empty() || !letterCase.IsUpper(word[0])) return ECase::asIs;
  size_t upper = 0;
  size_t lower = 0;
  for (const wchar_t c : word) {
    upper += letterCase.IsUpper(c) ? 1 : 0;
    lower += letterCase.IsLower(c) ? 1 : 0;
  }
  return upper >= 2 && lower == 0 ? ECase::capitals : ECase::capitalised;
}

// The name "-" is refused before ReadInput sees it, so neither file of the pair can come from
// standard input.
bool ReadDictionaryFile(const std::string& path, std::string& bytes, std::string& error) {
  if (path == "-") {
    error = "-: a dictionary is read from a file, not standard input";
    return false;
  }
  return ToolArgs::ReadInput(path, bytes, error);
}

}  // namespace

CInflections::CInflections() = default;
// The constructor and destructor are defined here because the header only declares SAffixFile and
// CAffixExpander, and unique_ptr needs the complete types to delete them.
CInflections::~CInflections() = default;

std::unique_ptr<CInflections> CInflections::Load(const std::string& dicPath, const std::string& affPath,
                                                 std::string& error) {
  // The constructor is private, so make_unique cannot call it.
  std::unique_ptr<CInflections> inflections(new CInflections());
  inflections->m_affixes = std::make_unique<SAffixFile>();
  std::string bytes;
  // The order matters: the word list is decoded with the character set, flag syntax and aliases of
  // the parsed affix file. The chain stops at the first failure, whose message stays in error, and
  // the half-filled object is freed on return.
  if (!ReadDictionaryFile(affPath, bytes, error) || !ParseAffixFile(bytes, affPath, *inflections->m_affixes, error) ||
      !ReadDictionaryFile(dicPath, bytes, error) ||
      !ParseDictionaryFile(bytes, dicPath, *inflections->m_affixes, inflections->m_entries, error)) {
    return nullptr;
  }
  // The entries stay in file order; the index sorts their numbers by word,
  // which moves four bytes an entry rather than its text and flags.
  std::vector<uint32_t>& order = inflections->m_byWord;
  order.resize(inflections->m_entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const std::vector<SDictionaryEntry>& entries = inflections->m_entries;
  // A stable sort keeps entries with the same word in file order, so their forms are made in that
  // order too. That shows in the result, because FormsOf cuts the list off at a maximum.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return entries[a].word < entries[b].word; });
  inflections->m_expander = std::make_unique<CAffixExpander>(*inflections->m_affixes);
  const std::string& language = inflections->m_affixes->language;
  // Just the start of the LANG value is compared, so "tr_TR" matches "tr". An empty or shorter
  // value compares unequal without failing.
  inflections->m_turkishCase =
      language.compare(0, 2, "tr") == 0 || language.compare(0, 2, "az") == 0 || language.compare(0, 3, "crh") == 0;
  // Refusing to load here means FormsOf never has to run with case mapping that does nothing.
  if (CaseLocale() == static_cast<locale_t>(nullptr)) {
    error = "the C library's C.UTF-8 locale is missing: letter case cannot be mapped";
    return nullptr;
  }
  return inflections;
}

// Returns a half-open range inside m_byWord, empty when both pointers are equal. The comparison
// must stay the one Load sorts by, or the binary searches miss entries. If the file lists bank,
// ant, bank, m_byWord is 1, 0, 2 and the range for "bank" covers the numbers 0 and 2.
std::pair<const uint32_t*, const uint32_t*> CInflections::EntriesOf(const std::wstring& word) const {
  const uint32_t* begin = m_byWord.data();
  const uint32_t* end = begin + m_byWord.size();
  const uint32_t* first = std::lower_bound(
      begin, end, word, [&](uint32_t entry, const std::wstring& w) { return m_entries[entry].word < w; });
  const uint32_t* last = std::upper_bound(
      first, end, word, [&](const std::wstring& w, uint32_t entry) { return w < m_entries[entry].word; });
  return {first, last};
}

bool CInflections::Knows(const std::wstring& word) const {
  const auto range = EntriesOf(word);
  return range.first != range.second;
}

// One forbidden entry is enough, even if another entry with the same spelling lacks the flag.
bool CInflections::Forbidden(const std::wstring& word) const {
  const auto range = EntriesOf(word);
  return std::any_of(range.first, range.second,
                     [&](uint32_t entry) { return HasFlag(m_entries[entry].flags, m_affixes->forbidden); });
}

// Appends to forms, so that a caller can collect several spellings in one list. Pass recased as
// true when word is not the spelling of the headword; entries marked to keep their case are then
// skipped.
void CInflections::AddFormsOf(const std::wstring& word, bool recased, std::vector<std::wstring>& forms) const {
  const auto range = EntriesOf(word);
  for (const uint32_t* index = range.first; index != range.second; ++index) {
    const SDictionaryEntry& entry = m_entries[*index];
    if (recased && HasFlag(entry.flags, m_affixes->keepCase)) continue;
    m_expander->Expand(entry, forms);
  }
}

std::vector<std::string> CInflections::FormsOf(const std::string& headword) const {
  std::wstring written;
  if (!Utf8ToWideText(headword, written) || written.empty()) return {};
  // Input conversions run before ignored characters are removed, so a pattern may itself contain
  // an ignored character.
  std::wstring word = Convert(written, m_affixes->inputConversions);
  const std::wstring& ignored = m_affixes->ignored;
  word.erase(std::remove_if(word.begin(), word.end(), [&](wchar_t c) { return ignored.find(c) != std::wstring::npos; }),
             word.end());
  // A headword made up only of ignored characters ends here; the code below relies on a first
  // character.
  if (word.empty()) return {};
  // Output conversions are used only if they turn the looked-up word back into the headword as
  // written. Suppose ICONV changes a curly apostrophe to a straight one and OCONV does the
  // reverse: a headword with the curly one comes back unchanged and its forms are converted, while
  // one with the straight one does not, and its forms stay straight.
  const bool convertOutput = Convert(word, m_affixes->outputConversions) == written;

  const CCase letterCase(m_turkishCase);
  std::vector<std::wstring> forms;
  ECase recase = ECase::asIs;
  // An exact match settles it: other case is not tried even when the entries found yield no forms.
  if (Knows(word)) {
    AddFormsOf(word, false, forms);
  } else {
    recase = CaseOf(word, letterCase);
    std::wstring lower = word;
    for (wchar_t& c : lower) c = letterCase.Lower(c);
    // For "HAUS" both "Haus" and "haus" are looked up, since capitals do not tell which one the
    // list holds.
    if (recase == ECase::capitals) {
      std::wstring capitalised = lower;
      capitalised[0] = letterCase.Upper(capitalised[0]);
      AddFormsOf(capitalised, true, forms);
      AddFormsOf(lower, true, forms);
    } else if (recase == ECase::capitalised) {
      // Only the first letter is lowered here; capitals further inside the word are kept.
      std::wstring lowerFirst = word;
      lowerFirst[0] = letterCase.Lower(lowerFirst[0]);
      AddFormsOf(lowerFirst, true, forms);
    }
  }

  std::vector<std::string> out;
  // Starting the set with the headword keeps it out of the result by the same test that drops
  // repeats.
  std::unordered_set<std::string> seen{headword};
  std::string bytes;
  for (std::wstring& form : forms) {
    // The limit counts the forms kept so far, not those dropped by the checks below.
    if (out.size() == kMaxFormsPerEntry) break;
    // FULLSTRIP rules may strip a word to nothing.
    if (form.empty()) continue;
    // This has to come before recasing and output conversion, because the word list is searched in
    // its own spelling. The test for kNoFlag saves a search for each form when the affix file
    // names no such flag.
    if (m_affixes->forbidden != kNoFlag && Forbidden(form)) continue;
    if (recase == ECase::capitals) {
      for (wchar_t& c : form) c = letterCase.Upper(c);
    } else if (recase == ECase::capitalised) {
      form[0] = letterCase.Upper(form[0]);
    }
    if (form.front() == L'-' || form.back() == L'-') continue;
    const std::wstring shown = convertOutput ? Convert(form, m_affixes->outputConversions) : form;
    if (!WideToUtf8(shown, bytes)) continue;
    // Repeats are checked on the final text, since different forms can become equal: "Hauses" and
    // "hauses" both turn into "HAUSES" for a headword in capitals.
    if (seen.insert(bytes).second) out.push_back(bytes);
  }
  return out;
}

namespace {

// Stem and package are stored separately because neither follows from the other: nb_NO and nn_NO
// share the package hunspell-no, and "ku" uses the stem kmr_Latn.
struct SDebianDictionary {
  const char* code1;
  const char* code3;
  const char* stem;  // file name without .dic / .aff
  const char* package;
};

// The languages FreeDict offers headwords in for which Debian has a
// hunspell dictionary (Kurdish: Kurmanji, as FreeDict's "kur").
constexpr SDebianDictionary kDebianDictionaries[] = {
    {"af", "afr", "af_ZA", "hunspell-af"},    {"ar", "ara", "ar", "hunspell-ar"},
    {"br", "bre", "br_FR", "hunspell-br"},    {"cs", "ces", "cs_CZ", "hunspell-cs"},
    {"da", "dan", "da_DK", "hunspell-da"},    {"de", "deu", "de_DE", "hunspell-de-de"},
    {"el", "ell", "el_GR", "hunspell-el"},    {"en", "eng", "en_US", "hunspell-en-us"},
    {"es", "spa", "es_ES", "hunspell-es"},    {"fr", "fra", "fr", "hunspell-fr"},
    {"gd", "gla", "gd_GB", "hunspell-gd"},    {"hr", "hrv", "hr_HR", "hunspell-hr"},
    {"hu", "hun", "hu_HU", "hunspell-hu"},    {"is", "isl", "is_IS", "hunspell-is"},
    {"it", "ita", "it_IT", "hunspell-it"},    {"ku", "kur", "kmr_Latn", "hunspell-kmr"},
    {"lt", "lit", "lt_LT", "hunspell-lt"},    {"nb", "nob", "nb_NO", "hunspell-no"},
    {"nl", "nld", "nl", "hunspell-nl"},       {"nn", "nno", "nn_NO", "hunspell-no"},
    {"oc", "oci", "oc_FR", "hunspell-oc"},    {"pl", "pol", "pl_PL", "hunspell-pl"},
    {"pt", "por", "pt_PT", "hunspell-pt-pt"}, {"sk", "slk", "sk_SK", "hunspell-sk"},
    {"sl", "slv", "sl_SI", "hunspell-sl"},    {"sr", "srp", "sr_Latn_RS", "hunspell-sr"},
    {"sv", "swe", "sv_SE", "hunspell-sv"},    {"sw", "swh", "sw_TZ", "hunspell-sw"},
    {"tr", "tur", "tr_TR", "hunspell-tr"},
};

// The code must match exactly, in lower case and without a region, so "de" is found and "de_DE" is
// not. The pointer refers to the constant table and stays valid.
const SDebianDictionary* FindDictionary(const std::string& language) {
  for (const SDebianDictionary& dictionary : kDebianDictionaries) {
    if (language == dictionary.code1 || language == dictionary.code3) return &dictionary;
  }
  return nullptr;
}

}  // namespace

// The folder is given without a slash at its end: "de" with "/tmp/d" gives "/tmp/d/de_DE.dic" and
// "/tmp/d/de_DE.aff".
std::optional<SHunspellPair> DebianHunspellPair(const std::string& language, const std::string& folder) {
  const SDebianDictionary* dictionary = FindDictionary(language);
  if (dictionary == nullptr) return std::nullopt;
  const std::string base = folder + "/" + dictionary->stem;
  return SHunspellPair{base + ".dic", base + ".aff"};
}

std::string DebianHunspellPackage(const std::string& language) {
  const SDebianDictionary* dictionary = FindDictionary(language);
  return dictionary == nullptr ? std::string() : dictionary->package;
}

}  // namespace Inflect
