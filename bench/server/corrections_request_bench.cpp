// Correction, more-results and browse requests through the engine's C
// interface against their peers, in one run:
//   (a) "Correction" requests (eng-deu listed) for one-edit misspellings,
//       beside aspell -a and hunspell -a (en_US) taking the same words one
//       line at a time through their pipes: words/s, p50/p95/p99 per
//       request, top-1 and top-5 (the intended word among the first five
//       distinct suggestions, case folded) and the mean suggestions;
//   (b) "MoreResults" requests (page size 2, the glossaries named by the
//       words-to-glossary index) for the intended words against dictd's
//       DEFINE * on the same four FreeDict databases;
//   (c) forward browse pages of 20 of eng-deu, each from where the last one
//       ended, against MATCH fd-eng-deu prefix on three-letter prefixes of
//       the intended words.
// dictd runs on loopback (dictd_peer.h); start-up is outside every figure.
//   corrections_request_bench CFG WORDS.tsv | --smoke
// CFG: an engine home of FreeDict eng-fra, fra-eng, eng-deu and deu-eng made
// with tvo-enginekit (its phonetic data checked with the stamp_key.txt
// beside it, as the home holds it); WORDS.tsv: intended word, misspelling and edit kind a
// line, as bench/corrections/corrections_compare.py --keep DIR writes them
// (misspellings_intended.tsv). With --smoke under TVO_BENCH_SMOKE the run
// makes a small home of slices of the four dictionaries and corrects a
// few words: it only shows that every step still runs.
#include "bench/common/dictd_peer.h"
#include "bench/common/run_folder.h"
#include "bench/common/smoke.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/engine_interface.h"
#include "testsupport/enginehome/engine_home.h"
#include "tools/common/stamp_key_file.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawnp below, so the spell checkers run with this process's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using benchpeer::Percentile;

// Both sides are built from this list: the slices of the smoke home and the databases given to
// dictd. A pair added here also has to be in the home that CFG names.
const char* const kPairs[] = {"eng-fra", "fra-eng", "eng-deu", "deu-eng"};
// Sent as the page size of every browse request. The heading that main prints for part (c) spells
// the 20 out by hand, so the two change together.
constexpr int kBrowsePage = 20;

// One line of the word list; the edit kind in its third column is not kept.
struct SWord {
  std::string intended;
  std::string misspelt;
};

// A side's rate, each request's microseconds and how many were answered;
// for corrections also each word's suggestions in order.
struct SSide : benchpeer::SDictdRun {
  // Entry i belongs to word i, which PrintCorrections relies on when it looks up the intended
  // word. A checker that stops early leaves the list short, never shifted.
  std::vector<std::vector<std::string>> suggestions;
};

// For "eng-deu" this gives FreeDict!freedict-eng-deu!eng-deu.
std::string Uri(const char* pair) { return std::string("FreeDict!freedict-") + pair + "!" + pair; }

// Microseconds with their fraction, so that requests shorter than one microsecond do not count as
// zero.
double Since(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

// The rate is taken over the whole loop, not over the sum of the single requests: 500 recorded
// requests in 250000 us give 500 / 0.25 = 2000 a second.
void Finish(SSide& side, Clock::time_point start) {
  side.perSecond = static_cast<double>(side.micros.size()) / (Since(start) / 1e6);
}

// The word as a quoted registry text: a quote or a backslash escaped.
std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Wraps the requests in the envelope that every message to the engine shares. They are pasted in
// as they stand, so text taken from a word has to pass through Quoted first.
std::string Message(const std::string& requests) {
  return "<DOM_ServerMessage><CSI_InterfaceVersion>\"1.0.3.0\"</CSI_InterfaceVersion>"
         "<CSI_MessageNumber>1</CSI_MessageNumber><CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>-1</CSI_UserID>"
         "<CSI_ClientVersion>\"5.2\"</CSI_ClientVersion></CSI_ClientInfo><CSI_Requests>" +
         requests + "</CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
}

// The part that Correction and MoreResults requests have in common; rest follows the click context
// and holds what differs between the two. The click index is 0, the start of the word.
std::string Lookup(const char* type, const std::string& word, const std::string& rest) {
  return Message("<CSI_TranslationRequest><CSI_RequestType>\"" + std::string(type) +
                 "\"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>" + Quoted(word) +
                 "</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></CSI_ClickContext>" + rest +
                 "</CSI_TranslationRequest>");
}

// Lists eng-deu as the only glossary, so the suggestions of one request all concern that one.
std::string CorrectionText(const std::string& word) {
  return Lookup("Correction", word,
                "<CSI_TransGlossInfoList><CSI_TransGlossInfo>\"" + Uri("eng-deu") +
                    "\"<CSI_Relevancy>50</CSI_Relevancy></CSI_TransGlossInfo></CSI_TransGlossInfoList>");
}

// Names no glossary, unlike CorrectionText: which ones answer is left to the engine's index, and
// main has that built before the first of these is sent.
std::string MoreText(const std::string& word) {
  return Lookup("MoreResults", word, "<CSI_MoreResultsInfo><CSI_PageResultsCount>2</CSI_PageResultsCount>"
                                     "</CSI_MoreResultsInfo>");
}

// first is the position the page starts from; RunBrowse begins with 0 and then passes on the last
// position of the page before.
std::string BrowseText(long long first) {
  return Message("<CSI_BrowseRequest><CSI_GlossInfo>\"" + Uri("eng-deu") +
                 "\"</CSI_GlossInfo><CSI_BrowseContextFirst>" + std::to_string(first) +
                 "</CSI_BrowseContextFirst><CSI_N>" + std::to_string(kBrowsePage) +
                 "</CSI_N><CSI_Forward>1</CSI_Forward></CSI_BrowseRequest>");
}

// One request through the C interface; the reply text, empty on failure.
std::string Send(const std::string& request) {
  char* reply = nullptr;
  int length = 0;
  const int result = tvo_processXMLBuffer(request.c_str(), &reply, &length);
  // The length is checked as well as the pointer, so a call that succeeds with nothing to say
  // counts as a failure too. The text is copied here because the buffer belongs to the engine.
  std::string text = result == kTvoOk && reply != nullptr && length > 0 ? std::string(reply, static_cast<size_t>(length))
                                                                        : std::string();
  tvo_freeMem(reply);
  return text;
}

// The digit's value, or -1 for any other character, which ResultXml uses to tell an escape from a
// plain percent sign. The cast to unsigned char is needed because tolower is undefined for
// negative values.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The XML of the reply's first result text (a quoted text, %XX escaped).
std::string ResultXml(const std::string& reply) {
  // Each search starts where the last one ended, and npos is handed on from step to step, so one
  // test after the third covers a missing element, opening quote or closing quote.
  const size_t element = reply.find("<CSI_ResultText>");
  const size_t open = element == std::string::npos ? element : reply.find('"', element);
  const size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
  if (close == std::string::npos) return std::string();
  std::string xml;
  for (size_t i = open + 1; i < close; ++i) {
    // Both digits must lie before the closing quote; a percent sign without two of them is copied
    // as it is. "%3C" becomes 3 * 16 + 12 = 60, the character '<'.
    if (reply[i] == '%' && i + 2 < close && Hex(reply[i + 1]) >= 0 && Hex(reply[i + 2]) >= 0) {
      xml += static_cast<char>(Hex(reply[i + 1]) * 16 + Hex(reply[i + 2]));
      i += 2;
    } else {
      xml += reply[i];
    }
  }
  return xml;
}

// Undoes the five predefined XML entities in a single pass, so "&amp;lt;" gives "&lt;" and is not
// decoded a second time. Anything else that starts with an ampersand, numeric references included,
// stays as written.
std::string Unescaped(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [name, c] : kEntities) {
      if (text.compare(i, std::char_traits<char>::length(name), name) == 0) {
        out += c;
        // One less than the entity's length, since the loop adds the last step itself: for "&lt;"
        // i moves by 3 and then by 1.
        i += std::char_traits<char>::length(name) - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// The terms of a corrections reply in reply order.
std::vector<std::string> CorrectionTerms(const std::string& reply) {
  const std::string xml = ResultXml(reply);
  std::vector<std::string> terms;
  // Matched to the letter, so TermText has to be the element's first attribute and stand in single
  // quotes. An apostrophe within a term arrives as an entity, which is why the next single quote
  // ends the value.
  const std::string marker = "<tvo:Term tvo:TermText='";
  for (size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at)) {
    at += marker.size();
    const size_t end = xml.find('\'', at);
    if (end == std::string::npos) break;
    terms.push_back(Unescaped(xml.substr(at, end - at)));
  }
  return terms;
}

// count requests through the C interface, request(i) the i-th, each timed
// with onReply(i, reply, side) telling whether it was answered.
template <typename Request, typename OnReply>
SSide RunRequests(size_t count, const Request& request, const OnReply& onReply) {
  SSide side;
  const auto start = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    const auto begin = Clock::now();
    // The request is built, sent and its reply taken apart within the timed span, so for
    // corrections the parsing of the terms counts against the engine, as it does against the
    // checkers in RunChecker.
    const bool answered = onReply(i, Send(request(i)), side);
    side.micros.push_back(Since(begin));
    side.answered += answered ? 1 : 0;
  }
  Finish(side, start);
  return side;
}

SSide RunCorrections(const std::vector<SWord>& words) {
  return RunRequests(
      words.size(), [&](size_t i) { return CorrectionText(words[i].misspelt); },
      [](size_t, const std::string& reply, SSide& side) {
        // Appended even when it is empty, so that the lists stay in step with the words; only a
        // list with at least one term counts as answered.
        side.suggestions.push_back(CorrectionTerms(reply));
        return !side.suggestions.back().empty();
      });
}

// A checker in ispell's pipe mode as a child: one line in ("^word"), the
// answer lines out up to a blank line.
class CPipeChecker {
public:
  explicit CPipeChecker(const std::vector<std::string>& arguments) {
    int in[2], out[2];
    // On a failed pipe the members keep their initial values: Ready() is false and the destructor
    // has nothing to close or wait for.
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child must not keep the writing end of its own input, or it would never see the end of
    // that input and the destructor would wait for it forever.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp returns an error number on failure; m_pid is then set to -1 so that nobody
    // waits for a child that does not exist.
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this process held the child's output end open, a read after the child's exit would
    // block instead of reporting the end.
    close(out[1]);
    m_to = in[1];
    m_from = out[0];
    std::string banner;
    // In pipe mode ispell and its relatives greet with a version line that starts with '@'.
    // Reading it here keeps it from being taken for the first word's answer and leaves the
    // start-up outside the timing.
    m_ready = m_pid > 0 && ReadLine(banner) && !banner.empty() && banner[0] == '@';
  }
  CPipeChecker(const CPipeChecker&) = delete;
  CPipeChecker& operator=(const CPipeChecker&) = delete;
  ~CPipeChecker() {
    // The input is closed before the wait, because its end is what makes the checker exit; the
    // other way round both processes would wait for each other.
    if (m_to >= 0) close(m_to);
    if (m_from >= 0) close(m_from);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }
  bool Ready() const { return m_ready; }

  // The word's suggestions ('&' lines), none when accepted or unknown;
  // false when the checker went away.
  bool Check(const std::string& word, std::vector<std::string>& suggestions) {
    suggestions.clear();
    // The caret tells the checker to take the rest of the line as text to check, even if it begins
    // with a character that is a command in pipe mode.
    if (!WriteAll("^" + word + "\n")) return false;
    for (std::string line;;) {
      if (!ReadLine(line)) return false;
      // The answer must be read up to its blank line even after suggestions were found; lines left
      // behind would be taken as the answer to the next word.
      if (line.empty()) return true;
      if (line[0] != '&') continue;
      // Suggestions follow the colon: "& wizadr 2 1: wizard, wizards" yields "wizard" and
      // "wizards". A line without a colon gives an empty list.
      std::stringstream list(line.substr(line.find(':') == std::string::npos ? line.size() : line.find(':') + 1));
      for (std::string item; std::getline(list, item, ',');) {
        // Drops the blank after each comma; blanks inside a suggestion of several words are kept.
        const size_t first = item.find_first_not_of(' ');
        if (first != std::string::npos) suggestions.push_back(item.substr(first));
      }
    }
  }

private:
  // A pipe may take only part of the text, so the rest is offered again. A checker that has exited
  // shows up as a failed write, since main ignores SIGPIPE.
  bool WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(m_to, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Hands out one line without its newline. A read may bring several lines or half of one, so what
  // is left waits in m_pending for the next call; text without a newline at the end of the output
  // is not delivered.
  bool ReadLine(std::string& line) {
    for (;;) {
      const size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return true;
      }
      char chunk[4096];
      const ssize_t n = read(m_from, chunk, sizeof chunk);
      if (n <= 0) return false;
      m_pending.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  bool m_ready = false;
  std::string m_pending;
};

SSide RunChecker(const std::vector<std::string>& arguments, const std::vector<SWord>& words) {
  SSide side;
  CPipeChecker checker(arguments);
  // A checker that is not installed or sent no greeting gives an empty side, which
  // PrintCorrections reports as not run.
  if (!checker.Ready()) return side;
  const auto start = Clock::now();
  for (const SWord& word : words) {
    const auto begin = Clock::now();
    std::vector<std::string> suggestions;
    // Ends the side but keeps what was measured so far; the count of timings, now below the count
    // of words, shows that it is incomplete.
    if (!checker.Check(word.misspelt, suggestions)) break;
    side.micros.push_back(Since(begin));
    // Has to come before the move on the next line, which leaves the local list without its
    // contents.
    side.answered += suggestions.empty() ? 0 : 1;
    side.suggestions.push_back(std::move(suggestions));
  }
  Finish(side, start);
  return side;
}

// Works byte by byte, which suits ASCII letters.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The order of sides matters: the ratio at the end divides the first one's rate by the second
// one's, so the engine comes first and aspell second.
void PrintCorrections(const std::vector<SWord>& words, const std::vector<std::pair<const char*, const SSide*>>& sides) {
  std::printf("(a) corrections of %zu misspellings\n", words.size());
  std::printf("  %-26s %9s %9s %9s %9s %7s %7s %9s\n", "", "words/s", "p50 us", "p95 us", "p99 us", "top-1", "top-5",
              "mean sugg");
  for (const auto& [name, side] : sides) {
    size_t top1 = 0, top5 = 0, total = 0;
    for (size_t i = 0; i < side->suggestions.size(); ++i) {
      std::vector<std::string> distinct;
      for (const std::string& s : side->suggestions[i]) {
        // Compared after folding, so "Wizard" and "wizard" take one of the five places and not
        // two. Order is kept, as the first entry decides top-1.
        if (std::find(distinct.begin(), distinct.end(), Folded(s)) == distinct.end()) distinct.push_back(Folded(s));
      }
      total += distinct.size();
      const std::string intended = Folded(words[i].intended);
      top1 += !distinct.empty() && distinct[0] == intended ? 1 : 0;
      // The end of the first five, or of the whole list when it is shorter: with three suggestions
      // the search covers three.
      const auto five = distinct.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(5, distinct.size()));
      top5 += std::find(distinct.begin(), five, intended) != five ? 1 : 0;
    }
    // Shares are taken over all words, so a word without suggestions counts as a miss; the 1.0
    // avoids dividing by zero.
    const double n = words.empty() ? 1.0 : static_cast<double>(words.size());
    if (side->micros.size() != words.size()) {
      std::printf("  %-26s did not run (%zu of %zu words)\n", name, side->micros.size(), words.size());
      continue;
    }
    std::printf("  %-26s %9.0f %9.1f %9.1f %9.1f %7.3f %7.3f %9.2f\n", name, side->perSecond,
                Percentile(side->micros, 0.5), Percentile(side->micros, 0.95), Percentile(side->micros, 0.99),
                static_cast<double>(top1) / n, static_cast<double>(top5) / n, static_cast<double>(total) / n);
  }
  if (sides.size() > 1 && sides[1].second->perSecond > 0) {
    std::printf("  ratio to aspell %.2fx (target >= 1.5x, top-5 kept)\n",
                sides[0].second->perSecond / sides[1].second->perSecond);
  }
}

// Looks only for the element; a result text that is there but empty counts as answered.
bool HasResult(const std::string& reply) { return reply.find("<CSI_ResultText>") != std::string::npos; }

SSide RunMore(const std::vector<SWord>& words) {
  return RunRequests(
      words.size(), [&](size_t i) { return MoreText(words[i].intended); },
      [](size_t, const std::string& reply, SSide&) { return HasResult(reply); });
}

// element is the opening tag with its brackets, and the number must follow it directly. An absent
// element gives missing, while text that is no number gives 0.
long long ElementValue(const std::string& reply, const char* element, long long missing) {
  const size_t at = reply.find(element);
  return at == std::string::npos ? missing : std::strtoll(reply.c_str() + at + std::strlen(element), nullptr, 10);
}

SSide RunBrowse(size_t pages) {
  // Shared by both lambdas: the reply to one page sets where the next request starts. This works
  // because RunRequests handles each reply before it builds the next request.
  long long first = 0;
  return RunRequests(
      pages, [&](size_t) { return BrowseText(first); },
      [&](size_t, const std::string& reply, SSide&) {
        const long long last = ElementValue(reply, "<CSI_BrowseContextLast>", -1);
        // A page that ends at 20 after starting from 0 makes the next one start from 20. A reply
        // without the element gives -1 and starts over, and so does one that did not advance.
        first = last > first ? last : 0;  // past the end: from the start again
        return HasResult(reply);
      });
}

void PrintRates(const char* title, const char* ourName, const benchpeer::SDictdRun& ours, const char* peerName,
                const benchpeer::SDictdRun& peer) {
  std::printf("%s\n", title);
  std::printf("  %-26s %11s %9s %9s %9s %9s\n", "", "requests/s", "p50 us", "p95 us", "p99 us", "answered");
  for (const auto& [name, side] : {std::pair{ourName, &ours}, std::pair{peerName, &peer}}) {
    std::printf("  %-26s %11.0f %9.1f %9.1f %9.1f %9zu\n", name, side->perSecond, Percentile(side->micros, 0.5),
                Percentile(side->micros, 0.95), Percentile(side->micros, 0.99), side->answered);
  }
  // Prints 0.0x when the peer has no rate, instead of dividing by zero.
  std::printf("  ratio %.1fx (target >= 5x)\n", peer.perSecond > 0 ? ours.perSecond / peer.perSecond : 0.0);
}

bool ReadWords(const std::string& path, std::vector<SWord>& words) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    // Lines without a tab, blank ones among them, are skipped.
    if (tab == std::string::npos) continue;
    const size_t next = line.find('\t', tab + 1);
    // For "wizard", tab, "wizadr", tab and a kind, the tabs are at 6 and 13 and the length is 13 -
    // 6 - 1 = 6. Without a second tab the length is npos, which takes the rest of the line.
    words.push_back({line.substr(0, tab), line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1)});
  }
  // An empty list counts as a failure, so main may call words.front() without a check.
  return !words.empty();
}


}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last, after everything that uses the smoke home under its
  // path.
  const benchrun::CRunFolder run("tvo-corrections-bench");
  std::signal(SIGPIPE, SIG_IGN);  // a checker that went away ends its side, not the run
  std::string configurationPath;
  std::vector<SWord> words;
  if (argc == 3) {
    configurationPath = argv[1];
    if (!ReadWords(argv[2], words)) {
      std::cerr << "corrections_request_bench: cannot read the words of " << argv[2] << "\n";
      return 1;
    }
  } else if (argc == 2 && std::strcmp(argv[1], "--smoke") == 0 && benchsmoke::Smoke()) {
    // Reached only when the environment asks for a smoke run too; --smoke alone ends in the usage
    // text and exit code 2.
    EngineHome::SOptions options;
    options.folder = run.Path() + "/home";
    for (const char* pair : kPairs) {
      options.glossaries.push_back({EngineHome::SGlossarySource::EKind::freedict, pair, 300});
    }
    EngineHome::SHome home;
    std::string error;
    if (!EngineHome::Make(options, home, [](const std::string&) {}, error)) {
      std::cerr << "corrections_request_bench: " << error << "\n";
      return 1;
    }
    configurationPath = home.configuration;
    // One edit each: a letter dropped, two swapped, a letter dropped and one added.
    words = {{"franchise", "franchse"}, {"wizard", "wizadr"}, {"storeyed", "storyed"}, {"freak", "frteak"}};
  } else {
    std::cerr << "usage: corrections_request_bench CFG WORDS.tsv\n"
                 "CFG: an engine home made with\n"
                 "  tvo-enginekit home DIR --glossary freedict:eng-fra --glossary freedict:fra-eng \\\n"
                 "    --glossary freedict:eng-deu --glossary freedict:deu-eng\n"
                 "WORDS.tsv: misspellings_intended.tsv of bench/corrections/corrections_compare.py --keep DIR\n";
    return 2;
  }
  std::string keyError;
  // The key is looked for beside the configuration file, in smoke homes as in given ones, and is
  // put in place before tvo_init opens the home.
  const std::string stampKey = (std::filesystem::path(configurationPath).parent_path() / "stamp_key.txt").string();
  if (!ToolArgs::UseStampKeyFile(stampKey, keyError)) {
    std::cerr << "corrections_request_bench: " << keyError << "\n";
    return 1;
  }
  std::string configuration;
  {
    std::ifstream in(configurationPath, std::ios::binary);
    if (!in) {
      std::cerr << "corrections_request_bench: cannot read " << configurationPath << "\n";
      return 1;
    }
    // tvo_init is given the text of the configuration, not its path, so the file is read whole.
    configuration.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<benchpeer::SDictdDatabase> databases;
  for (const char* pair : kPairs) {
    const std::string base = std::string("/usr/share/dictd/freedict-") + pair;
    // These names are what the MATCH commands below address: eng-deu is served as fd-eng-deu.
    databases.push_back({std::string("fd-") + pair, base + ".dict.dz", base + ".index"});
  }
  benchpeer::CDictdPeer dictd(databases);
  if (!dictd.Ready()) {
    std::cerr << "corrections_request_bench: dictd did not start (deps/lookup-bench.txt)\n";
    return 1;
  }
  if (tvo_init(configuration.c_str(), nullptr) != kTvoOk) {
    std::cerr << "corrections_request_bench: tvo_init failed on " << configurationPath << "\n";
    return 1;
  }
  // Done once here, so that building the index falls into no request's time.
  GetCS(L"")->BuildGlobalTermIndex();
  char load[64] = "?";
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(load, sizeof load, file) == nullptr) std::snprintf(load, sizeof load, "?");
    std::fclose(file);
  }
  // The first 14 characters of loadavg hold the three averages as long as each is below 10, as in
  // "0.52 0.58 0.59".
  std::printf("load: %.14s on %u cores; %zu words\n", load, std::thread::hardware_concurrency(), words.size());
  // The first request builds the glossary's tables for corrections.
  Send(CorrectionText(words.front().misspelt));
  // The three sides run one after another, so they do not compete for the processor.
  const SSide ours = RunCorrections(words);
  const SSide aspell = RunChecker({"aspell", "-a", "-d", "en_US"}, words);
  const SSide hunspell = RunChecker({"hunspell", "-a", "-d", "en_US"}, words);
  PrintCorrections(words, {{"tvo_processXMLBuffer", &ours}, {"aspell -a", &aspell}, {"hunspell -a", &hunspell}});

  std::vector<std::string> defines, matches;
  for (const SWord& word : words) {
    // The asterisk asks for the matches of all databases, and a DICT command ends with CR LF.
    defines.push_back("DEFINE * " + Quoted(word.intended) + "\r\n");
    // "wizard" asks for the prefix "wiz"; a word shorter than three letters is used whole.
    matches.push_back("MATCH fd-eng-deu prefix " + Quoted(word.intended.substr(0, 3)) + "\r\n");
  }
  // An untimed first request, as for the corrections above, so that work done only once stays out
  // of the percentiles.
  Send(MoreText(words.front().intended));
  // Both runs are arguments of one call, so C++ leaves open which goes first, but they never
  // overlap. The two results live until the call returns.
  PrintRates("(b) MoreResults, page size 2 / DEFINE *", "tvo_processXMLBuffer", RunMore(words), "dictd DEFINE *",
             benchpeer::RunDictdCommands(dictd.Port(), defines));
  Send(BrowseText(0));
  // Asks for as many pages as there are words, so that both sides make the same number of
  // requests.
  PrintRates("(c) browse pages of 20 / MATCH prefix", "tvo_processXMLBuffer", RunBrowse(words.size()),
             "dictd MATCH prefix", benchpeer::RunDictdCommands(dictd.Port(), matches));
  tvo_terminate();
  // Only the engine's corrections decide the exit code: a checker that is missing shows in the
  // table and does not fail the run.
  const bool ran = ours.micros.size() == words.size() && ours.answered > 0;
  if (!ran) std::cerr << "corrections_request_bench: the engine answered no correction\n";
  return ran ? 0 : 1;
}
