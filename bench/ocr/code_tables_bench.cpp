// The recognition entry's code conversion and the scanner's GB2312 and Big5
// converters against the same conversions through iconv, and the
// traditional/simplified forms against the opencc command (deps/bench.txt),
// with the share of ideographs on which the two agree.
//
//   TransCode2UniCode: seeded recognized lines, ten candidates a character,
//     in Big5 (100), GB (102), Shift-JIS (106), KS X 1001 (108) and the
//     Russian single-byte page (122); iconv converts the same codes as one
//     buffer. TransCode2UniCode takes them code by code; TransCodes2UniCode
//     character by character as the result list does, the table opened and
//     closed around each character's ten candidates. The "differ" counter
//     is the candidates whose Unicode code is not iconv's (the documented
//     table rules: PUA and gap codes).
//   Converters: the ideographs of the Tang poems of fortunes-zh in GB2312
//     and, in their traditional form, in Big5, against iconv between
//     UTF-16LE and GB2312 or BIG5 on the same bytes.
//   TransferTS: the poems to traditional (s2t) and their traditional form
//     back to simplified (t2s), against `opencc -c s2t.json` / `t2s.json` on
//     the same text, the command's start included; "agree" is the share of
//     ideographs converted alike.

#include "bench/common/smoke.h"
#include "ocr/ocrkit/code_convert.h"
#include "scanner/codeconv/code_conv.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

static_assert(std::endian::native == std::endian::little, "the converters' UTF-16 is host order, iconv's UTF-16LE");

constexpr const char* kPoems = "/usr/share/games/fortunes/tang300";  // fortunes-zh, UTF-8

class CIconv {
public:
  CIconv(const char* to, const char* from) : m_handle(iconv_open(to, from)) {
    if (m_handle == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~CIconv() { iconv_close(m_handle); }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;

  // The bytes written, or -1 when iconv stopped before the end of the input.
  ptrdiff_t Convert(const void* in, size_t inBytes, void* out, size_t outBytes) {
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    char* src = static_cast<char*>(const_cast<void*>(in));
    char* dst = static_cast<char*>(out);
    size_t left = outBytes;
    if (iconv(m_handle, &src, &inBytes, &dst, &left) == static_cast<size_t>(-1)) {
      return -1;
    }
    return static_cast<ptrdiff_t>(outBytes - left);
  }

private:
  iconv_t m_handle;
};

std::u16string Utf8To16(const std::string& text) {
  CIconv toUtf16("UTF-16LE", "UTF-8");
  std::u16string out(text.size() + 1, u'\0');
  const ptrdiff_t n = toUtf16.Convert(text.data(), text.size(), out.data(), out.size() * 2);
  if (n < 0) throw std::runtime_error("text is not UTF-8");
  out.resize(static_cast<size_t>(n) / 2);
  return out;
}

std::string Utf16To8(const std::u16string& text) {
  CIconv toUtf8("UTF-8", "UTF-16LE");
  std::string out(text.size() * 3 + 1, '\0');
  const ptrdiff_t n = toUtf8.Convert(text.data(), text.size() * 2, out.data(), out.size());
  if (n < 0) throw std::runtime_error("text does not convert to UTF-8");
  out.resize(static_cast<size_t>(n));
  return out;
}

bool IsIdeograph(char16_t c) { return c >= 0x4E00 && c <= 0x9FA5; }

// The poems' lines of verse (title and author lines dropped, colour escapes
// gone), repeated up to the size a run needs, one line per poem line.
const std::vector<std::u16string>& PoemLines() {
  static const std::vector<std::u16string> lines = [] {
    std::ifstream in(kPoems);
    if (!in) throw std::runtime_error(std::string("cannot read ") + kPoems + " (package fortunes-zh)");
    std::vector<std::u16string> verse;
    for (std::string line; std::getline(in, line);) {
      if (line.find('\x1b') != std::string::npos || line == "%") continue;
      std::u16string wide = Utf8To16(line);
      if (!wide.empty() && IsIdeograph(wide.front())) verse.push_back(std::move(wide));
    }
    if (verse.empty()) throw std::runtime_error(std::string("no verse in ") + kPoems);
    const size_t want = benchsmoke::SmokeOr<size_t>(verse.size() * 20, 40);
    std::vector<std::u16string> out;
    for (size_t i = 0; out.size() < want; ++i) out.push_back(verse[i % verse.size()]);
    return out;
  }();
  return lines;
}

// ---- TransCode2UniCode against iconv ---------------------------------------

struct SCodePage {
  uint16_t language;
  const char* iconvName;
  uint8_t firstLead, lastLead;  // 0: a single-byte page
  uint8_t firstTrail, lastTrail;
};

// The ideograph and kana/Hangul rows each recognizer's classes come from.
const SCodePage& PageOf(int64_t language) {
  static const SCodePage kPages[] = {{100, "BIG5-HKSCS", 0xA4, 0xF9, 0x40, 0xFE},
                                     {102, "GB18030", 0xB0, 0xF7, 0xA1, 0xFE},
                                     {106, "CP932", 0x82, 0x9F, 0x40, 0xFC},
                                     {108, "CP949", 0xB0, 0xFD, 0xA1, 0xFE},
                                     {122, "CP1251", 0, 0, 0, 0}};
  for (const SCodePage& p : kPages)
    if (p.language == language) return p;
  throw std::runtime_error("no code page for language " + std::to_string(language));
}

struct SCandidates {
  std::vector<uint16_t> codes;  // recognized codes, lead byte low
  std::string bytes;            // the same codes, lead byte first, for iconv
};

// Seeded lines of 30 characters with ten candidates each: codes that iconv
// reads as one character of the page.
const SCandidates& CandidatesOf(const SCodePage& page) {
  static SCandidates cache[5];
  SCandidates& c = cache[page.language == 100 ? 0 : page.language == 102 ? 1 : page.language == 106 ? 2
                        : page.language == 108 ? 3 : 4];
  if (!c.codes.empty()) return c;
  CIconv check("UTF-16LE", page.iconvName);
  const auto maps = [&](const char* bytes, size_t n) {
    char16_t out[4];
    return check.Convert(bytes, n, out, sizeof(out)) == 2;
  };
  std::mt19937 random(20240611u + page.language);
  const size_t total = benchsmoke::SmokeOr<size_t>(2000, 10) * 30 * 10;
  while (c.codes.size() < total) {
    if (page.firstLead == 0) {
      const auto byte = static_cast<char>(0x80 + random() % 0x80);
      if (!maps(&byte, 1)) continue;
      c.codes.push_back(static_cast<uint8_t>(byte));
      c.bytes += byte;
      continue;
    }
    const char pair[2] = {static_cast<char>(page.firstLead + random() % (page.lastLead - page.firstLead + 1u)),
                          static_cast<char>(page.firstTrail + random() % (page.lastTrail - page.firstTrail + 1u))};
    if (!maps(pair, 2)) continue;
    c.codes.push_back(static_cast<uint16_t>(static_cast<uint8_t>(pair[0]) | static_cast<uint8_t>(pair[1]) << 8));
    c.bytes.append(pair, 2);
  }
  return c;
}

void BM_TransCode2UniCode(benchmark::State& state) {
  const SCodePage& page = PageOf(state.range(0));
  const SCandidates& c = CandidatesOf(page);
  ocrkit::OpenUnicodeMap(page.language);
  std::vector<uint16_t> out(c.codes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < c.codes.size(); ++i) out[i] = ocrkit::TransCode2UniCode(c.codes[i], page.language);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ocrkit::CloseUnicodeMap();

  std::vector<char16_t> peer(c.codes.size() + 1);
  CIconv iconvPeer("UTF-16LE", page.iconvName);
  if (iconvPeer.Convert(c.bytes.data(), c.bytes.size(), peer.data(), peer.size() * 2) !=
      static_cast<ptrdiff_t>(c.codes.size() * 2)) {
    state.SkipWithError("iconv did not convert the candidates one for one");
    return;
  }
  int64_t differ = 0;
  for (size_t i = 0; i < out.size(); ++i) differ += out[i] != peer[i];
  state.counters["differ"] = static_cast<double>(differ);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.codes.size()));
}

// As the result list converts them: the table opened, the ten candidates of
// one character converted in one call, the table closed, character by
// character. The conversion is in place; restoring the codes before each
// pass is not timed (iconv too reads one buffer and writes another).
void BM_TransCodes2UniCode(benchmark::State& state) {
  const SCodePage& page = PageOf(state.range(0));
  const SCandidates& c = CandidatesOf(page);
  constexpr size_t kCandidates = 10;
  std::vector<uint16_t> out(c.codes.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(c.codes.begin(), c.codes.end(), out.begin());
    state.ResumeTiming();
    for (size_t i = 0; i < out.size(); i += kCandidates) {
      ocrkit::OpenUnicodeMap(page.language);
      ocrkit::TransCodes2UniCode(out.data() + i, static_cast<int32_t>(kCandidates), page.language);
      ocrkit::CloseUnicodeMap();
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // The same answers as code by code.
  ocrkit::OpenUnicodeMap(page.language);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != ocrkit::TransCode2UniCode(c.codes[i], page.language)) {
      state.SkipWithError("the ten-candidate form differs from the single-code form");
      break;
    }
  }
  ocrkit::CloseUnicodeMap();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.codes.size()));
}

void BM_IconvCodes(benchmark::State& state) {
  const SCodePage& page = PageOf(state.range(0));
  const SCandidates& c = CandidatesOf(page);
  CIconv converter("UTF-16LE", page.iconvName);
  std::vector<char16_t> out(c.codes.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter.Convert(c.bytes.data(), c.bytes.size(), out.data(), out.size() * 2));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.codes.size()));
}

void Languages(benchmark::internal::Benchmark* b) {
  b->ArgName("lang");
  for (int64_t language : {100, 102, 106, 108, 122}) b->Arg(language);
}

// ---- The texts opencc reads and writes -------------------------------------

// Runs `opencc -c config` on the text, given as a file; its standard output.
std::string RunOpencc(const char* config, const std::string& inputPath) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string command = "opencc", dashC = "-c", configName = config, dashI = "-i", input = inputPath;
  char* argv[] = {command.data(), dashC.data(), configName.data(), dashI.data(), input.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string("opencc -c ") + config + " did not run (package opencc)");
  }
  return out;
}

// A text the benchmark hands to opencc, in a temporary file removed at exit.
class CTempText {
public:
  explicit CTempText(const std::string& utf8) {
    char name[] = "/tmp/tvo-code-tables-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    m_path = name;
    const bool written = write(fd, utf8.data(), utf8.size()) == static_cast<ssize_t>(utf8.size());
    close(fd);
    if (!written) throw std::runtime_error("cannot write " + m_path);
  }
  ~CTempText() { unlink(m_path.c_str()); }
  CTempText(const CTempText&) = delete;
  CTempText& operator=(const CTempText&) = delete;
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

std::string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string all;
  for (const std::u16string& line : lines) all += line + u'\n';
  return Utf16To8(all);
}

std::vector<std::u16string> SplitLines(const std::string& utf8) {
  std::vector<std::u16string> lines;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) lines.push_back(Utf8To16(line));
  return lines;
}

struct STsTexts {
  std::vector<std::u16string> simplified;   // the poems
  std::vector<std::u16string> traditional;  // opencc's s2t of them
};

const STsTexts& TsTexts() {
  static const STsTexts texts = [] {
    STsTexts t;
    t.simplified = PoemLines();
    const CTempText file(JoinLines(t.simplified));
    t.traditional = SplitLines(RunOpencc("s2t.json", file.Path()));
    if (t.traditional.size() != t.simplified.size()) throw std::runtime_error("opencc lost lines");
    return t;
  }();
  return texts;
}

// ---- GB2312 and Big5 converters against iconv ------------------------------

struct SConverterText {
  std::u16string utf16;  // host order
  std::string bytes;     // the code page's form, lead byte first
};

// The poems' ideographs that the code page and the converters hold (Big5:
// their traditional form, opencc's), as one text.
const SConverterText& ConverterText(bool big5) {
  static SConverterText cache[2];
  SConverterText& t = cache[big5];
  if (!t.utf16.empty()) return t;
  CIconv encode(big5 ? "BIG5" : "GB2312", "UTF-16LE");
  for (const std::u16string& line : big5 ? TsTexts().traditional : PoemLines()) {
    for (char16_t ch : line) {
      char pair[4];
      if (!IsIdeograph(ch) || encode.Convert(&ch, 2, pair, sizeof(pair)) != 2) continue;
      // The converters' Big5 holds the two ideograph blocks, not the
      // extensions after 0xF9D5 (裏 0xF9D8) that glibc's BIG5 adds.
      const unsigned code = static_cast<uint8_t>(pair[0]) << 8 | static_cast<uint8_t>(pair[1]);
      if (big5 && !((code >= 0xA440 && code <= 0xC67E) || (code >= 0xC940 && code <= 0xF9D5))) continue;
      t.utf16 += ch;
      t.bytes.append(pair, 2);
    }
  }
  return t;
}

enum EConversion : int64_t { kGb2Uni, kUni2Gb, kBig52Uni, kUni2Big5 };

void BM_Converter(benchmark::State& state) {
  const auto kind = static_cast<EConversion>(state.range(0));
  const bool big5 = kind == kBig52Uni || kind == kUni2Big5;
  const bool toUnicode = kind == kGb2Uni || kind == kBig52Uni;
  const SConverterText& t = ConverterText(big5);
  const auto* utf16 = reinterpret_cast<const uint8_t*>(t.utf16.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(t.bytes.data());
  const size_t len = t.bytes.size();
  std::vector<uint8_t> out(len);
  bool ok = true;
  for (auto _ : state) {
    switch (kind) {
      case kGb2Uni: ok &= codeconv::TranStrGB2Uni(bytes, len, out.data(), out.size()); break;
      case kUni2Gb: ok &= codeconv::TranStrUni2GB(utf16, len, out.data(), out.size()); break;
      case kBig52Uni: ok &= codeconv::TranStrBig52Uni(bytes, len, out.data(), out.size()); break;
      case kUni2Big5: ok &= codeconv::TranStrUni2Big5(utf16, len, out.data(), out.size()); break;
    }
    benchmark::ClobberMemory();
  }
  // Every character of the text is one the code page holds, so the result is
  // iconv's byte for byte.
  if (!ok || std::memcmp(out.data(), toUnicode ? utf16 : bytes, len) != 0) {
    state.SkipWithError("the converter's result is not the text's other form");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.utf16.size()));
}

void BM_IconvConverter(benchmark::State& state) {
  const auto kind = static_cast<EConversion>(state.range(0));
  const bool big5 = kind == kBig52Uni || kind == kUni2Big5;
  const bool toUnicode = kind == kGb2Uni || kind == kBig52Uni;
  const SConverterText& t = ConverterText(big5);
  const char* page = big5 ? "BIG5" : "GB2312";
  CIconv converter(toUnicode ? "UTF-16LE" : page, toUnicode ? page : "UTF-16LE");
  const void* in = toUnicode ? static_cast<const void*>(t.bytes.data()) : t.utf16.data();
  std::vector<char> out(t.bytes.size() + 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter.Convert(in, t.bytes.size(), out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.utf16.size()));
}

void Conversions(benchmark::internal::Benchmark* b) {
  b->ArgName("gb2uni_uni2gb_big52uni_uni2big5");
  for (int64_t kind : {kGb2Uni, kUni2Gb, kBig52Uni, kUni2Big5}) b->Arg(kind);
}

// ---- Traditional and simplified forms against opencc -----------------------

// direction 0: simplified to traditional (s2t); 1: back (t2s).
const std::vector<std::u16string>& TsInput(int64_t direction) {
  return direction == 0 ? TsTexts().simplified : TsTexts().traditional;
}

size_t CharacterCount(const std::vector<std::u16string>& lines) {
  size_t n = 0;
  for (const std::u16string& line : lines) n += line.size();
  return n;
}

void BM_TransferTS(benchmark::State& state) {
  const int64_t direction = state.range(0);
  const std::vector<std::u16string>& input = TsInput(direction);
  std::vector<std::vector<uint16_t>> lines;
  for (const std::u16string& line : input) lines.emplace_back(line.begin(), line.end());
  std::vector<std::vector<uint16_t>> work = lines;
  for (auto _ : state) {
    state.PauseTiming();
    work = lines;
    state.ResumeTiming();
    for (std::vector<uint16_t>& line : work) {
      ocrkit::g_Ts.TransferTS(line.data(), direction == 0 ? 0 : 1, static_cast<int32_t>(line.size()));
    }
    benchmark::ClobberMemory();
  }

  // The share of ideographs that opencc converts alike; a line of another
  // length (a phrase conversion) counts all its ideographs as differing.
  const CTempText file(JoinLines(input));
  const std::vector<std::u16string> peer = SplitLines(RunOpencc(direction == 0 ? "s2t.json" : "t2s.json", file.Path()));
  int64_t ideographs = 0, agree = 0, changed = 0;
  for (size_t l = 0; l < input.size(); ++l) {
    for (size_t i = 0; i < input[l].size(); ++i) {
      if (!IsIdeograph(input[l][i])) continue;
      ++ideographs;
      changed += work[l][i] != input[l][i];
      agree += l < peer.size() && peer[l].size() == input[l].size() && peer[l][i] == work[l][i];
    }
  }
  state.counters["ideographs"] = static_cast<double>(ideographs);
  state.counters["changed"] = static_cast<double>(changed);
  state.counters["agree_pct"] = ideographs ? 100.0 * static_cast<double>(agree) / static_cast<double>(ideographs) : 0;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(CharacterCount(input)));
}

void BM_Opencc(benchmark::State& state) {
  const int64_t direction = state.range(0);
  const std::vector<std::u16string>& input = TsInput(direction);
  const CTempText file(JoinLines(input));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunOpencc(direction == 0 ? "s2t.json" : "t2s.json", file.Path()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(CharacterCount(input)));
}

void Directions(benchmark::internal::Benchmark* b) {
  b->ArgName("s2t_t2s");
  b->Arg(0)->Arg(1);
}

}  // namespace

BENCHMARK(BM_TransCode2UniCode)->Apply(Languages);
BENCHMARK(BM_TransCodes2UniCode)->Apply(Languages);
BENCHMARK(BM_IconvCodes)->Apply(Languages);
BENCHMARK(BM_Converter)->Apply(Conversions);
BENCHMARK(BM_IconvConverter)->Apply(Conversions);
BENCHMARK(BM_TransferTS)->Apply(Directions);
BENCHMARK(BM_Opencc)->Apply(Directions)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::SmokeOr(3, 1));
BENCHMARK_MAIN();
