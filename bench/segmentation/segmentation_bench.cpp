// The segmenters side by side with the word-list peers on three kinds of text
// (manual pages, classical verse, short sayings; see make_texts.py), in one
// run: our GB and Big5 libraries, Python jieba (python3-jieba) and jieba-rs
// through Node (@node-rs/jieba, skipped when Node or the package is missing).
// Dictionary loading is excluded for all; each speed is the best of several
// passes. It also reports how long our dictionaries take to open, the memory
// they hold, and the word-boundary F1 of our words against jieba's, with and
// without its unknown-word guessing (HMM).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "segmentation/hanseg.h"
#include "segmentation/test_text.h"

extern char** environ;

namespace {

using seg::test::Iconv;
using Clock = std::chrono::steady_clock;

const double kPassSeconds = benchsmoke::SmokeOr(3.0, 0.01);

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// Runs argv[0] with its arguments; its standard output, or throws.
std::string Run(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " did not run");
  }
  return out;
}

// The texts, made from Debian packages on first use; a smoke run makes
// small ones in a folder of their own.
std::string TextPath(const std::string& kind, const char* ext) {
  const std::string dir = benchsmoke::SmokeOr<std::string>(HANSEG_BENCH_TEXT_DIR, HANSEG_BENCH_TEXT_DIR "-smoke");
  if (!Exists(dir + "/sayings.big5")) {
    std::fprintf(stderr, "making the benchmark texts in %s (about a minute)\n", dir.c_str());
    std::vector<std::string> command = {"/usr/bin/python3", HANSEG_BENCH_MAKE_TEXTS, dir};
    if (benchsmoke::Smoke()) {
      command.insert(command.end(), {"--size", "5000"});
    }
    Run(command);
  }
  return dir + "/" + kind + "." + ext;
}

size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (const char c : s) {
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return n;
}

struct SBuild {
  const char* code_page;
  int (*open)(const char*);
  void (*close)();
  int (*trans)(const char*, LEXICAL*, int, int*);
  void (*release)(LEXICAL*);
};
const SBuild kGb{"GBK", OpenDict, CloseDict, TransHanseg, free_lexical};
const SBuild kBig5{"BIG5", OpenDictB, CloseDictB, TransHansegB, free_lexicalB};

// Our best speed over passes of the lines, as the scanner application calls
// (a list of 256 entries, every word buffer freed after the call).
double OurBestSpeed(const SBuild& b, const std::vector<std::string>& lines, size_t chars) {
  std::vector<LEXICAL> entries(256, LEXICAL{'2', nullptr});
  double best = 0;
  const auto start = Clock::now();
  do {
    const auto t = Clock::now();
    for (const std::string& line : lines) {
      int count = 0;
      b.trans(line.c_str(), entries.data(), static_cast<int>(entries.size()), &count);
      benchmark::DoNotOptimize(count);
      for (int i = 0; i < count; ++i) {
        b.release(&entries[static_cast<size_t>(i)]);
      }
    }
    const std::chrono::duration<double> took = Clock::now() - t;
    best = std::max(best, static_cast<double>(chars) / took.count());
  } while (Clock::now() - start < std::chrono::duration<double>(kPassSeconds));
  return best;
}

using Segmentation = std::vector<std::vector<std::string>>;  // words of each line, UTF-8

Segmentation OurWords(const SBuild& b, const std::vector<std::string>& lines) {
  Segmentation all;
  std::vector<LEXICAL> entries(256, LEXICAL{'2', nullptr});
  for (const std::string& line : lines) {
    int count = 0;
    b.trans(line.c_str(), entries.data(), static_cast<int>(entries.size()), &count);
    std::string joined;
    for (int i = 0; i < count; ++i) {
      joined += entries[static_cast<size_t>(i)].word;
      joined += '\n';
      b.release(&entries[static_cast<size_t>(i)]);
    }
    all.push_back(Lines(Iconv(joined, "UTF-8", b.code_page)));
  }
  return all;
}

// Python jieba on a UTF-8 file: its best speed (default mode, HMM on) when
// `timed`, then its words of every line with HMM and without.
struct SJieba {
  double chars_per_second = 0;
  Segmentation hmm;
  Segmentation no_hmm;
};

SJieba RunPythonJieba(const std::string& file, bool timed) {
  static const char* kScript =
      "import sys, time, jieba\n"
      "jieba.setLogLevel(60)\n"
      "lines = [l.rstrip('\\n') for l in open(sys.argv[1], encoding='utf-8')]\n"
      "jieba.initialize()\n"
      "best = 0.0\n"
      "if sys.argv[2] == '1':\n"
      "    chars = sum(len(l) for l in lines)\n"
      "    t0 = time.perf_counter()\n"
      "    while True:\n"
      "        t = time.perf_counter()\n"
      "        for l in lines: jieba.lcut(l)\n"
      "        best = max(best, chars / (time.perf_counter() - t))\n"
      "        if time.perf_counter() - t0 > float(sys.argv[3]): break\n"
      "print(best)\n"
      "for hmm in (True, False):\n"
      "    for l in lines: print('\\x1f'.join(jieba.lcut(l, HMM=hmm)))\n";
  const std::string out =
      Run({"/usr/bin/python3", "-c", kScript, file, timed ? "1" : "0", std::to_string(kPassSeconds)});
  std::vector<std::string> rows = Lines(out);
  SJieba j;
  if (rows.empty()) {
    return j;
  }
  j.chars_per_second = std::stod(rows[0]);
  const size_t n = (rows.size() - 1) / 2;
  for (size_t i = 0; i < 2 * n; ++i) {
    std::vector<std::string> words;
    std::string word;
    std::istringstream in(rows[1 + i]);
    while (std::getline(in, word, '\x1f')) {
      words.push_back(word);
    }
    (i < n ? j.hmm : j.no_hmm).push_back(words);
  }
  return j;
}

// jieba-rs through Node: best speed of cut(line) (its default arguments), or
// 0 when Node or the package is missing.
double RunJiebaRs(const std::string& file) {
  const std::string modules = HANSEG_BENCH_NODE_MODULES;
  if (!Exists(modules + "/@node-rs/jieba") || !Exists("/usr/bin/node")) {
    return 0;
  }
  try {
    const std::vector<std::string> rows =
        Lines(Run({"/usr/bin/node", HANSEG_BENCH_NODE_PEER, modules, file, std::to_string(kPassSeconds)}));
    return rows.empty() ? 0 : std::stod(rows[0]);
  } catch (const std::exception&) {
    return 0;
  }
}

std::u32string Decode(const std::string& utf8) {
  const std::string raw = Iconv(utf8, "UTF-32LE", "UTF-8");
  std::u32string out(raw.size() / 4, U'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char32_t>(static_cast<unsigned char>(raw[4 * i])) |
             (static_cast<char32_t>(static_cast<unsigned char>(raw[4 * i + 1])) << 8) |
             (static_cast<char32_t>(static_cast<unsigned char>(raw[4 * i + 2])) << 16);
  }
  return out;
}

bool IsHan(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

// Breaks between neighbouring Han characters of the line. Characters that a
// segmentation leaves out (particles it skips, punctuation) count as words.
std::set<size_t> HanBoundaries(const std::u32string& line, const std::vector<std::string>& words) {
  std::vector<int> word_of(line.size(), -1);
  size_t pos = 0;
  int w = 0;
  for (const std::string& word : words) {
    for (const char32_t c : Decode(word)) {
      if (!IsHan(c)) {
        continue;
      }
      while (pos < line.size() && line[pos] != c) {
        ++pos;
      }
      if (pos < line.size()) {
        word_of[pos++] = w;
      }
    }
    ++w;
  }
  std::set<size_t> boundaries;
  for (size_t i = 1; i < line.size(); ++i) {
    if (IsHan(line[i - 1]) && IsHan(line[i]) && (word_of[i] < 0 || word_of[i] != word_of[i - 1])) {
      boundaries.insert(i);
    }
  }
  return boundaries;
}

double BoundaryF1(const std::vector<std::string>& utf8, const Segmentation& ours, const Segmentation& theirs) {
  size_t a_total = 0;
  size_t b_total = 0;
  size_t common = 0;
  for (size_t i = 0; i < utf8.size() && i < ours.size() && i < theirs.size(); ++i) {
    const std::u32string line = Decode(utf8[i]);
    const std::set<size_t> a = HanBoundaries(line, ours[i]);
    const std::set<size_t> b = HanBoundaries(line, theirs[i]);
    a_total += a.size();
    b_total += b.size();
    for (const size_t p : a) {
      common += b.count(p);
    }
  }
  return a_total + b_total == 0 ? 1.0 : 2.0 * static_cast<double>(common) / static_cast<double>(a_total + b_total);
}

bool OpenBoth() {
  static const bool open = OpenDict(nullptr) == 1 && OpenDictB(nullptr) == 1;
  return open;
}

// One kind of text: every segmenter on it, speeds, ratios and agreement.
void BM_SideBySide(benchmark::State& state, const std::string& kind) {
  if (!OpenBoth()) {
    state.SkipWithError("the dictionaries beside the libraries cannot be opened");
    return;
  }
  const std::vector<std::string> simplified = Lines(ReadFile(TextPath(kind, "utf8")));
  const std::vector<std::string> traditional = Lines(ReadFile(TextPath(kind, "tw")));
  const std::vector<std::string> gb = Lines(ReadFile(TextPath(kind, "gb")));
  const std::vector<std::string> big5 = Lines(ReadFile(TextPath(kind, "big5")));
  size_t chars = 0;
  for (const std::string& l : simplified) {
    chars += Utf8Chars(l);
  }
  double ours_gb = 0;
  double ours_big5 = 0;
  double rs_simplified = 0;
  double rs_traditional = 0;
  SJieba py;
  SJieba py_traditional;
  for (auto _ : state) {
    ours_gb = OurBestSpeed(kGb, gb, chars);
    ours_big5 = OurBestSpeed(kBig5, big5, chars);
    rs_simplified = RunJiebaRs(TextPath(kind, "utf8"));
    rs_traditional = RunJiebaRs(TextPath(kind, "tw"));
    py = RunPythonJieba(TextPath(kind, "utf8"), true);
  }
  py_traditional = RunPythonJieba(TextPath(kind, "tw"), false);
  const Segmentation our_gb_words = OurWords(kGb, gb);
  const Segmentation our_big5_words = OurWords(kBig5, big5);
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["gb_cps"] = ours_gb;
  state.counters["big5_cps"] = ours_big5;
  state.counters["py_jieba_cps"] = py.chars_per_second;
  state.counters["gb/py"] = ours_gb / py.chars_per_second;
  if (rs_simplified > 0 && rs_traditional > 0) {
    state.counters["rs_cps"] = rs_simplified;
    state.counters["rs_tw_cps"] = rs_traditional;
    state.counters["gb/rs"] = ours_gb / rs_simplified;
    state.counters["big5/rs_tw"] = ours_big5 / rs_traditional;
  } else {
    state.SetLabel("jieba-rs skipped: Node or @node-rs/jieba missing");
  }
  state.counters["gb_f1_hmm"] = BoundaryF1(simplified, our_gb_words, py.hmm);
  state.counters["gb_f1_nohmm"] = BoundaryF1(simplified, our_gb_words, py.no_hmm);
  state.counters["big5_f1_hmm"] = BoundaryF1(traditional, our_big5_words, py_traditional.hmm);
  state.counters["big5_f1_nohmm"] = BoundaryF1(traditional, our_big5_words, py_traditional.no_hmm);
}
BENCHMARK_CAPTURE(BM_SideBySide, man, std::string("man"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SideBySide, verse, std::string("verse"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SideBySide, sayings, std::string("sayings"))->Iterations(1)->Unit(benchmark::kSecond);

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return 0;
}

// Opening a library's dictionaries: the best time over a few opens, and the
// memory resident after an open beyond what was resident before it.
void BM_Open(benchmark::State& state, const SBuild* b) {
  b->close();
  double best_ms = 1e9;
  long added_kb = 0;
  for (auto _ : state) {
    const long before = ResidentKb();
    const auto t = Clock::now();
    if (b->open(nullptr) != 1) {
      state.SkipWithError("the dictionaries beside the library cannot be opened");
      return;
    }
    const std::chrono::duration<double, std::milli> took = Clock::now() - t;
    best_ms = std::min(best_ms, took.count());
    added_kb = std::max(added_kb, ResidentKb() - before);
    b->close();
  }
  state.counters["open_ms"] = best_ms;
  state.counters["resident_MB"] = static_cast<double>(added_kb) / 1024.0;
  b->open(nullptr);
}
BENCHMARK_CAPTURE(BM_Open, gb, &kGb)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, big5, &kBig5)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
