/*
 * Turns a FreeDict dictionary in dictd format, an index and a plain or compressed text file, into
 * a glossary source file. Convert drives the work: it reads both files, joins index lines that
 * point to the same text into one entry, gathers the properties and writes one record per entry.
 * FormsOfEntry derives an entry's term and alternates from its headword, forms and index keys,
 * with LookupFold deciding which keys are already covered. The writer needs its calls in order:
 * open, entry count, properties, records, finish.
 */
#include "tools/freedict2tvg/converter.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "tools/common/args.h"
#include "engine/glossary/source/tvg_writer.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <future>
#include <map>
#include <set>
#include <unordered_map>

namespace FreeDict {

namespace {

constexpr uint16_t kPropDescription = 9;
constexpr uint8_t kPronunciationProperty = 27;
constexpr uint8_t kPropertyBlockLead = 0x14;

std::string Be32(uint32_t value) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  return bytes;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// The paragraph under "Availability:" of the database information, which
// holds the copyright statement; the whole text when there is none.
std::string CopyrightOf(const std::string& info) {
  const size_t heading = info.find("Availability:");
  if (heading == std::string::npos) {
    return std::string();
  }
  size_t end = info.find("\n\n\n", heading);
  // A paragraph ends at the next heading: a line without indent ending in ':'.
  size_t at = info.find('\n', heading);
  while (at != std::string::npos && at + 1 < info.size()) {
    const size_t next = info.find('\n', at + 1);
    const std::string_view line(info.data() + at + 1, (next == std::string::npos ? info.size() : next) - at - 1);
    if (!line.empty() && line[0] != ' ' && line.back() == ':') {
      end = at;
      break;
    }
    at = next;
  }
  return Trim(std::string_view(info).substr(heading + 13, end == std::string::npos ? std::string::npos : end - heading - 13));
}

std::string NameOf(const std::string& base) {
  const size_t slash = base.find_last_of('/');
  return base.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The language codes of a name like ".../freedict-eng-deu"; false when it
// ends in no two of them.
bool LanguageCodesOf(const std::string& base, std::string& source, std::string& target) {
  const std::string name = NameOf(base);
  const size_t dash = name.rfind('-');
  // Searching from dash - 1 finds the dash before the last one: freedict-eng-deu has them at 8 and
  // 12, giving eng and deu. A last dash at 0 is ruled out first, as dash - 1 would wrap round and
  // search the whole name.
  const size_t before = dash == std::string::npos || dash < 1 ? std::string::npos : name.rfind('-', dash - 1);
  if (before == std::string::npos) {
    return false;
  }
  source = name.substr(before + 1, dash - before - 1);
  target = name.substr(dash + 1);
  return !source.empty() && !target.empty();
}

// Letters, digits, '-', '.' and '_' as they are, anything else '_': the
// parts of a URI name the files the engine extracts.
std::string UriPart(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_';
    // Works on bytes, so a UTF-8 letter of two bytes becomes two underscores. '!' is replaced too,
    // which keeps it free as the separator in DefaultUri.
    out += plain ? c : '_';
  }
  return out;
}

void AddUnique(std::vector<std::string>& list, std::string_view text) {
  if (text.empty()) return;
  for (const std::string& item : list) {
    if (item == text) return;
  }
  list.emplace_back(text);
}

}  // namespace

// Builds a property block: the lead byte, a byte giving the form of the length, the property id,
// length bytes where needed, then the escaped text. Empty text gives no block at all.
std::string PronunciationBlock(std::string_view text) {
  if (text.empty()) {
    return std::string();
  }
  const std::string pronunciation = EscapePropertyText(text);
  std::string block(1, static_cast<char>(kPropertyBlockLead));
  const size_t length = pronunciation.size();
  // The length is that of the escaped text. Up to 16 it fits in the low four bits as length - 1: 5
  // gives 0x44, 16 gives 0x4F.
  if (length <= 16) {
    block += static_cast<char>(0x40 | (length - 1));
    block += static_cast<char>(kPronunciationProperty);
  } else {
    // Longer texts put the number of length bytes in bits 4 and 5, and the length itself after the
    // id, high byte first: 17 gives 0x50, id, 0x11, and 300 gives 0x60, id, 0x01, 0x2C.
    const int n = length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
    block += static_cast<char>(0x40 | (n << 4));
    block += static_cast<char>(kPronunciationProperty);
    for (int i = n - 1; i >= 0; --i) block += static_cast<char>(length >> (8 * i));
  }
  block.append(pronunciation);
  return block;
}

// Goes from the code to the English name to the index in TargetLanguage::Info, so the result
// follows that table and not the order of the list here. -1 means that the code is not listed or
// the table has no valid entry of that name.
int LanguageIndexOf(std::string_view code) {
  static const struct {
    const char* code;
    const wchar_t* name;
  } kLanguages[] = {
      {"eng", L"English"}, {"deu", L"German"},   {"fra", L"French"},   {"jpn", L"Japanese"}, {"ara", L"Arabic"},
      {"spa", L"Spanish"}, {"ita", L"Italian"},  {"nld", L"Dutch"},    {"por", L"Portuguese"}, {"rus", L"Russian"},
      {"heb", L"Hebrew"},  {"tur", L"Turkish"},  {"ell", L"Greek"},    {"kor", L"Korean"},   {"tha", L"Thai"},
  };
  for (const auto& language : kLanguages) {
    if (code != language.code) {
      continue;
    }
    for (int index = 0; index < TargetLanguage::kCount; ++index) {
      if (TargetLanguage::Info[index].valid && std::wcscmp(TargetLanguage::Info[index].name, language.name) == 0) {
        return index;
      }
    }
  }
  return -1;
}

bool IsDatabaseEntry(const Dictd::SIndexEntry& entry) { return entry.key.rfind("00database", 0) == 0; }

bool CheckInputFile(const std::string& path, std::string& error) {
  SFileInfo info;
  if (const int failure = FileEnvironment().Stat(path, info)) {
    error = path + ": " + std::strerror(failure);
    return false;
  }
  if (info.isFolder) {
    error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  return true;
}

std::string SourceLanguageCode(const std::string& base) {
  std::string source, target;
  return LanguageCodesOf(base, source, target) ? source : "";
}

// A base ending in /freedict-eng-deu gives FreeDict!freedict-eng-deu!eng-deu. A name without two
// codes fills both parts: mydict gives FreeDict!mydict!mydict.
std::string DefaultUri(const std::string& base) {
  const std::string name = NameOf(base);
  std::string source, target;
  const std::string languages = LanguageCodesOf(base, source, target) ? source + "-" + target : name;
  return "FreeDict!" + UriPart(name) + "!" + UriPart(languages);
}

// Gives the form in which FormsOfEntry compares spellings: characters go through my_towlower, a
// run of spaces and tabs shrinks to one space, and none is left at the ends, so "  to   go "
// becomes "to go".
std::wstring LookupFold(std::string_view text) {
  std::wstring wide;
  if (!Utf8ToWideText(text, wide)) {
    wide.assign(text.begin(), text.end());
  }
  std::wstring folded;
  folded.reserve(wide.size());
  for (wchar_t c : wide) {
    const bool space = c == L' ' || c == L'\t';
    if (space && (folded.empty() || folded.back() == L' ')) continue;
    folded += space ? L' ' : my_towlower(c);
  }
  if (!folded.empty() && folded.back() == L' ') folded.pop_back();
  return folded;
}

// Puts '/' before those words of a term that have inflected forms: if house has some and red has
// none, "red house" becomes "red /house". A term without a space is left alone, and a word already
// marked gets no second mark.
void MarkInflectedWords(std::string& term, const IInflectedForms& inflections) {
  if (term.find(' ') == std::string::npos) return;
  // Only terms made of words alone: the compiler keeps the text of a term
  // with a placeholder ("from ... to") only while none of its words is marked.
  for (size_t i = 0; i < term.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(term[i]);
    // '/' is accepted as an existing mark at the start of a word; elsewhere, as in "and/or else",
    // it ends the function with the term unchanged. Bytes from 0x80 up count as letters.
    const bool mark = c == '/' && (i == 0 || term[i - 1] == ' ');
    if (c != ' ' && c != '-' && c != '\'' && c < 0x80 && !std::isalnum(c) && !mark) return;
  }
  std::string marked;
  marked.reserve(term.size() + 4);
  size_t at = 0;
  while (at <= term.size()) {
    size_t end = term.find(' ', at);
    if (end == std::string::npos) end = term.size();
    const std::string word = term.substr(at, end - at);
    if (!word.empty() && word.front() != '/' && !inflections.FormsOf(word).empty()) marked += '/';
    marked += word;
    if (end < term.size()) marked += ' ';
    at = end + 1;
  }
  term.swap(marked);
}

// Collects further spellings of variant in three stages: without placeholders, without the leading
// "to ", inflected. variant itself sits at index 0 and is not passed on, since FormsOfEntry has
// already placed it.
void AddHeadwordAlternates(const std::string& variant, const IInflectedForms* inflections,
                           std::vector<std::string>& alternates) {
  std::vector<std::string> forms{variant};
  AddUnique(forms, WithoutPlaceholders(variant));
  // An infinitive is clicked and typed without its "to".
  for (size_t i = 0, n = forms.size(); i < n; ++i) {
    if (forms[i].rfind("to ", 0) == 0 && forms[i].size() > 3) AddUnique(forms, forms[i].substr(3));
  }
  if (inflections != nullptr) {
    // n is taken before the loop because AddUnique lengthens forms meanwhile; with a moving bound,
    // inflected forms would be inflected in turn.
    for (size_t i = 0, n = forms.size(); i < n; ++i) {
      for (const std::string& inflected : inflections->FormsOf(forms[i])) AddUnique(forms, inflected);
    }
  }
  for (size_t i = 1; i < forms.size(); ++i) AddUnique(alternates, forms[i]);
}

// The first variant becomes the term; the other variants, their further spellings, the entry's own
// forms and last the keys not yet reached become alternates. Marking comes at the end, because the
// '/' it inserts would stop spellings from matching keys.
SWordForms FormsOfEntry(const SEntry& entry, const std::vector<std::string_view>& keys,
                        const IInflectedForms* inflections) {
  SWordForms word;
  const std::vector<std::string> variants = HeadwordVariants(entry.headword);
  word.term = variants.front();
  std::vector<std::string> alternates;
  for (size_t i = 1; i < variants.size(); ++i) AddUnique(alternates, variants[i]);
  // Cross-references name the headword as written.
  if (variants.size() > 1) AddUnique(alternates, entry.headword);
  for (const std::string& variant : variants) AddHeadwordAlternates(variant, inflections, alternates);
  for (const SForm& form : entry.forms) AddUnique(alternates, form.text);
  if (word.term.empty()) {
    // A headword line without a headword: the entry is found by its keys.
    for (std::string_view key : keys) {
      if (!LookupFold(key).empty()) {
        word.term.assign(key);
        break;
      }
    }
  }
  std::set<std::wstring> reached{LookupFold(word.term)};
  for (const std::string& alternate : alternates) reached.insert(LookupFold(alternate));
  for (std::string_view key : keys) {
    const std::wstring folded = LookupFold(key);
    // insert tells whether the folded key is new, so a key that differs from a known spelling just
    // in case or spacing is dropped, and so is a repeated key.
    if (!folded.empty() && reached.insert(folded).second) {
      // dictd keeps the space where it dropped a leading "…".
      while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
      while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
      alternates.emplace_back(key);
      ++word.keyAlternates;
    }
  }
  for (std::string& alternate : alternates) {
    if (alternate != word.term) word.alternates.push_back(std::move(alternate));
  }
  if (inflections != nullptr) {
    MarkInflectedWords(word.term, *inflections);
    for (std::string& alternate : word.alternates) MarkInflectedWords(alternate, *inflections);
  }
  return word;
}

bool Convert(const SOptions& options, SResult& result, std::string& error) {
  result = SResult();
  std::string dictPath = options.base + ".dict.dz";
  SFileInfo info;
  if (FileEnvironment().Stat(dictPath, info) != 0) {
    dictPath = options.base + ".dict";
  }
  const std::string indexPath = options.base + ".index";
  if (!CheckInputFile(indexPath, error) || !CheckInputFile(dictPath, error)) {
    return false;
  }
  // The entries' text is decompressed while the index is parsed.
  std::string dict;
  std::string dictError;
  std::future<bool> dictRead =
      std::async(std::launch::async, [&] { return Dictd::ReadDictionary(dictPath, dict, dictError); });
  std::string indexText;
  std::vector<Dictd::SIndexEntry> index;
  const bool indexRead =
      ToolArgs::ReadInput(indexPath, indexText, error) && Dictd::ParseIndex(indexText, index, error);
  // Waits before either result is judged: the task writes dict and dictError, which must not be
  // touched until it is done. It has an error text of its own because this thread may be writing
  // error meanwhile. When both reads fail, the index's error is reported.
  const bool dictOk = dictRead.get();
  if (!indexRead) {
    return false;
  }
  if (!dictOk) {
    error = dictError;
    return false;
  }
  indexText.clear();
  indexText.shrink_to_fit();

  // The entries in the order of their first index line, each with the
  // lines that point to it.
  struct SEntryLines {
    uint64_t offset;
    uint64_t length;
    std::vector<uint32_t> lines;
  };
  std::vector<SEntryLines> entries;
  std::unordered_map<uint64_t, std::vector<size_t>> byOffset;
  std::string title, description, copyright;
  for (size_t i = 0; i < index.size(); ++i) {
    const Dictd::SIndexEntry& entry = index[i];
    // Written as a subtraction because offset + length could overflow. With 100 bytes of text,
    // offset 90 and length 20 fail, as 20 is more than the 10 left.
    if (entry.offset > dict.size() || entry.length > dict.size() - entry.offset) {
      error = "index line " + std::to_string(entry.line) + ": entry lies outside " + dictPath;
      return false;
    }
    if (IsDatabaseEntry(entry)) {
      ++result.databaseEntries;
      const std::string text(dict, entry.offset, entry.length);
      if (entry.key == "00databaseshort") {
        title = Trim(text);
      } else if (entry.key == "00databaseinfo") {
        description = Trim(text);
        copyright = CopyrightOf(text);
      }
      continue;
    }
    ++result.indexLines;
    // Entries are the same when offset and length both match; those sharing just the offset stay
    // apart. found equal to entries.size() means that none matched, and is then the index of the
    // new one. Two keys pointing to offset 500, length 40 thus give one entry with two lines.
    std::vector<size_t>& same = byOffset[entry.offset];
    size_t found = entries.size();
    for (size_t candidate : same) {
      if (entries[candidate].length == entry.length) found = candidate;
    }
    if (found == entries.size()) {
      same.push_back(found);
      entries.push_back({entry.offset, entry.length, {}});
    }
    entries[found].lines.push_back(static_cast<uint32_t>(i));
  }
  byOffset.clear();
  result.words = entries.size();
  if (result.words > 0xFFFFFFFFu) {
    error = "too many entries";
    return false;
  }
  std::map<uint16_t, std::string> properties;
  properties[kPropTitle] = title;
  if (!description.empty()) properties[kPropDescription] = description;
  if (!copyright.empty()) properties[kPropCopyright] = copyright;
  std::string sourceCode, targetCode;
  if (LanguageCodesOf(options.base, sourceCode, targetCode)) {
    const int source = LanguageIndexOf(sourceCode);
    const int target = LanguageIndexOf(targetCode);
    // -1 must not reach the cast, where it would become 0xFFFFFFFF; a language without an index
    // leaves its property out.
    if (source >= 0) properties[kPropSourceLanguage] = Be32(static_cast<uint32_t>(source));
    if (target >= 0) properties[kPropTargetLanguage] = Be32(static_cast<uint32_t>(target));
  }
  properties[kPropGlossaryType] = Be32(kGlossaryTypeUtf8);
  properties[kPropSourceCharset] = "U";
  properties[kPropTargetCharset] = "U";
  properties[kPropNumberOfEntries] = Be32(static_cast<uint32_t>(result.words));
  // Without one, a glossary's URI would derive from its signing key, which
  // every glossary made with one key shares.
  result.uri = options.uri.empty() ? DefaultUri(options.base) : options.uri;
  properties[kPropURI] = result.uri;

  TVGWriter::CTVGFileWriter out;
  if (!out.Open(options.output, options.version, error)) {
    return false;
  }
  try {
    out.NumberOfWordEntries(static_cast<uint32_t>(result.words));
    for (const auto& [id, bytes] : properties) {
      out.Property(id, bytes);
    }
    out.EndOfInformation();
    std::vector<std::string_view> keys;
    for (const SEntryLines& lines : entries) {
      // ParseEntry gets a view into dict, not a copy, and keys points into index in the same way,
      // so both must stay unchanged through the loop.
      const SEntry entry = ParseEntry(std::string_view(dict).substr(lines.offset, lines.length));
      keys.clear();
      for (uint32_t line : lines.lines) keys.emplace_back(index[line].key);
      const SWordForms word = FormsOfEntry(entry, keys, options.inflections);
      result.alternates += word.alternates.size();
      result.keyAlternates += word.keyAlternates;
      const std::string text = DefinitionMarkup(entry);
      const std::string block = PronunciationBlock(entry.pronunciation);
      const uint32_t line = index[lines.lines.front()].line;
      if (options.shortRecords) {
        // The term and the alternates may have 255 bytes each, and text and pronunciation 65535
        // together, as a short record joins them in one field. A term of 256 bytes ends the whole
        // conversion, before Finish is called.
        bool fits = word.term.size() <= 0xFF && text.size() + block.size() <= 0xFFFF;
        for (const std::string& alternate : word.alternates) fits = fits && alternate.size() <= 0xFF;
        if (!fits) {
          error = "index line " + std::to_string(line) + ": entry too long for a short record";
          return false;
        }
        out.ShortWord(TVGFormat::kShortWord, word.term, text + block, word.alternates);
      } else {
        out.LongWord(0, word.term, text, block, word.alternates);
      }
    }
    out.EndOfRecords();
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  return out.Finish(options.privateKey, error);
}

}  // namespace FreeDict
