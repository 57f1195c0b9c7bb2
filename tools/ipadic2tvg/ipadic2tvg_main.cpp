// tvo-ipadic2tvg: makes a Japanese glossary source file from mecab-ipadic's
// dictionary sources and the Japanese-English FreeDict dictionary.
#include "platform/files/file_environment.h"
#include "tools/common/args.h"
#include "tools/ipadic2tvg/ipadic_glossary.h"
#include "tools/tvg/signing_options.h"
#include "tools/tvg/term_glossary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-ipadic2tvg";
constexpr int kJapanese = 8;
constexpr int kEnglish = 0;

// The length is compared first, because text.size() - n would wrap around for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const char* ending) {
  const size_t n = std::strlen(ending);
  return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

}  // namespace

// Works in three stages: collect words from all the .csv files, look up glosses for their
// dictionary forms, then write one entry per word. OUTPUT is opened only after the inputs have
// been read and the signing key resolved, so a failure in those stages comes before the writer is
// given the path.
int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Makes the signed Japanese glossary source file OUTPUT from mecab-ipadic's dictionary "
                         "sources in FOLDER (its EUC-JP .csv files): every noun, verb and adjective is a word "
                         "under its dictionary form, found by every form ipadic lists for it, with its part of "
                         "speech, the conjugation code of its class, its readings and English glosses.");
  std::string folder, output, uri = "mecab-ipadic!ja-en!glossary";
  std::string glosses = "/usr/share/dictd/freedict-jpn-eng";
  bool quiet = false;
  args.Text("glosses", 0, "DICT|none", &glosses,
            "the Japanese-English dictd dictionary (path without .index / .dict.dz) whose entries for a "
            "dictionary form become its English glosses; none gives the readings alone");
  args.Text("uri", 0, "URI", &uri, "the glossary's URI, which tells installed glossaries apart");
  args.Flag("quiet", 'q', &quiet, "show no progress on standard error");
  TVGWriter::CSigningOptions signing;
  signing.Declare(args);
  args.Positional("FOLDER", &folder, "the folder of ipadic's .csv files, e.g. /usr/share/mecab/dic/ipadic");
  args.Positional("OUTPUT", &output, "the glossary source file to write (.tvg); replaced when it exists");
  args.Epilog(
      "Progress goes to standard error, a line per file read and per tenth of the words written; the summary "
      "line on standard output counts the words by part of speech, their forms and the glossed ones.\n"
      "Exit status: 0 written, 1 a file could not be read or written or holds a malformed line, 2 a wrong "
      "command line.");
  // A value here means that the run ends now with that exit status; without one, the variables
  // bound above are filled in.
  if (const auto status = args.Parse(argc, argv)) return *status;

  std::vector<std::string> names;
  if (const int rc = FileEnvironment().ListFolder(folder, names); rc != 0) {
    return ToolArgs::Fail(kProgram, folder, rc);
  }
  // remove_if only moves the kept names to the front; erase then cuts off the leftover tail.
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !EndsWith(n, ".csv"); }),
              names.end());
  // Sorting makes the reading order, and so the progress lines and the first failure reported,
  // independent of the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  if (names.empty()) return ToolArgs::Fail(kProgram, folder + ": no .csv files");
  std::string key_record;
  // Resolved before the dictionaries are read, so that a key problem shows up before the long
  // work.
  if (const auto status = signing.Resolve(args, kProgram, key_record)) return *status;
  // Declared after key_record and therefore destroyed before it, on whichever return the function
  // leaves by.
  const TVGWriter::SWipeOnExit wipe{key_record};

  Ipadic::CCollector collector;
  std::string error;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::string bytes, text;
    if (!ToolArgs::ReadInput(path, bytes, error)) return ToolArgs::Fail(kProgram, error);
    // AddLine compares fields with UTF-8 literals, so the conversion has to come before the split
    // into lines.
    if (!TVGWriter::ToUtf8(bytes, "EUC-JP", text, error)) return ToolArgs::Fail(kProgram, path + ": " + error);
    size_t line_number = 0;
    // A last line without a newline ends at text.size(). For "a\nb", end is 1 and then 3, and from
    // goes 0, 2, 4, which stops the loop. Blank lines count towards line_number, so the number in
    // an error message matches the file, while the collector's own count leaves them out.
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      ++line_number;
      if (!collector.AddLine(std::string_view(text).substr(from, end - from))) {
        return ToolArgs::Fail(kProgram, path + ": line " + std::to_string(line_number) + ": fewer than 12 fields");
      }
      from = end + 1;
    }
    if (!quiet) std::fprintf(stderr, "%s: read %s, %zu lines\n", kProgram, name.c_str(), line_number);
  }
  // This empties the collector's words but not its line count, which the summary still reads at
  // the end.
  std::vector<Ipadic::SWord> words = collector.TakeWords();
  std::unordered_map<std::string, std::string> gloss_of;
  if (glosses != "none") {
    std::set<std::string> wanted;
    // A dictionary form shared by several words, such as a noun and a verb, is looked up just
    // once.
    for (const Ipadic::SWord& word : words) wanted.insert(word.base);
    if (!Ipadic::LoadGlosses(glosses, wanted, gloss_of, error)) return ToolArgs::Fail(kProgram, error);
    if (!quiet) std::fprintf(stderr, "%s: read %s, glosses of %zu words\n", kProgram, glosses.c_str(), gloss_of.size());
  }
  // The glossary's word count is a 32-bit field; without this test the cast below could cut the
  // number short.
  if (words.size() > 0xFFFFFFFFu) return ToolArgs::Fail(kProgram, "too many words");

  TVGWriter::STermGlossaryInfo info;
  info.title = "Japanese-English (mecab-ipadic)";
  info.description = "Nouns, verbs and adjectives of mecab-ipadic with their forms" +
                     std::string(glosses != "none" ? ", glossed from " + glosses : "");
  info.uri = uri;
  info.sourceLanguage = kJapanese;
  info.targetLanguage = kEnglish;
  info.words = static_cast<uint32_t>(words.size());
  TVGWriter::CTermGlossaryWriter out;
  // The writer is told the number of words up front in info, so the loop below must add exactly
  // one entry for each element of words.
  if (!out.Open(output, signing.Version(), info, error)) return ToolArgs::Fail(kProgram, error);
  // Indexed by part of speech, which works only while the noun, verb and adjective constants lie
  // in 0 to 2.
  size_t counts[3] = {0, 0, 0};
  size_t forms = 0, glossed = 0;
  // Problems while entries are made or added arrive as exceptions and are turned into an ordinary
  // failure that names the output.
  try {
    for (size_t i = 0; i < words.size(); ++i) {
      const auto gloss = gloss_of.find(words[i].base);
      // A word without a gloss passes null and gets its readings alone.
      const TVGWriter::STermEntry entry = Ipadic::EntryOf(words[i], gloss == gloss_of.end() ? nullptr : &gloss->second);
      out.Add(entry);
      ++counts[words[i].partOfSpeech];
      forms += entry.alternates.size();
      glossed += gloss != gloss_of.end();
      // With 1000 words the step is 100, which gives ten lines. Below ten words the division gives
      // 0, and max raises it to 1 so that the remainder is defined.
      if (!quiet && (i + 1) % std::max<size_t>(words.size() / 10, 1) == 0) {
        std::fprintf(stderr, "%s: written %zu of %zu words\n", kProgram, i + 1, words.size());
      }
    }
  } catch (const std::exception& failure) {
    return ToolArgs::Fail(kProgram, output + ": " + failure.what());
  }
  if (!out.Finish(key_record, error)) return ToolArgs::Fail(kProgram, error);
  // The other forms don't include the dictionary form itself, because EntryOf leaves it out of the
  // alternates.
  std::printf("%zu words (%zu nouns, %zu verbs, %zu adjectives) with %zu other forms, %zu glossed; from %zu lines; "
              "URI %s\n",
              words.size(), counts[TVGWriter::kPosNoun], counts[TVGWriter::kPosVerb],
              counts[TVGWriter::kPosAdjective], forms, glossed, collector.Lines(), uri.c_str());
  return ToolArgs::kExitOk;
}
