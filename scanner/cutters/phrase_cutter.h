#pragma once

// The phrase cutters of online translation: a recognized line split into
// words, offered one at a time. Each word carries its offset in the line
// (UTF-16 units), so the highlight covers that occurrence, not the first
// one that looks alike.
//
//   CErupLangPhraseCutter  every language but Chinese and Japanese: words
//                          between spaces and punctuation
//   CJapanPhraseCutter     the longest word of eight word lists (by length)
//   CGBPhraseCutter        libhanseg.so over GB2312 text
//   CBig5PhraseCutter      libbig5seg.so over Big5 text
//
// Stepping: GetFirstPhrase starts at the first word; GetNextPhrase goes on
// and wraps to the first after the last (none when the line has only one
// word).

#include "scanner/recognition/shared_library.h"
#include "segmentation/hanseg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Lumenta {

struct SPhrase {
  std::u16string text;
  size_t offset = 0;  // in the cut line, UTF-16 units
  bool operator==(const SPhrase&) const = default;
};

// The longest line, in UTF-8 bytes, that a cutter takes; the rest of a
// longer line is left out, cut at a character boundary.
constexpr size_t kCutLineBytes = 512;

class CPhraseCutter {
public:
  virtual ~CPhraseCutter() = default;
  virtual bool InitCutter() { return m_initialised = true; }
  virtual void UninitCutter() { m_initialised = false; }
  bool Initialised() const { return m_initialised; }
  // Splits one line into the words; false when nothing could be cut.
  virtual bool SetCutString(const std::u16string& line) = 0;

  std::optional<SPhrase> GetFirstPhrase();
  std::optional<SPhrase> GetNextPhrase();
  std::optional<SPhrase> GetPrePhrase();
  bool SetPhraseSortRule(int32_t) { return true; }
  const std::vector<SPhrase>& Words() const { return m_words; }

protected:
  bool m_initialised = false;
  int32_t m_cursor = 0;
  std::vector<SPhrase> m_words;
};

class CErupLangPhraseCutter final : public CPhraseCutter {
public:
  CErupLangPhraseCutter() { m_initialised = true; }
  bool SetCutString(const std::u16string& line) override;
  // The longest word, in UTF-8 bytes; a longer run is cut there.
  static constexpr size_t kWordBytes = 63;
};

// The Japanese word lists: list k holds the words of k characters.
constexpr int kJapaneseListCount = 8;
// A word-list file larger than this is not read.
constexpr size_t kJapaneseListMaxBytes = 16u << 20;
// "jpWord1.bin" to "jpWord8.bin".
std::string JapaneseListName(int k);

struct SWordListReport {
  size_t words = 0;
  size_t skipped = 0;  // lines not UTF-8, or not of the list's length
};

class CJapanPhraseCutter final : public CPhraseCutter {
public:
  // Loads the eight lists from folder (a missing one stays empty).
  explicit CJapanPhraseCutter(const std::string& folder, const LogFunction& log = {});
  CJapanPhraseCutter() = default;
  // Adds the words of one list file's text (one word a line) to list k.
  SWordListReport AddWords(int k, std::string_view text);
  bool SetCutString(const std::u16string& line) override;

private:
  // Each list sorted, searched by halving: words of up to seven units sit
  // inside their strings, so a list of a hundred thousand words is a few
  // allocations to make and to free, not one a word.
  std::array<std::vector<std::u16string>, kJapaneseListCount> m_lists;
};

// The segmenter's entries (libhanseg.so or libbig5seg.so).
struct SSegmenterEntries {
  int (*openDict)(const char*) = nullptr;
  void (*closeDict)() = nullptr;
  int (*trans)(const char*, LEXICAL*, int, int*) = nullptr;
  void (*freeLexical)(LEXICAL*) = nullptr;
  bool Complete() const { return openDict && closeDict && trans && freeLexical; }
};

// The GB and Big5 cutters: the line goes to the segmenter with its
// ideographs in the code page, ASCII as it is and every other character as
// a space, so that words and numbers of Latin letters stay whole and
// punctuation still parts the words beside it. Words of at least two
// characters are offered.
class CChinesePhraseCutter : public CPhraseCutter {
public:
  enum class ECodePage { gb, big5 };
  // Loads the segmenter library from libraryFolder; without it (or an
  // entry of it) the cutter finds no words, said once through log.
  CChinesePhraseCutter(ECodePage page, const std::string& libraryFolder, const LogFunction& log);
  // Uses the given entries (tests).
  CChinesePhraseCutter(ECodePage page, SSegmenterEntries entries);
  ~CChinesePhraseCutter() override;
  // Opens the segmenter's dictionaries beside the library (OpenDict(NULL)).
  bool InitCutter() override;
  void UninitCutter() override;
  bool SetCutString(const std::u16string& line) override;
  // The segmenter's input for a line: the code-page bytes, one character
  // per UTF-16 unit of the line.
  std::string Feed(std::u16string_view line) const;

private:
  std::u16string Decode(const char* word) const;
  ECodePage m_page;
  CSharedLibrary m_library;
  SSegmenterEntries m_entries;
};

class CGBPhraseCutter final : public CChinesePhraseCutter {
public:
  CGBPhraseCutter(const std::string& libraryFolder, const LogFunction& log)
      : CChinesePhraseCutter(ECodePage::gb, libraryFolder, log) {}
  explicit CGBPhraseCutter(SSegmenterEntries entries) : CChinesePhraseCutter(ECodePage::gb, entries) {}
};

class CBig5PhraseCutter final : public CChinesePhraseCutter {
public:
  CBig5PhraseCutter(const std::string& libraryFolder, const LogFunction& log)
      : CChinesePhraseCutter(ECodePage::big5, libraryFolder, log) {}
  explicit CBig5PhraseCutter(SSegmenterEntries entries) : CChinesePhraseCutter(ECodePage::big5, entries) {}
};

}  // namespace Lumenta
