#pragma once
// Regular expressions: a thin object layer over PCRE2 in the engine's own
// interface, and ParseLine, which finds in one line the matches of a list
// of patterns that cover a byte position (the clicked word).
//
// Option numbers are the classic PCRE option bits callers have always
// passed (2048 UTF-8 mode, 1024 no empty match, ...); they are translated to
// PCRE2's, and bits not listed below are refused (compile failure, or an
// invalid argument for Match). Matching runs under match and depth limits, since glossary
// patterns meet user text; a match that hits a limit counts as no match.

#include <cstdint>

// A byte range of a text; for a match the end is exclusive.
struct _rng {
  int32_t start;
  int32_t end;
};

// Result codes of the object layer.
inline constexpr int kReOk = 0;
inline constexpr int kReNoMatch = 1;
inline constexpr int kReInvalidArgument = static_cast<int>(0x80070057u);
inline constexpr int kReOutOfMemory = static_cast<int>(0x8007000Eu);
inline constexpr int kReFailure = static_cast<int>(0x80004005u);
inline constexpr int kReInvalidObject = static_cast<int>(0x80000007u);

// Classic option bits understood here.
inline constexpr int kReCaseless = 0x0001;
inline constexpr int kReMultiline = 0x0002;
inline constexpr int kReDotAll = 0x0004;
inline constexpr int kReExtended = 0x0008;
inline constexpr int kReAnchored = 0x0010;
inline constexpr int kReDollarEndOnly = 0x0020;
inline constexpr int kReNotBol = 0x0080;
inline constexpr int kReNotEol = 0x0100;
inline constexpr int kReUngreedy = 0x0200;
inline constexpr int kReNotEmpty = 0x0400;
inline constexpr int kReUtf8 = 0x0800;
inline constexpr int kReNoAutoCapture = 0x1000;
inline constexpr int kReNoUtf8Check = 0x2000;

// Limits of one match attempt.
inline constexpr uint32_t kReMatchLimit = 1000000;
inline constexpr uint32_t kReDepthLimit = 10000;

// ParseLine: texts longer than this are refused; at most this many patterns
// of a list are used.
inline constexpr int kReMaxLineLength = 256;
inline constexpr int kReMaxPatterns = 20;

// The delimiters argument of ParseLine that stands for the default set.
inline const char* ReDefaultDelimiters() { return reinterpret_cast<const char*>(1); }
// "~!^*()_+|\=-[]{};:<>,./ " (the last one a space).
extern const char g_szReDefaultDelimiters[];

class IBRegExp {
public:
  virtual int InitRE(const char* pattern, int options) = 0;
  virtual int GetError(char* buffer, int size, int* result) = 0;
  virtual int Close() = 0;
  virtual int Match(const char* subject, int options, _rng* range) = 0;
  virtual int ParseLine(const char* text, int textLength, const char* patterns, int patternsLength, int position,
                        char insert, const char* delimiters, _rng* ranges, int count, int options) = 0;

protected:
  ~IBRegExp() = default;
};

class BRegExp final : public IBRegExp {
public:
  static BRegExp* Create();
  // Stores a new object in *out (also when compiling fails; the caller
  // closes it) and compiles the pattern: 0, 1 when compiling failed, or
  // kReInvalidArgument for a null pointer.
  static int Create(const char* pattern, BRegExp** out, int options);

  int InitRE(const char* pattern, int options) override;
  int GetError(char* buffer, int size, int* result) override;
  int Close() override;
  int Match(const char* subject, int options, _rng* range) override;
  int ParseLine(const char* text, int textLength, const char* patterns, int patternsLength, int position,
                char insert, const char* delimiters, _rng* ranges, int count, int options) override;

  int GetMatchCount() const { return m_matchCount; }
  int GetErrorOffset() const { return m_errorOffset; }

private:
  BRegExp();
  ~BRegExp();
  BRegExp(const BRegExp&) = delete;
  BRegExp& operator=(const BRegExp&) = delete;
  void FreePattern();

  static constexpr int32_t kValidTag = 0xF00D;
  static constexpr int kOffsetEntries = 45;

  int32_t m_tag;
  void* m_code;       // the compiled pattern (pcre2_code_8)
  void* m_matchData;  // the matcher's offset vector (pcre2_match_data_8), made on first use
  int32_t m_lastResult;
  bool m_hasError;
  char m_errorText[256];
  int32_t m_errorOffset;
  int32_t m_offsets[kOffsetEntries];
  int32_t m_matchCount;
};

// Closes the held object when the guard goes out of scope.
class auto_close {
public:
  explicit auto_close(IBRegExp* object) : m_object(object) {}
  ~auto_close() {
    if (m_object != nullptr) {
      m_object->Close();
    }
  }
  auto_close(const auto_close&) = delete;
  auto_close& operator=(const auto_close&) = delete;

private:
  IBRegExp* m_object;
};

// A new object without a pattern in *out: 0, kReInvalidArgument for a null
// out, kReOutOfMemory when no object could be made.
int CreateRegExpObject(IBRegExp** out);
int CreateRegExpObjectImpl(IBRegExp** out);

int ParseLineWithRE(const char* text, int textLength, const char* patterns, int patternsLength, int position,
                    char insert, const char* delimiters, _rng* ranges, int count, int options);
// 1 and the range of the first match of pattern in text that covers
// position (start <= position < end), else 0. Compiles the pattern anew.
int GetBestMatch(const char* text, const char* pattern, _rng* range, int position, int options);
// The same search with a pattern compiled beforehand.
int GetBestMatch(BRegExp* compiled, const char* text, _rng* range, int position, bool utf8);
// Points list[0..count) at the NUL-separated texts of texts, up to an empty
// text; the other entries are null.
void generateListOfsubString(const char** list, int count, const char* texts);
// The first character of text that is in set (the default set when null),
// or null; null for a null or empty text.
const char* FindNextDelim(const char* text, int ignored, const char* set);
bool IsDelim(const char* text, int ignored, const char* set);
