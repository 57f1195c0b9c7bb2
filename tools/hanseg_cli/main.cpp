// tvo-hanseg-cli: splits a Chinese text into the words the segmenter finds,
// one output line per input line, the pieces separated by " / " and written
// in the input's own encoding.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <langinfo.h>

#include "segmentation/hanseg.h"
#include "tools/common/args.h"
#include "tools/hanseg_cli/text_split.h"

namespace {

constexpr char kProgram[] = "tvo-hanseg-cli";

constexpr char kNotes[] =
    "The input is shown whole: every piece the segmenter gives as a word, and\n"
    "between them what it leaves out, which --words-only drops. It leaves out\n"
    "the punctuation that ends a phrase (full-width stops, commas, colons,\n"
    "quotation marks and brackets, and an ASCII sign at the end of a Chinese\n"
    "phrase), the particles de and le (U+7684, U+4E86) where no dictionary word\n"
    "holds them, signs at the cut of a phrase longer than 125 bytes, and the\n"
    "rest of a phrase once one of its word tables is full (after 40 different\n"
    "unknown characters, for one). The pieces left out are shown one character\n"
    "each, a run of ASCII letters and digits as one; spaces only separate\n"
    "pieces. Words are written as they stand in the input (the segmenter reads\n"
    "full-width letters and digits as ASCII). A character the segmenter's code\n"
    "page lacks becomes a piece of its own.\n"
    "\n"
    "exit status: 0 done, 1 the file or the dictionaries could not be read or\n"
    "the text is not valid in its encoding (the byte offset is named), 2 a wrong\n"
    "command line.\n";

// Gathers the C functions of one segmenter, so the code below is written once for both. Entries
// filled by trans have to go to release of the same object.
struct SSegmenter {
  HansegCli::ESegmenterPage page;
  const char* encoding;  // the input's encoding when none is named
  int (*open)(const char*);
  void (*close)();
  int (*trans)(const char*, LEXICAL*, int, int*);
  void (*release)(LEXICAL*);
};

const SSegmenter kGb{HansegCli::ESegmenterPage::gbk, "gbk", OpenDict, CloseDict, TransHanseg, free_lexical};
const SSegmenter kBig5{HansegCli::ESegmenterPage::big5, "big5", OpenDictB, CloseDictB, TransHansegB, free_lexicalB};

// Segments one line; false when the segmenter failed.
bool SegmentLine(const SSegmenter& seg, const std::string& line, std::vector<std::string>& words) {
  // Every entry holds at least one byte of the line, so this many entries
  // never fill up and no word is dropped.
  const int max = static_cast<int>(line.size()) + 2;
  // The word pointers start as null, so an entry that trans leaves untouched is still null when it
  // is released below.
  std::vector<LEXICAL> entries(static_cast<size_t>(max), LEXICAL{'2', nullptr});
  int count = 0;
  const int ok = seg.trans(line.c_str(), entries.data(), max, &count);
  words.clear();
  for (int i = 0; i < count; ++i) {
    const LEXICAL& e = entries[static_cast<size_t>(i)];
    // The text is copied into a string here because the entry's own memory is released in the next
    // loop.
    words.emplace_back(e.word != nullptr ? e.word : "");
  }
  // This covers the whole array rather than the first count entries, and it also runs when trans
  // has failed. Clearing the pointer afterwards leaves no released address in the array.
  for (LEXICAL& e : entries) {
    seg.release(&e);
    e.word = nullptr;
  }
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A C program starts in the "C" locale, so without this call nl_langinfo would name that
  // locale's character set and not the user's.
  std::setlocale(LC_ALL, "");
  const std::string localeCharset = nl_langinfo(CODESET);
  const std::string localeEncoding = HansegCli::EncodingOfCharset(localeCharset);

  ToolArgs::CParser args(kProgram, "Splits the Chinese text of FILE into words with the GB (simplified) or Big5 "
                                   "(traditional) segmenter and its dictionaries.");
  bool gb = false;
  bool big5 = false;
  bool wordsOnly = false;
  std::string encoding;
  std::string dict;
  std::string path;
  std::vector<std::string> names;
  // The choices offered for --encoding come from the tool's own table, so the help and the
  // accepted names follow it.
  for (const HansegCli::SEncoding& e : HansegCli::Encodings()) names.push_back(e.name);
  args.Flag("gb", 0, &gb,
            "segment with the GB segmenter and its simplified Chinese dictionaries; without --encoding the input "
            "is GBK");
  args.Flag("big5", 0, &big5,
            "segment with the Big5 segmenter and its traditional Chinese dictionaries; without --encoding the "
            "input is Big5");
  const std::string localeNote = localeEncoding.empty() ? ", which " + localeCharset + " is not"
                                                         : ", here " + localeEncoding;
  args.Choice("encoding", 'e', names, &encoding,
              "the input's encoding, also that of the output (default: the code page of --gb or --big5, else the "
              "locale's character set when it is one of these" + localeNote + ")");
  args.Flag("words-only", 'w', &wordsOnly,
            "print only the words the segmenter gives, leaving out the punctuation and particles it drops");
  args.Text("dict", 'd', "FOLDER", &dict,
            "folder of the dictionary files (hanseg.dat and scut.dat, hansegb.dat and scutb.dat)",
            "the folder of the segmenter library");
  args.Positional("FILE", &path, "the text to split; - reads standard input");
  args.Epilog(kNotes);
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (gb && big5) return args.UsageError("--gb and --big5 cannot go together");

  const bool named = gb || big5;
  // The first that applies wins: --encoding, then the code page of --gb or --big5, then the
  // locale. So --big5 in a UTF-8 locale reads Big5 unless --encoding says otherwise. Empty after
  // this means the locale's character set is none of the tool's.
  if (encoding.empty()) encoding = gb ? kGb.encoding : big5 ? kBig5.encoding : localeEncoding;
  if (encoding.empty())
    return args.UsageError("the locale's character set " + localeCharset +
                           " is not one the tool reads; name the input's with --encoding");
  // The encoding picks the segmenter only when neither flag is given: "-e big5" alone takes the
  // Big5 one, while "--gb -e big5" reads Big5 text but segments it with the GB one. Any other
  // encoding without a flag takes GB.
  const SSegmenter& seg = big5 || (!named && encoding == "big5") ? kBig5 : kGb;
  // The pointer is used below without a test for null, so whatever set encoding has to give a name
  // that FindEncoding knows.
  const HansegCli::SEncoding* input = HansegCli::FindEncoding(encoding);

  std::string bytes;
  std::string error;
  if (!ToolArgs::ReadInput(path, bytes, error)) return ToolArgs::Fail(kProgram, error);
  HansegCli::SDecodedText text;
  size_t badOffset = 0;
  // The whole input is decoded before the dictionaries are opened, so a bad byte ends the run with
  // its offset and without any output.
  if (!HansegCli::DecodeText(bytes, input->iconvName, text, &badOffset)) {
    return ToolArgs::Fail(kProgram, (path == "-" ? std::string("standard input") : path) + ": not valid " +
                                        input->iconvName + " at byte offset " + std::to_string(badOffset));
  }

  std::string folder = dict;
  // The folder is passed on with a slash at its end: "dicts" becomes "dicts/", and "dicts/" stays.
  // Without --dict a null pointer goes to open instead.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (seg.open(dict.empty() ? nullptr : folder.c_str()) == 0) {
    seg.close();
    return ToolArgs::Fail(kProgram, "cannot open the dictionaries " +
                                        (dict.empty() ? std::string("beside the segmenter library") : "in " + dict));
  }
  // Binds the chosen segmenter to the callback form that CLineSegmenter takes. The reference held
  // by the lambda stays good because kGb and kBig5 live as long as the program.
  HansegCli::CLineSegmenter segmenter(seg.page, [&seg](const std::string& line, std::vector<std::string>& words) {
    return SegmentLine(seg, line, words);
  });
  std::string out;
  // Ok() is tested first, so no text is split when the segmenter object could not be set up.
  const bool ok = segmenter.Ok() && HansegCli::SplitText(bytes, text, segmenter, wordsOnly, out);
  // Closing comes before the result is looked at, so success and failure share it. The text in out
  // is a string of its own and is still there to be written.
  seg.close();
  // Asking Ok() again tells the two failures apart: true means that SplitText failed, false that
  // the code page conversion was not available.
  if (!ok) return ToolArgs::Fail(kProgram, segmenter.Ok() ? "the segmenter ran out of memory"
                                                          : "this system's iconv lacks the segmenter's code page");
  // The output is written in one go after all lines are split, so a failure in the middle of the
  // text prints no partial result.
  if (!ToolArgs::WriteOutput("-", out, error)) return ToolArgs::Fail(kProgram, error);
  return ToolArgs::kExitOk;
}
