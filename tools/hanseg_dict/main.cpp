// hanseg_dict: builds the segmentation dictionaries from the word list, the
// Unihan data and our list of special patterns, and lists or searches a built
// dictionary.
//
//   tvo-hanseg-dict build --words FILE --unihan DIR --patterns FILE --out DIR [--min-freq N]
//   tvo-hanseg-dict dump FILE            every word: table, key, meaning lines
//   tvo-hanseg-dict lookup FILE WORD...  finds each word (bytes in the file's code page)
//   tvo-hanseg-dict export FILE OUT.tvg  the words as a Chinese glossary source file
#include "platform/files/atomic_file.h"
#include "segmentation/dict_writer.h"
#include "tools/common/args.h"
#include "tools/hanseg_dict/dict_sources.h"
#if HANSEG_DICT_EXPORT
#include "tools/hanseg_dict/glossary_export.h"
#include "tools/tvg/signing_options.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using seg::format::CDictFile;

constexpr char kProgram[] = "tvo-hanseg-dict";

constexpr char kCommands[] =
    "commands (each has its own --help):\n"
    "  build   builds the GB and Big5 dictionaries from the word list, the\n"
    "          Unihan data and the special patterns\n"
    "  dump    prints every word of a dictionary: table, key, meaning lines\n"
    "  lookup  finds words in a dictionary\n"
    "  export  writes the words of a dictionary as a glossary source file\n"
    "\n"
    "exit status: 0 done, 1 a file could not be read or written, 2 a wrong\n"
    "command line, 3 a word looked up is not in the dictionary.\n";

// A reader of the folder sees the old dictionary or the new one, never a
// part of one.
bool WriteFile(const std::string& path, const std::string& bytes) {
  // The size is passed along with the pointer because the image is binary and may hold zero bytes.
  std::string error;
  if (!ReplaceFileAtomically(path, bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "tvo-hanseg-dict: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Loads the three sources once, then makes and writes a pair of files for each code page. The GBK
// pair is on disk before the Big5 records are made, so a failure in the second round leaves the
// new GBK files in place. Returns 1 when a source cannot be loaded or a dictionary cannot be made
// or written.
int Build(int argc, char** argv) {
  ToolArgs::CParser args(std::string(kProgram) + " build",
                         "Builds the segmentation dictionaries of both code pages (hanseg.dat and scut.dat, "
                         "hansegb.dat and scutb.dat) into a folder.");
  std::string words_path;
  std::string unihan_dir;
  std::string patterns_path;
  std::string out_dir;
  // Held in 64 bits so that the whole range declared below, up to 4294967295, fits; that range is
  // also what makes the later cast to uint32_t lossless.
  int64_t min_frequency = 0;
  args.Text("words", 0, "FILE", &words_path, "the word list with frequencies and parts of speech (required)");
  args.Text("unihan", 0, "DIR", &unihan_dir, "the folder of the Unihan data (required)");
  args.Text("patterns", 0, "FILE", &patterns_path, "our list of special patterns (required)");
  args.Text("out", 0, "DIR", &out_dir, "the folder the dictionaries are written into (required)");
  args.Integer("min-freq", 0, "N", &min_frequency, 0, UINT32_MAX,
               "words of the word list below this frequency are left out");
  // A status that is set ends the command here. Parsing starts at index 2, since argv[0] is the
  // program and argv[1] the command.
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  // An option left out keeps its empty string, which is how it is noticed here. The list is
  // checked in order and stops at the first gap: with both --words and --out left out, the message
  // names --words.
  for (const auto& [value, name] : {std::pair{&words_path, "--words"}, std::pair{&unihan_dir, "--unihan"},
                                    std::pair{&patterns_path, "--patterns"}, std::pair{&out_dir, "--out"}}) {
    if (value->empty()) return args.UsageError(std::string("missing ") + name);
  }
  seg::tools::SBuildOptions options;
  options.min_frequency = static_cast<uint32_t>(min_frequency);
  std::string error;
  std::vector<seg::tools::SSourceWord> words;
  seg::tools::SUnihan unihan;
  seg::tools::SHandLists lists;
  // The chain stops at the first loader that fails, so the error printed is that loader's own.
  if (!seg::tools::LoadWordList(words_path, &words, &error) || !seg::tools::LoadUnihan(unihan_dir, &unihan, &error) ||
      !seg::tools::LoadHandLists(patterns_path, &lists, &error)) {
    std::fprintf(stderr, "tvo-hanseg-dict: %s\n", error.c_str());
    return 1;
  }
  struct SOutput {
    seg::tools::ECodePage page;
    const char* main;
    const char* special;
  };
  for (const SOutput& o : {SOutput{seg::tools::ECodePage::kGbk, "hanseg.dat", "scut.dat"},
                           SOutput{seg::tools::ECodePage::kBig5, "hansegb.dat", "scutb.dat"}}) {
    // Records, specials and image are fresh for each page. The records are moved into
    // WriteDictionary below and cannot be used after that call.
    std::vector<seg::format::SDictWord> records;
    std::vector<seg::format::SSpecialWord> specials;
    seg::tools::MakeRecords(o.page, words, unihan, lists, options, &records, &specials);
    seg::format::SDictImage image;
    std::string notes;
    if (!seg::format::WriteDictionary(std::move(records), specials, &image, &notes)) {
      std::fprintf(stderr, "tvo-hanseg-dict: %s", notes.c_str());
      return 1;
    }
    // The main file goes first, and the special file is not attempted when the main one fails.
    if (!WriteFile(out_dir + "/" + o.main, image.main) || !WriteFile(out_dir + "/" + o.special, image.special)) {
      std::fprintf(stderr, "tvo-hanseg-dict: cannot write into %s\n", out_dir.c_str());
      return 1;
    }
  }
  return 0;
}

// Prints the reason itself and returns null, so the callers just return status 1 without a second
// message.
std::unique_ptr<CDictFile> OpenOrComplain(const char* path) {
  std::string error;
  auto file = CDictFile::Open(path, &error);
  if (!file) {
    std::fprintf(stderr, "tvo-hanseg-dict: %s\n", error.c_str());
  }
  return file;
}

// Prints one line a word, with the table, the key and the meaning lines separated by tabs. The
// text goes out as the raw bytes of the file's code page, and no table is filtered out, whereas
// the export leaves table 0 aside.
int Dump(const char* path) {
  auto file = OpenOrComplain(path);
  if (!file) {
    return 1;
  }
  const bool ok = seg::format::ForEachWord(*file, [](int table, const std::string& key, const auto& meanings) {
    std::printf("%d\t%s", table, key.c_str());
    for (const auto& m : meanings) {
      std::printf("\t%s", m.text.c_str());
    }
    std::printf("\n");
  });
  // The lines printed before a failed walk stay in the output, so a script has to look at the
  // status to know that the listing is complete.
  return ok ? 0 : 1;
}

// The words are looked up byte for byte as they came from the command line, so a word typed in
// UTF-8 has to be converted by the user first. A missing word does not end the loop: with three
// words of which one is missing, all three get a line and the status is that of not found.
int Lookup(const char* path, const std::vector<std::string>& words) {
  auto file = OpenOrComplain(path);
  if (!file) {
    return 1;
  }
  int missing = 0;
  for (const std::string& word : words) {
    std::vector<seg::format::SMeaning> meanings;
    if (!seg::format::LookupExact(*file, word.c_str(), &meanings)) {
      std::printf("%s\tnot found\n", word.c_str());
      ++missing;
      continue;
    }
    std::printf("%s", word.c_str());
    for (const auto& m : meanings) {
      std::printf("\t%s", m.text.c_str());
    }
    std::printf("\n");
  }
  return missing == 0 ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
}

#if HANSEG_DICT_EXPORT
// Collects all entries in memory before the output is opened, so a dictionary that cannot be read
// or converted ends the command with the output file untouched. The order also matters for the
// writer, which wants the number of entries in its header information when it opens.
int Export(int argc, char** argv) {
  ToolArgs::CParser args(std::string(kProgram) + " export",
                         "Writes the words of DICTIONARY as the signed Chinese glossary source file OUTPUT, which "
                         "tvo-compile compiles: each meaning line of a word is a definition with the part of "
                         "speech of its tag (noun, adj, vt and vi as verb), its reading and its gloss.");
  std::string path, output, code_page = "gbk", uri;
  args.Choice("code-page", 0, {"gbk", "big5"}, &code_page,
              "the dictionary's code page: gbk for hanseg.dat (simplified Chinese, language 10), big5 for "
              "hansegb.dat (traditional, language 9)");
  args.Text("uri", 0, "URI", &uri, "the glossary's URI, which tells installed glossaries apart",
            "hanseg!zhs-en!glossary, or hanseg!zht-en!glossary for big5");
  TVGWriter::CSigningOptions signing;
  // The signing options join the parser before Parse and are resolved into the key record after
  // it.
  signing.Declare(args);
  args.Positional("DICTIONARY", &path, "a main dictionary file (hanseg.dat or hansegb.dat)");
  args.Positional("OUTPUT", &output, "the glossary source file to write (.tvg); replaced when it exists");
  args.Epilog("exit status: 0 written, 1 a file could not be read or written, 2 a wrong command line.");
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  const bool big5 = code_page == "big5";
  auto file = OpenOrComplain(path.c_str());
  if (!file) return 1;
  std::string key_record;
  if (const auto status = signing.Resolve(args, kProgram, key_record)) return *status;
  // Lives until the function returns, so it covers the early failures below as well as success,
  // and it is destroyed before the key record it was given.
  const TVGWriter::SWipeOnExit wipe{key_record};
  std::vector<TVGWriter::STermEntry> entries;
  seg::tools::SExportResult result;
  std::string error;
  if (!seg::tools::CollectGlossaryEntries(*file, big5 ? "BIG5" : "GBK", entries, result, error)) {
    return ToolArgs::Fail(kProgram, path + ": " + error);
  }
  TVGWriter::STermGlossaryInfo info;
  info.title = big5 ? "Chinese (traditional) segmentation words" : "Chinese (simplified) segmentation words";
  info.description = "The words of the segmentation dictionary with their parts of speech, readings and glosses";
  // A URI from the command line wins; otherwise each code page has its own default, so that the
  // simplified and the traditional glossary stay apart when both are installed.
  info.uri = !uri.empty() ? uri : big5 ? "hanseg!zht-en!glossary" : "hanseg!zhs-en!glossary";
  info.sourceLanguage = big5 ? 9 : 10;
  info.targetLanguage = 0;
  // Counts the entries, one for each Add below, rather than distinct words: a word with three
  // meaning lines counts three times.
  info.words = static_cast<uint32_t>(entries.size());
  TVGWriter::CTermGlossaryWriter out;
  if (!out.Open(output, signing.Version(), info, error)) return ToolArgs::Fail(kProgram, error);
  // Add reports a failure by an exception, while Open and Finish return false and fill the error,
  // hence the two ways of handling it.
  try {
    for (const TVGWriter::STermEntry& entry : entries) out.Add(entry);
  } catch (const std::exception& failure) {
    return ToolArgs::Fail(kProgram, output + ": " + failure.what());
  }
  if (!out.Finish(key_record, error)) return ToolArgs::Fail(kProgram, error);
  std::printf("%zu words with %zu definitions (%zu meaning lines without a part of speech left out); URI %s\n",
              result.words, result.definitions, result.skipped, info.uri.c_str());
  return 0;
}
#endif

}  // namespace

// Build and export parse their own options; dump and lookup differ so little that they share one
// parser here. What matches no command, including an empty command line, goes to CommandLevel with
// the list of commands.
int main(int argc, char** argv) {
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command == "build") {
    return Build(argc, argv);
  }
#if HANSEG_DICT_EXPORT
  if (command == "export") {
    return Export(argc, argv);
  }
#endif
  if (command == "dump" || command == "lookup") {
    const bool dump = command == "dump";
    ToolArgs::CParser args(std::string(kProgram) + " " + command,
                           dump ? "Prints every word of DICTIONARY, one a line: its table, its key and its "
                                  "meaning lines."
                                : "Finds each WORD in DICTIONARY and prints its meaning lines, or \"not found\".");
    std::string path;
    std::vector<std::string> words;
    args.Positional("DICTIONARY", &path, "a main dictionary file (hanseg.dat or hansegb.dat)");
    // The 1 asks for at least one word. Dump declares no such argument, so its word list stays
    // empty.
    if (!dump) args.Rest("WORD", &words, 1, "the words, as bytes in the dictionary's code page");
    if (!dump) args.Epilog("exit status: 0 all found, 1 the dictionary could not be read, 3 a word was not found.");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    return dump ? Dump(path.c_str()) : Lookup(path.c_str(), words);
  }
  return ToolArgs::CommandLevel(argc, argv, kProgram,
                                "Builds the segmentation dictionaries, and lists or searches a built one.",
                                "build, dump, lookup or export", kCommands);
}
