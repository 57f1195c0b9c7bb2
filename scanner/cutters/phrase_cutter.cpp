/*
 * Cuts a recognized line into words and steps through them. SetCutString fills m_words from the
 * part of the line that Front lets through and puts m_cursor back to 0; the stepping methods only
 * read that list, so a line must be cut first. European text is split at separators, and Japanese
 * text is matched against sorted word lists. Chinese text is encoded, cut by a segmenter library,
 * decoded again and located in the line.
 */
#include "scanner/cutters/phrase_cutter.h"

#include "platform/files/file_environment.h"
#include "scanner/codeconv/code_conv.h"
#include "scanner/cutters/text_units.h"
#include "segmentation/hanseg.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Lumenta {

// ---- stepping

std::optional<SPhrase> CPhraseCutter::GetFirstPhrase() {
  if (m_words.empty()) return std::nullopt;
  m_cursor = 0;
  return m_words[0];
}

std::optional<SPhrase> CPhraseCutter::GetNextPhrase() {
  if (m_words.empty()) return std::nullopt;
  // The cursor moves before the word is read, so right after SetCutString this gives the second
  // word. With three words the cursor goes 1, 2, 0; with one word it returns to 0 and the result
  // is none.
  ++m_cursor;
  if (m_cursor >= static_cast<int32_t>(m_words.size())) {
    if (m_words.size() == 1) {
      m_cursor = 0;
      return std::nullopt;
    }
    m_cursor = 0;
  }
  return m_words[static_cast<size_t>(m_cursor)];
}

std::optional<SPhrase> CPhraseCutter::GetPrePhrase() {
  // Stepping back stops at the first word and does not wrap, so at cursor 0 the first word is
  // given again.
  if (m_cursor > 0) --m_cursor;
  if (m_cursor >= static_cast<int32_t>(m_words.size())) return std::nullopt;
  return m_words[static_cast<size_t>(m_cursor)];
}

// ---- European languages

namespace {

bool IsSeparator(char16_t c) {
  // The separators of the word list, and the line breaks and tabs a
  // recognized line may hold, which never belong to a word either.
  return c == u' ' || c == u',' || c == u'?' || c == u'.' || c == u'!' || c == u':' || c == u';' || c == u'\r' ||
         c == u'\n' || c == u'\t';
}

std::u16string_view Front(const std::u16string& line) {
  // The view points into the caller's string and holds only while that string lives. As it starts
  // at unit 0, offsets in it are offsets in the line.
  return std::u16string_view(line).substr(0, FrontFittingUtf8(line, kCutLineBytes));
}

}  // namespace

bool CErupLangPhraseCutter::SetCutString(const std::u16string& line) {
  m_words.clear();
  m_cursor = 0;
  const std::u16string_view text = Front(line);
  size_t start = 0;
  // The loop runs one step past the end, and that step acts as a separator, so a word that ends
  // the line is stored too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsSeparator(text[i])) continue;
    std::u16string_view run = text.substr(start, i - start);
    // A run longer than a word is offered cut at a character boundary.
    run = run.substr(0, FrontFittingUtf8(run, kWordBytes));
    // The size is in UTF-16 units, so a lone letter is dropped but a single surrogate pair passes.
    // What was cut off a long run is lost: the next word starts after the separator at i, not at
    // the cut.
    if (run.size() >= 2) m_words.push_back(SPhrase{std::u16string(run), start});
    start = i + 1;
  }
  return !m_words.empty();
}

// ---- Japanese

std::string JapaneseListName(int k) { return "jpWord" + std::to_string(k) + ".bin"; }

CJapanPhraseCutter::CJapanPhraseCutter(const std::string& folder, const LogFunction& log) {
  for (int k = 1; k <= kJapaneseListCount; ++k) {
    const std::string path = folder + "/" + JapaneseListName(k);
    std::unique_ptr<IFile> file = FileEnvironment().Open(path, "rb", 0);
    if (!file) continue;  // a list that is not there stays empty
    SFileInfo info;
    if (file->Stat(info) != 0 || info.size > kJapaneseListMaxBytes) {
      if (log) log(path + ": not read, larger than " + std::to_string(kJapaneseListMaxBytes) + " bytes");
      continue;
    }
    std::string text(static_cast<size_t>(info.size), '\0');
    const int64_t got = text.empty() ? 0 : file->Read(text.data(), text.size());
    if (got < 0) {
      if (log) log(path + ": " + std::strerror(errno));
      continue;
    }
    // Trimmed to the bytes really read, or the zero filling would be parsed as part of a line.
    text.resize(static_cast<size_t>(got));
    const SWordListReport report = AddWords(k, text);
    if (report.skipped && log)
      log(path + ": " + std::to_string(report.skipped) + " lines skipped (not UTF-8, or not of " +
          std::to_string(k) + " characters)");
  }
  m_initialised = true;
}

SWordListReport CJapanPhraseCutter::AddWords(int k, std::string_view text) {
  SWordListReport report;
  // Set here as well, so a cutter made without a folder can cut once words are added.
  m_initialised = true;
  if (k < 1 || k > kJapaneseListCount) return report;
  std::vector<std::u16string>& list = m_lists[static_cast<size_t>(k - 1)];
  // The first "before" words are already sorted and unique. Only the new tail is sorted, then
  // merged in and cleared of duplicates, which keeps the order that binary_search in SetCutString
  // relies on.
  const size_t before = list.size();
  std::u16string word;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!Utf16Of(line, word) || CharacterCount(word) != static_cast<size_t>(k)) {
      ++report.skipped;
      continue;
    }
    list.push_back(word);
  }
  std::sort(list.begin() + static_cast<std::ptrdiff_t>(before), list.end());
  std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  // Counts the words new to the list: 日本, 言葉 and 言葉 added to an empty list give 2.
  report.words = list.size() - before;
  return report;
}

bool CJapanPhraseCutter::SetCutString(const std::u16string& line) {
  if (!m_initialised) return false;
  m_words.clear();
  m_cursor = 0;
  const std::u16string_view text = Front(line);
  if (text.empty()) return false;
  // Where each character starts, in units.
  std::vector<size_t> starts;
  // The low half of a surrogate pair does not start a character, so lengths below count characters
  // while offsets stay in units.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF))
      starts.push_back(i);
  // The end of the text is added as a last start, so that starts[p + length] exists for a word
  // that ends the line.
  starts.push_back(text.size());
  const size_t characters = starts.size() - 1;
  std::u16string candidate;
  for (size_t p = 0; p < characters;) {
    size_t taken = 1;
    // Lengths are tried from the longest down, and the first hit wins. In 日本語は言葉, lengths 6, 5 and
    // 4 find nothing at p = 0, then 日本語 is found in the list of three and p moves to 3.
    for (size_t length = std::min<size_t>(kJapaneseListCount, characters - p); length >= 1; --length) {
      candidate.assign(text.substr(starts[p], starts[p + length] - starts[p]));
      if (std::binary_search(m_lists[length - 1].begin(), m_lists[length - 1].end(), candidate)) {
        m_words.push_back(SPhrase{candidate, starts[p]});
        taken = length;
        break;
      }
    }
    // On after the word found, or past one character without a word.
    p += taken;
  }
  return true;
}

// ---- Chinese

CChinesePhraseCutter::CChinesePhraseCutter(ECodePage page, SSegmenterEntries entries)
    : m_page(page), m_entries(entries) {}

CChinesePhraseCutter::CChinesePhraseCutter(ECodePage page, const std::string& libraryFolder, const LogFunction& log)
    : m_page(page) {
  const bool gb = page == ECodePage::gb;
  if (!m_library.Open(libraryFolder, gb ? "libhanseg.so" : "libbig5seg.so", log)) return;
  SSegmenterEntries e;
  e.openDict = reinterpret_cast<decltype(e.openDict)>(m_library.Bind(gb ? "OpenDict" : "OpenDictB", log));
  e.closeDict = reinterpret_cast<decltype(e.closeDict)>(m_library.Bind(gb ? "CloseDict" : "CloseDictB", log));
  e.trans = reinterpret_cast<decltype(e.trans)>(m_library.Bind(gb ? "TransHanseg" : "TransHansegB", log));
  e.freeLexical =
      reinterpret_cast<decltype(e.freeLexical)>(m_library.Bind(gb ? "free_lexical" : "free_lexicalB", log));
  // The entries are taken only as a full set. Otherwise m_entries stays empty, and the methods
  // that use it see that through Complete().
  if (e.Complete()) m_entries = e;
}

// The body runs before m_library is destroyed, so closeDict is called while the library object
// still exists. The qualified name makes plain that no override in a derived class is reached from
// here.
CChinesePhraseCutter::~CChinesePhraseCutter() { CChinesePhraseCutter::UninitCutter(); }

bool CChinesePhraseCutter::InitCutter() {
  // The dictionaries are opened once however often this is called; after a failure the flag stays
  // false and the next call tries again.
  if (!m_initialised && m_entries.Complete()) m_initialised = m_entries.openDict(nullptr) == 1;
  return m_initialised;
}

void CChinesePhraseCutter::UninitCutter() {
  if (m_initialised && m_entries.Complete()) m_entries.closeDict();
  m_initialised = false;
}

std::string CChinesePhraseCutter::Feed(std::u16string_view line) const {
  std::string feed;
  feed.reserve(line.size() * 2);
  for (char16_t unit : line) {
    uint16_t code = 0;
    // A zero unit is kept out of the ASCII branch, since a zero byte would end the string that
    // trans reads.
    if (unit > 0 && unit < 0x80) {
      feed.push_back(static_cast<char>(unit));
    } else if (m_page == ECodePage::gb ? codeconv::GetGBcode(unit, &code) : codeconv::GetBig5Code(unit, &code)) {
      // The high byte goes first; Decode puts the pair together in the same order.
      feed.push_back(static_cast<char>(code >> 8));
      feed.push_back(static_cast<char>(code & 0xFF));
    } else {
      feed.push_back(' ');
    }
  }
  return feed;
}

std::u16string CChinesePhraseCutter::Decode(const char* word) const {
  std::u16string out;
  const auto* p = reinterpret_cast<const uint8_t*>(word);
  while (*p) {
    if (*p < 0x80) {
      out.push_back(*p++);
      continue;
    }
    if (!p[1]) break;
    const auto code = static_cast<uint16_t>(p[0] << 8 | p[1]);
    uint16_t unicode = 0;
    const bool known =
        m_page == ECodePage::gb ? codeconv::GetUnicode(code, &unicode) : codeconv::GetBig5Unicode(code, &unicode);
    // An unknown code still yields one unit, so that the places of the characters after it do not
    // shift.
    out.push_back(known && unicode ? unicode : u'\uFFFD');
    p += 2;
  }
  return out;
}

bool CChinesePhraseCutter::SetCutString(const std::u16string& line) {
  m_words.clear();
  m_cursor = 0;
  if (!m_entries.Complete()) return false;
  const std::u16string_view text = Front(line);
  if (text.empty()) return false;
  const std::string feed = Feed(text);
  // The feed again as the segmenter sees it: one character per unit of
  // the line, so a word's place in it is its place in the line.
  const std::u16string seen = Decode(feed.c_str());
  constexpr int kEntries = 256;
  // Zeroed, because the last loop passes all 256 entries to freeLexical, including those that
  // trans never filled.
  LEXICAL entries[kEntries] = {};
  int count = 0;
  const bool cut = m_entries.trans(feed.c_str(), entries, kEntries, &count) == 1;
  size_t from = 0;
  // The list ends at the count, at the end of the array or at an entry tagged '2', whichever comes
  // first; when trans fails, no entry is read.
  for (int i = 0; cut && i < count && i < kEntries && entries[i].tag != '2'; ++i) {
    if (!entries[i].word) continue;
    std::u16string word = Decode(entries[i].word);
    const size_t first = word.find_first_not_of(u' ');
    if (first == std::u16string::npos) continue;
    word = word.substr(first, word.find_last_not_of(u' ') - first + 1);
    // The search starts after the word located before, so 北京北京 gives offsets 0 and 2. Single
    // characters move "from" as well, though they are not offered, which keeps later words from
    // matching earlier text.
    const size_t at = seen.find(word, from);
    if (at == std::u16string::npos) continue;
    from = at + word.size();
    if (CharacterCount(word) >= 2) m_words.push_back(SPhrase{std::u16string(text.substr(at, word.size())), at});
  }
  // Runs whether or not the cut succeeded, and covers the entries skipped above, so no word that
  // trans allocated is left behind.
  for (LEXICAL& entry : entries) m_entries.freeLexical(&entry);
  return !m_words.empty();
}

}  // namespace Lumenta
