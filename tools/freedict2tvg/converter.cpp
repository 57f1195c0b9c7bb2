#include "tools/freedict2tvg/converter.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "tools/tvg/tvg_writer.h"

#include <cwchar>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>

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

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// Languages from a name like ".../freedict-eng-deu".
void LanguagesOf(const std::string& base, int& source, int& target) {
  const size_t slash = base.find_last_of('/');
  const std::string name = base.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dash = name.rfind('-');
  const size_t before = dash == std::string::npos || dash < 4 ? std::string::npos : name.rfind('-', dash - 1);
  source = target = -1;
  if (before != std::string::npos) {
    source = LanguageIndexOf(std::string_view(name).substr(before + 1, dash - before - 1));
    target = LanguageIndexOf(std::string_view(name).substr(dash + 1));
  }
}

}  // namespace

std::string PronunciationBlock(std::string_view pronunciation) {
  if (pronunciation.empty()) {
    return std::string();
  }
  std::string block(1, static_cast<char>(kPropertyBlockLead));
  const size_t length = pronunciation.size();
  if (length <= 16) {
    block += static_cast<char>(0x40 | (length - 1));
    block += static_cast<char>(kPronunciationProperty);
  } else {
    const int n = length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
    block += static_cast<char>(0x40 | (n << 4));
    block += static_cast<char>(kPronunciationProperty);
    for (int i = n - 1; i >= 0; --i) block += static_cast<char>(length >> (8 * i));
  }
  block.append(pronunciation);
  return block;
}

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

bool Convert(const SOptions& options, SResult& result, std::string& error) {
  result = SResult();
  // The entries' text is decompressed while the index is parsed.
  std::string dict;
  std::string dictPath = options.base + ".dict.dz";
  if (!std::ifstream(dictPath).good()) {
    dictPath = options.base + ".dict";
  }
  std::string dictError;
  std::future<bool> dictRead =
      std::async(std::launch::async, [&] { return Dictd::ReadDictionary(dictPath, dict, dictError); });
  std::string indexText;
  std::vector<Dictd::SIndexEntry> index;
  bool indexRead = ReadText(options.base + ".index", indexText);
  if (!indexRead) {
    error = "cannot read " + options.base + ".index";
  } else {
    indexRead = Dictd::ParseIndex(indexText, index, error);
  }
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
  std::string title, description, copyright;
  for (const Dictd::SIndexEntry& entry : index) {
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
    } else {
      ++result.words;
    }
  }
  if (result.words > 0xFFFFFFFFu) {
    error = "too many entries";
    return false;
  }
  int source = -1;
  int target = -1;
  LanguagesOf(options.base, source, target);
  std::map<uint16_t, std::string> properties;
  properties[kPropTitle] = title;
  if (!description.empty()) properties[kPropDescription] = description;
  if (!copyright.empty()) properties[kPropCopyright] = copyright;
  if (source >= 0) properties[kPropSourceLanguage] = Be32(static_cast<uint32_t>(source));
  if (target >= 0) properties[kPropTargetLanguage] = Be32(static_cast<uint32_t>(target));
  properties[kPropGlossaryType] = Be32(kGlossaryTypeUtf8);
  properties[kPropSourceCharset] = "U";
  properties[kPropTargetCharset] = "U";
  properties[kPropNumberOfEntries] = Be32(static_cast<uint32_t>(result.words));
  // Without one, a glossary's URI derives from its signing key, which all
  // glossaries made with one key share.
  if (!options.uri.empty()) properties[kPropURI] = options.uri;

  TVGWriter::CTVGFileWriter out;
  if (!out.Open(options.output, options.version, error)) {
    return false;
  }
  STVDFixture fixture;
  const bool compiled = !options.tvd.empty();
  try {
    out.NumberOfWordEntries(static_cast<uint32_t>(result.words));
    for (const auto& [id, bytes] : properties) {
      out.Property(id, bytes);
    }
    out.EndOfInformation();
    for (const Dictd::SIndexEntry& entry : index) {
      if (IsDatabaseEntry(entry)) continue;
      const Dictd::SEntry split = Dictd::SplitEntry(std::string_view(dict).substr(entry.offset, entry.length));
      const std::string text = Dictd::EscapeMarkup(split.definition);
      const std::string block = PronunciationBlock(split.pronunciation);
      if (options.shortRecords) {
        if (split.headword.size() > 0xFF || text.size() + block.size() > 0xFFFF) {
          error = "index line " + std::to_string(entry.line) + ": entry too long for a short record";
          return false;
        }
        out.ShortWord(TVGFormat::kShortWord, split.headword, text + block);
      } else {
        out.LongWord(0, split.headword, text, block);
      }
      if (compiled) {
        STVDFixtureTerm term;
        term.text = split.headword;
        term.caseFlag = TVDFormat::kWordCaseInsensitive;
        term.definitions.push_back({text, block, std::nullopt});
        fixture.terms.push_back(std::move(term));
      }
    }
    out.EndOfRecords();
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  if (!out.Finish(options.privateKey, error)) {
    return false;
  }
  if (compiled) {
    fixture.properties = properties;
    fixture.wordEntries = static_cast<uint32_t>(result.words);
    std::wstring wide;
    if (!TVGWriter::Utf8ToWide(options.tvd, wide) ||
        !WriteTVDFixtureFile(TVO::BaseString<wchar_t>(wide.c_str()), BuildTVDFixture(fixture))) {
      error = "cannot write " + options.tvd;
      return false;
    }
  }
  return true;
}

}  // namespace FreeDict
