// tvo-ocrline: hands line images to libocrkit.so, loaded from the folder of
// the recognition libraries as the scanner application loads it, and prints
// each result as JSON (or, with --text, as one line of text).

#include "ocr/bmpcodec/bmp_file.h"
#include "ocr/bmpcodec/dib_shape.h"
#include "ocr/framesplit/framesplit.h"
#include "ocr/linetrans/word_pick.h"
#include "ocr/latindetect/latindetect.h"
#include "ocr/ocrkit/ocrkit.h"
#include "ocr/shared/ocrkit_records.h"
#include "ocr/spellfix/word_list.h"
#include "tools/common/args.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads the recognition libraries at run time, feeds them images and prints what they answer.
// After parsing, main takes one of three ways: DetectOne for the Latin-line detector, PickOne for
// the word pick, or RecognizeOne for a single image or each image of a batch. The last two get
// their image from LoadImage, which hands over a malloc block that they free, and they need the
// function pointers that Bind fills first. Results belong to the library that made them, so each
// way turns them into text before it calls the library's release function.
constexpr const char* kProgram = "tvo-ocrline";

struct SLanguage {
  const char* name;
  uint32_t code;
};
// The entry's recognition languages. The European sets follow the order of
// the recognizers' country numbers: 111 to 120 are countries 2 to 11 of the
// Western European build, 123 to 129 countries 2 to 8 of the Eastern one.
constexpr SLanguage kLanguages[] = {
    {"zh-hant", 100}, {"zh-hans", 102}, {"ja", 106}, {"ko", 108}, {"en", 110}, {"fr", 111}, {"de", 112},
    {"nl", 113},      {"it", 114},      {"es", 115}, {"sv", 116}, {"pt", 117}, {"no", 118}, {"da", 119},
    {"fi", 120},      {"tr", 121},      {"ru", 122}, {"pl", 123}, {"hu", 124}, {"sl", 125}, {"ro", 126},
    {"cs", 127},      {"sk", 128},      {"hr", 129}, {"el", 130}};

// Joins the table into one line for the help text, as in "zh-hant=100, zh-hans=102"; the separator
// is left out while the text is still empty.
std::string LanguageHelp() {
  std::string text;
  for (const SLanguage& l : kLanguages) text += std::string(text.empty() ? "" : ", ") + l.name + "=" + std::to_string(l.code);
  return text;
}

// Answers with an empty string when the value is taken and with the message for the user
// otherwise, as the option parser's callbacks in main pass it on. Names are tried first, without
// regard to case. A number must use up the whole value, so "110x" is refused, and a number in
// range is taken even if the table has no name for it, such as 101.
std::string SetLanguage(const std::string& value, uint32_t* out) {
  for (const SLanguage& l : kLanguages)
    if (strcasecmp(value.c_str(), l.name) == 0) {
      *out = l.code;
      return "";
    }
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (!value.empty() && *end == 0 && n >= 100 && n <= 130) {
    *out = static_cast<uint32_t>(n);
    return "";
  }
  return "'" + value + "' is not a language name or a number from 100 to 130";
}

const char* Meaning(int32_t code) {
  switch (code) {
    case 0: return "recognized";
    case -100: return "the request has no image";
    case -101: return "the image's header is refused";
    case -102: return "the request's flags are 0";
    case 0xE100: return "no connected component is left after noise filtering";
    case 0xE101: return "connected components could not be extracted";
    case 0xE102: return "grouping into lines failed";
    case 0xE103: return "post-recognition understanding failed";
    case 0xE104: return "character segmentation failed";
    case 0xE105: return "the word pick failed";
    case 0xEC01: return "out of memory";
    default: return "the pipeline reported an orientation outside 0 to 3";
  }
}

// Negative codes are printed as a minus sign and their magnitude, so -100 gives "-0x64"; others
// get at least four digits, so 0 gives "0x0000".
std::string Hex(int32_t code) {
  char text[16];
  if (code < 0) std::snprintf(text, sizeof text, "-0x%X", static_cast<unsigned>(-code));
  else std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
  return text;
}

// Encodes up to three bytes, enough for the 16-bit codes that Character lets through. For 0x20AC
// the top four bits give E2, the middle six 82 and the low six AC.
std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Quotes a string for JSON. Bytes from 0x80 up pass through unchanged, so UTF-8 text stays whole.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The byte must be unsigned: as a signed char, a UTF-8 byte would be negative, fall below 0x20
  // and be escaped as a control character.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Gives the code as the library reported it, so a surrogate shows its own number here while the
// text field shows U+FFFD.
std::string CodeText(uint16_t code) {
  char text[12];
  std::snprintf(text, sizeof text, "U+%04X", code);
  return text;
}

// Surrogates are not characters: U+FFFD stands in for one.
uint32_t Character(uint16_t code) { return code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code; }

// The entry library's functions, filled by Bind. The pointer types are taken from the header's
// declarations, so they follow a change of signature there, but a library built from an older
// header would still bind, as dlsym checks names and not types.
struct SEntry {
  void* handle = nullptr;
  decltype(&LMLX_DoRecognize) recognize = nullptr;
  decltype(&LMLX_FreeResult) freeResult = nullptr;
  decltype(&LMLX_SetPenVersion_Hand) setPen = nullptr;
  decltype(&LMLX_ConvertDIBFromImageFileEx) load = nullptr;
  decltype(&LMLX_DestroyDIBs) destroy = nullptr;
};

// Loads the library and looks up its five functions. On false the entry may be partly filled, so
// callers give up instead of using it.
bool Bind(const std::string& folder, SEntry* e, std::string* error) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/libocrkit.so";
  // RTLD_NOW makes an unresolved symbol fail here, where dlerror can explain it, and not in the
  // middle of a recognition.
  e->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!e->handle) {
    *error = dlerror();
    return false;
  }
  auto bind = [&](const char* name, auto* out) {
    *out = reinterpret_cast<std::remove_reference_t<decltype(*out)>>(dlsym(e->handle, name));
    if (!*out) *error = path + ": no " + name;
    return *out != nullptr;
  };
  // The chain stops at the first name not found, so the error names that one.
  return bind("LMLX_DoRecognize", &e->recognize) && bind("LMLX_FreeResult", &e->freeResult) &&
         bind("LMLX_SetPenVersion_Hand", &e->setPen) && bind("LMLX_ConvertDIBFromImageFileEx", &e->load) &&
         bind("LMLX_DestroyDIBs", &e->destroy);
}

// The folder of the installed recognition libraries, beside this program.
std::string DefaultLibraryFolder() {
  char self[PATH_MAX];
  // readlink writes no terminating zero; the string below is built from the returned length
  // instead.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // An empty folder is taken as the current one by the functions that build library paths.
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  // The program's own name is cut off at the last slash, so a program in /usr/bin looks below
  // /usr/bin/../lib.
  path = path.substr(0, path.rfind('/')) + "/../lib/talvero";
  if (access((path + "/libocrkit.so").c_str(), F_OK) == 0) return path;
  // A program of the build tree uses the build tree's library folder.
  return TVO_OCR_BUNDLE_DIR;
}

// The parsed options, with the defaults of a plain run. The integer options are 64 bits wide
// because the parser stores through pointers of that type; the ranges given in main keep their
// values intact when they are narrowed for the libraries.
struct SOptions {
  uint32_t language = 110;
  // 0 stands for the recognition language; RecognizeOne puts that in when it fills the request.
  uint32_t outLanguage = 0;
  uint32_t direction = 1031;
  int64_t rotation = 1030;
  // All eight bits set. The parser takes 1 to 255, since the entry refuses a request whose flags
  // are 0.
  int64_t flags = 255;
  int64_t hand = 1;
  std::string saveImage;
  bool text = false;
};

// Maps a non-grey 8-bit palette to grey levels, so that the binariser reads
// brightness and not palette indexes.
void GreyPalette(void* dib) {
  pixeltools::BITMAPINFOHEADER h;
  // A block with a refused header, or one that is not 8-bit, is left as it is.
  if (!bmpcodec::CheckDibHeader(dib, &h) || h.biBitCount != 8) return;
  // The palette follows the 40-byte header with four bytes an entry.
  const auto* palette = static_cast<const uint8_t*>(dib) + 40;
  bool grey = true;
  // Grey here means that entry i holds i in its first three bytes, such as 200, 200, 200 for entry
  // 200. A grey palette in reverse order does not count, as its indexes are not its brightness.
  // The fourth byte is not looked at.
  for (int i = 0; i < 256 && grey; ++i)
    grey = palette[4 * i] == i && palette[4 * i + 1] == i && palette[4 * i + 2] == i;
  if (grey) return;
  const size_t bytes = bmpcodec::DibBlockSize(h);
  // The conversion works on a vector, so the block is copied out and then back over itself; the
  // caller's pointer stays good.
  std::vector<uint8_t> copy(static_cast<uint8_t*>(dib), static_cast<uint8_t*>(dib) + bytes);
  bmpcodec::UseLibraryPalette(&copy);
  std::memcpy(dib, copy.data(), bytes);
}

// One image: its DIB (one malloc block) or an error naming the file.
void* LoadImage(const SEntry& entry, const std::string& path, std::string* error) {
  std::string bytes;
  if (!ToolArgs::ReadInput(path, bytes, *error)) return nullptr;
  void* dib = nullptr;
  // The entry's loader takes a file path, which standard input does not have, so these bytes are
  // decoded here.
  if (path == "-") {
    std::vector<uint8_t> decoded;
    std::string why;
    if (!bmpcodec::DecodeBmpToDib(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &decoded, &why)) {
      *error = "standard input: " + why;
      return nullptr;
    }
    // The block comes from malloc because the callers release it with free, whichever way the
    // image was read.
    dib = std::malloc(decoded.size());
    if (!dib) {
      *error = "standard input: " + std::string(std::strerror(ENOMEM));
      return nullptr;
    }
    std::memcpy(dib, decoded.data(), decoded.size());
  } else {
    int32_t count = 0;
    void** list = nullptr;
    if (!entry.load(path.c_str(), &count, &list) || count != 1) {
      *error = path + ": not a BMP file of 1, 8 or 24 bits per pixel that the entry library reads";
      // Both addresses are handed over so that whatever the loader did allocate is released, also
      // when it read a number of images other than one.
      entry.destroy(&count, &list);
      return nullptr;
    }
    // The DIB is taken out of the list before the array alone is freed, so the block now belongs
    // to the caller.
    dib = list[0];
    list[0] = nullptr;
    count = 0;
    std::free(list);
  }
  GreyPalette(dib);
  return dib;
}

// Joins the characters' codes in list order as UTF-8. A result without a list gives an empty text,
// so a failed recognition can be printed too.
std::string LineText(const LMLX_RETURNTYPE& r) {
  std::string text;
  if (r.pList)
    for (auto* n = r.pList->GetHead(); n; n = n->pNext) text += Utf8(Character(n->data->wCode));
  return text;
}

// Builds one JSON object for a result, failed ones included: a missing list gives an empty text
// and an empty characters array. The object spans several lines when there are characters, so a
// reader of batch output cannot take one line as one result.
std::string Json(const std::string& path, int32_t code, const LMLX_RETURNTYPE& r) {
  std::string j = "{\"file\": " + JsonString(path) + ", \"result\": \"" + Hex(code) + "\", \"meaning\": " +
                  JsonString(Meaning(code)) + ", \"type\": " + std::to_string(r.dwType) +
                  ", \"width\": " + std::to_string(r.nWidth) + ", \"height\": " + std::to_string(r.nHeight) +
                  ", \"text\": " + JsonString(LineText(r)) + ", \"characters\": [";
  bool first = true;
  if (r.pList)
    for (auto* n = r.pList->GetHead(); n; n = n->pNext) {
      const COCRChar& c = *n->data;
      j += first ? "\n  " : ",\n  ";
      first = false;
      j += "{\"kind\": \"" + std::string(c.wKind == 2 ? "space" : "character") + "\", \"code\": \"" +
           CodeText(c.wCode) + "\", \"box\": [" + std::to_string(c.rcBox.left) + ", " + std::to_string(c.rcBox.top) +
           ", " + std::to_string(c.rcBox.right) + ", " + std::to_string(c.rcBox.bottom) + "], \"candidates\": [";
      // At most ten candidates are read, even if the count says more.
      for (int k = 0; k < c.wCandCount && k < 10; ++k)
        j += std::string(k ? ", " : "") + "{\"code\": \"" + CodeText(c.wCodes[k]) +
             "\", \"scores\": [" + std::to_string(c.wScores1[k]) + ", " + std::to_string(c.wScores2[k]) + "]}";
      j += "]}";
    }
  // With no characters the brackets close on the same line; otherwise they go on a line of their
  // own.
  return j + (first ? "]}" : "\n]}");
}

// Recognizes one image and prints its result; false when it failed.
bool RecognizeOne(const SEntry& entry, const std::string& path, const SOptions& o) {
  std::string error;
  void* dib = LoadImage(entry, path, &error);
  if (!dib) {
    ToolArgs::Fail(kProgram, error);
    return false;
  }
  // The hand flag is not part of the request; it is set in the library by this call before
  // recognition starts.
  entry.setPen(2, static_cast<int32_t>(o.hand));
  LMLX_INPUTINFO request{static_cast<uint32_t>(o.flags), 1005, o.language, o.outLanguage ? o.outLanguage : o.language,
                         o.direction, static_cast<uint32_t>(o.rotation), dib};
  LMLX_RETURNTYPE result{};
  const int32_t code = entry.recognize(&request, &result);
  // The input block is released here, ahead of any error handling, so no later path has to; from
  // here on the code reads result.
  std::free(dib);
  bool ok = code == 0;
  // Printed for a failed recognition as well, so each image that loaded leaves a record on
  // standard output. One that did not load leaves its message alone.
  if (o.text) std::printf("%s\n", LineText(result).c_str());
  else std::printf("%s\n", Json(path, code, result).c_str());
  // The image is saved after the text is printed, so a failed save makes the exit status 1
  // although the result is already out.
  if (ok && !o.saveImage.empty()) {
    std::vector<uint8_t> file;
    std::string why;
    // Writing is tried once encoding has worked; why holds the reason of whichever step failed.
    if (!bmpcodec::EncodeDibToBmp(static_cast<const uint8_t*>(result.pDib), &file, &why) ||
        !ToolArgs::WriteOutput(o.saveImage, std::string(file.begin(), file.end()), why)) {
      ToolArgs::Fail(kProgram, why);
      ok = false;
    }
  }
  if (code != 0) std::fprintf(stderr, "%s: %s: %s (%s)\n", kProgram, path.c_str(), Meaning(code), Hex(code).c_str());
  // Must follow the printing and the saving, which read the character list and the image held by
  // result. It runs for failed results too.
  entry.freeResult(&result);
  return ok;
}

const char* DetectMeaning(int32_t answer) {
  switch (answer) {
    case kEngDetLatin: return "Latin line";
    case kEngDetCjk: return "CJK line";
    case kEngDetUndecided: return "undecided";
    default: return "the working image could not be made";
  }
}

// Names the detector's class for one block: 1 and 0 are the two scripts, and other values count as
// undecided.
const char* BlockClass(int32_t attr) {
  return attr == 1 ? "Latin" : attr == 0 ? "CJK" : "undecided";
}

// Runs the Latin-line detector of the library folder on one 1-bit image and
// prints its answer and the class of each ink block it found; false when
// the image or the detector cannot be had, or the detector ran out of memory.
bool DetectOne(const std::string& folder, const std::string& path) {
  const std::string library = (folder.empty() ? std::string(".") : folder) + "/liblatindetect.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ToolArgs::Fail(kProgram, dlerror());
    return false;
  }
  auto detect = reinterpret_cast<PFN_EngDetect>(dlsym(handle, "EngDetect"));
  auto attr = reinterpret_cast<int32_t (*)(const _ENGDET_BLOCK*)>(dlsym(handle, "BlockAttr_ENGDET"));
  // This symbol is a variable and not a function, so dlsym gives the address of the list's head
  // pointer. It is read after the detector has run, when it points at the blocks found.
  auto head = static_cast<_ENGDET_BLOCK**>(dlsym(handle, "pImgBlockHead_ENGDET"));
  auto release = reinterpret_cast<void (*)()>(dlsym(handle, "FreeMem_ENGDET"));
  if (!detect || !attr || !head || !release) {
    ToolArgs::Fail(kProgram, library + ": not the Latin-line detector");
    dlclose(handle);
    return false;
  }
  std::string bytes, error;
  std::vector<uint8_t> dib;
  pixeltools::BITMAPINFOHEADER h{};
  bool ok = ToolArgs::ReadInput(path, bytes, error);
  if (ok && !bmpcodec::DecodeBmpToDib(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &dib, &error))
    error = (path == "-" ? std::string("standard input") : path) + ": " + error, ok = false;
  // The detector's image record has 16-bit sides, so larger images are refused before the casts
  // below. A DIB's height can be negative for rows stored from the top, hence the absolute value.
  if (ok && (!bmpcodec::CheckDibHeader(dib.data(), &h) || h.biBitCount != 1 || h.biWidth > INT16_MAX ||
             std::abs(h.biHeight) > INT16_MAX))
    error = path + ": the detector reads 1-bit images of at most 32767 pixels a side", ok = false;
  if (!ok) {
    ToolArgs::Fail(kProgram, error);
    dlclose(handle);
    return false;
  }
  // The detector takes a 0 bit for ink: a palette whose first entry is the
  // lighter one is read inverted.
  const uint8_t* palette = dib.data() + h.biSize;
  // A 1-bit DIB has two palette entries of four bytes, so the pixels start 8 bytes after the
  // header.
  uint8_t* bits = dib.data() + h.biSize + 8;
  // Rows are padded to whole 32-bit words: a width of 32 takes 4 bytes, and a width of 33 takes 8.
  const size_t rowBytes = (static_cast<size_t>(h.biWidth) + 31) / 32 * 4;
  // Compares the sums of the first three bytes of both entries. White first and black second gives
  // 765 against 0, so each bit is flipped and the black pixels become 0. Equal sums leave the bits
  // alone.
  if (palette[0] + palette[1] + palette[2] > palette[4] + palette[5] + palette[6])
    for (size_t i = 0; i < rowBytes * static_cast<size_t>(std::abs(h.biHeight)); ++i) bits[i] = ~bits[i];
  const _ENGDET_IMAGE image{static_cast<int16_t>(h.biWidth), static_cast<int16_t>(std::abs(h.biHeight)), bits};
  const int32_t answer = detect(&image);
  std::string j = "{\"file\": " + JsonString(path) + ", \"answer\": " + std::to_string(answer) +
                  ", \"meaning\": " + JsonString(DetectMeaning(answer)) + ", \"blocks\": [";
  bool first = true;
  // The blocks live in the detector's memory, so they are written into the string before the
  // release below.
  for (const _ENGDET_BLOCK* b = *head; b; b = b->next) {
    j += first ? "\n  " : ",\n  ";
    first = false;
    j += "{\"box\": [" + std::to_string(b->left) + ", " + std::to_string(b->top) + ", " + std::to_string(b->right) +
         ", " + std::to_string(b->bottom) + "], \"class\": \"" + BlockClass(attr(b)) + "\"}";
  }
  std::printf("%s\n", (j + (first ? "]}" : "\n]}")).c_str());
  // The detector keeps its working image and blocks until told.
  release();
  // Closed last, since the release function is itself code of this library.
  dlclose(handle);
  // An undecided line is still an answer and ends with exit status 0.
  return answer != kEngDetNoMemory;
}

// One word of the pick: its rank, spelling, box, swap indexes and what the
// tool decides again for it.
struct SPickedWord {
  // The group id of the word's blocks. 0 does not occur in a picked word, as PickedWords passes
  // such blocks over.
  uint32_t rank = 0;
  // Points into the pipeline's result, so the words can be used only until that result is
  // released.
  std::vector<const NAMECARD::_BLOCK3*> blocks;
  // Starts as zeros, which also ends the spelling: the loop that fills it leaves the last byte
  // untouched.
  linetrans::_WORDBLOCK record{};
};

// Why the word pick cannot rank anything without the list of FOLDER; empty
// when the list loads.
std::string WordListProblem(const std::string& folder) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + spellfix::kWordListFile;
  // Asked first because errno then gives the exact reason, such as a missing file; the loader's
  // own codes are coarser.
  if (access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
  SEngDictionary* list = nullptr;
  const int32_t loaded = spellfix::LoadWordListFile(path, &list);
  // The list is loaded just to learn the loader's answer, so it is given back at once.
  EngFreeDictionary(&list);
  if (loaded == spellfix::kLoaded) return "";
  return path + (loaded == spellfix::kOutOfOrder ? ": its words are out of order"
                 : loaded == spellfix::kNoMemory ? ": " + std::string(std::strerror(ENOMEM))
                                                 : ": cannot be read");
}

// The dump of mode 1 holds each character's word rank and swap index, not
// the words' costs or dictionary flags: these are decided again from the
// characters' boxes, the words taken in the order they close (left to
// right, lines from the top), the pen tip at the middle of the image.
std::vector<SPickedWord> PickedWords(const SEGMENTATION::_LXRESULT& lx, int32_t width, int32_t height,
                                     const std::string& folder) {
  std::vector<SPickedWord> words;
  const auto* blocks = static_cast<const NAMECARD::_BLOCK3*>(lx.pBlocks);
  for (uint32_t i = 0; i < lx.dwCount; ++i) {
    const NAMECARD::_BLOCK3& b = blocks[i];
    // Spaces and characters outside a ranked word are passed over, so neither starts a word nor
    // splits one.
    if (b.block.wKind == pixeltools::BLOCK_SPACE || b.dwGroupId == 0) continue;
    // A new word begins where the rank changes, which relies on a word's blocks standing together:
    // ranks 2, 2, 0, 1, 1 give two words, first rank 2 and then rank 1.
    if (words.empty() || words.back().rank != b.dwGroupId) words.emplace_back().rank = b.dwGroupId;
    words.back().blocks.push_back(&b);
  }
  for (SPickedWord& w : words) {
    int32_t box[4] = {0, 0, 0, 0};
    // Sized once and not grown, since each node keeps the address of the one before it and growth
    // would move them.
    std::vector<pixeltools::_BNODE> nodes(w.blocks.size());
    size_t letters = 0;
    for (size_t k = 0; k < w.blocks.size(); ++k) {
      const NAMECARD::_BLOCK2& c = w.blocks[k]->block;
      nodes[k].rect.left = static_cast<decltype(nodes[k].rect.left)>(c.x1);
      nodes[k].rect.right = static_cast<decltype(nodes[k].rect.right)>(c.x2);
      nodes[k].rect.top = static_cast<decltype(nodes[k].rect.top)>(c.y1);
      nodes[k].rect.bottom = static_cast<decltype(nodes[k].rect.bottom)>(c.y2);
      nodes[k].prev = k > 0 ? &nodes[k - 1] : nullptr;
      linetrans::Expand_Block(box, &nodes[k]);
      // A hyphen inside a word is in its box but not its spelling.
      if (c.wCodes[0] != '-' && letters + 1 < sizeof w.record.word) w.record.word[letters++] = static_cast<char>(c.wCodes[0]);
    }
    w.record.left = box[0];
    w.record.top = box[1];
    w.record.right = box[2];
    w.record.bottom = box[3];
  }
  // Pointers are sorted instead of the words, so scoring can follow reading order while the
  // returned words keep the order of the blocks.
  std::vector<SPickedWord*> closing;
  for (SPickedWord& w : words) closing.push_back(&w);
  std::stable_sort(closing.begin(), closing.end(), [](const SPickedWord* a, const SPickedWord* b) {
    // Rows count from the bottom, so a larger top is higher in the image. Boxes that share no rows
    // are ordered by height: one from 50 to 80 comes before one from 10 to 40. Boxes that do share
    // rows count as one line and go by their left edge.
    if (a->record.bottom > b->record.top || b->record.bottom > a->record.top) return a->record.top > b->record.top;
    return a->record.left < b->record.left;
  });
  SEngDictionary* list = nullptr;
  // The loader's answer is not needed here: without a list the words are scored as not in the
  // dictionary. PickOne has already checked that the list loads.
  spellfix::LoadWordListFile((folder.empty() ? std::string(".") : folder) + "/" + spellfix::kWordListFile, &list);
  // One scorer takes all the words in closing order; a scorer for each word would lose whatever it
  // keeps between calls.
  linetrans::CWordScorer scorer(width / 2, height / 2);
  // The null test comes first, so no lookup is made without a list.
  for (SPickedWord* w : closing) scorer.Score(w->record, list != nullptr && StringInDict(w->record.word, list) != 0);
  EngFreeDictionary(&list);
  return words;
}

// Runs the recognition pipeline of the library folder in mode 1 (the word
// pick near the pen tip) and prints the words in rank order; false when
// the image, the pipeline or the word list cannot be had.
bool PickOne(const SEntry& entry, const std::string& folder, const std::string& path, const SOptions& o) {
  const std::string library = (folder.empty() ? std::string(".") : folder) + "/libframesplit.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ToolArgs::Fail(kProgram, dlerror());
    return false;
  }
  auto run = reinterpret_cast<decltype(&Lumenta_Prog)>(dlsym(handle, "Lumenta_Prog"));
  auto release = reinterpret_cast<decltype(&NewLumentaFreeResult)>(dlsym(handle, "NewLumentaFreeResult"));
  auto open = reinterpret_cast<decltype(&InitSegment)>(dlsym(handle, "InitSegment"));
  auto close = reinterpret_cast<decltype(&CloseSegment)>(dlsym(handle, "CloseSegment"));
  auto pen = reinterpret_cast<decltype(&SetPenVersion)>(dlsym(handle, "SetPenVersion"));
  std::string error;
  // The image is loaded only when all five functions were found. An empty error therefore means
  // that the library was the problem, which the message below relies on.
  void* dib = (run && release && open && close && pen) ? LoadImage(entry, path, &error) : nullptr;
  if (!dib) {
    ToolArgs::Fail(kProgram, error.empty() ? library + ": not the recognition pipeline" : error);
    dlclose(handle);
    return false;
  }
  // Read for the image's size, which sets the pen tip's place when the words are scored again.
  pixeltools::BITMAPINFOHEADER h{};
  bmpcodec::CheckDibHeader(dib, &h);
  uint16_t set = 0x0600;
  // Bits 1 and 2 of the request flags move to bits 6 and 7 of the settings. With the default flags
  // of 255 the set becomes 0x06C0.
  if (o.flags & 2) set |= 0x40;
  if (o.flags & 4) set |= 0x80;
  SEGMENTATION::_SETTINGS settings{0, static_cast<uint8_t>(o.direction == 1032 ? 16 : o.direction == 1033 ? 32 : 0), 0,
                                   set, 1, 0, 0, 0};
  pen(2, static_cast<int32_t>(o.hand));
  // The pipeline is opened after the hand flag is set and closed right after the run; the result
  // stays in use until its own release further down.
  open();
  _BITMAPPTR bin{nullptr, nullptr, nullptr};
  SEGMENTATION::_LXRESULT lx{};
  // The run gets the address of dib, so the pointer freed at the end is whatever the run left
  // there.
  const int32_t code = run(&dib, &bin, &settings, &lx, static_cast<uint8_t>(o.hand), 1, nullptr);
  close();
  std::free(const_cast<uint8_t*>(bin.header));
  const std::string problem = WordListProblem(folder);
  // The pipeline itself answers 1 to 4 on success, unlike the entry library, where success is 0. A
  // word list that does not load also fails the pick, whatever the run returned.
  bool ok = code >= 1 && code <= 4 && problem.empty();
  std::string j = "{\"file\": " + JsonString(path) + ", \"result\": \"" + Hex(code) + "\", \"words\": [";
  if (ok) {
    bool first = true;
    // The words point into lx, so they are built and printed before it is released.
    for (const SPickedWord& w : PickedWords(lx, h.biWidth, std::abs(h.biHeight), folder)) {
      char cost[32];
      std::snprintf(cost, sizeof cost, "%.1f", static_cast<double>(w.record.cost));
      j += std::string(first ? "\n  " : ",\n  ") + "{\"rank\": " + std::to_string(w.rank) +
           ", \"word\": " + JsonString(w.record.word) + ", \"cost\": " + cost +
           ", \"dictionary\": " + std::to_string(w.record.dictionary) + ", \"box\": [" +
           std::to_string(w.record.left) + ", " + std::to_string(w.record.top) + ", " + std::to_string(w.record.right) +
           ", " + std::to_string(w.record.bottom) + "], \"swaps\": [";
      for (size_t k = 0; k < w.blocks.size(); ++k) j += (k ? ", " : "") + std::to_string(w.blocks[k]->dwSwapIndex);
      j += "]}";
      first = false;
    }
    j += first ? "" : "\n";
  }
  // On failure the words array stays empty, so the output is still a complete JSON object.
  std::printf("%s]}\n", j.c_str());
  if (!problem.empty())
    ToolArgs::Fail(kProgram, problem + "; the word pick stops before its first word, so no word is ranked");
  else if (!ok)
    std::fprintf(stderr, "%s: %s: %s (%s)\n", kProgram, path.c_str(), Meaning(code), Hex(code).c_str());
  // Released before the library is closed, because the function belongs to that library.
  release(&lx);
  std::free(dib);
  dlclose(handle);
  return ok;
}

}  // namespace

// Parses the options, checks which of them go together and runs one of the three modes. Wrong
// combinations end as usage errors before any library is loaded.
int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Recognizes line images (BMP files of 1, 8 or 24 bits per pixel) with libocrkit.so and "
                         "prints each result as JSON: result code and meaning, result type, image size, text and "
                         "every character with its kind, code, box and candidates.");
  SOptions o;
  std::string image, batch, libFolder = DefaultLibraryFolder(), direction = "free";
  bool trace = false, detect = false, pick = false;
  args.Text("lib", 0, "DIR", &libFolder, "the folder of libocrkit.so and the recognition libraries", "the installed one, else the build tree's");
  args.Custom("lang", 'l', "LANG", [&](const std::string& v) { return SetLanguage(v, &o.language); },
              "recognition language: a name or a number from 100 to 130", "en (110)");
  args.Custom("out-lang", 0, "LANG", [&](const std::string& v) { return SetLanguage(v, &o.outLanguage); },
              "output language (decides traditional or simplified Chinese)", "the recognition language");
  args.Choice("dir", 'd', {"free", "horizontal", "vertical"}, &direction,
              "text direction: free (1031), horizontal (1032) or vertical (1033)");
  args.Integer("rotation", 'r', "CODE", &o.rotation, 0, UINT32_MAX,
               "rotation code: 1027, 1028, 1029, anything else counts as none");
  args.Integer("flags", 0, "N", &o.flags, 1, 255,
               "request flags: bit 0 CJK mixed with Latin, bit 1 letters and symbols, bit 2 digits and symbols");
  args.Integer("hand", 0, "0|1", &o.hand, 0, 1, "the pen's hand flag: 1 right hand, 0 left");
  args.Text("save-image", 0, "FILE", &o.saveImage, "write the result image as a BMP file (- standard output)");
  args.Text("batch", 0, "LIST", &batch, "recognize every image named in LIST, one path a line; progress on standard error");
  args.Flag("text", 0, &o.text, "print only the recognized text, one line an image");
  args.Flag("detect", 0, &detect,
            "only tell a Latin line from a CJK line: print the detector's answer (1 Latin, 0 CJK, 2 undecided) "
            "and each ink block's box (working-image pixels, rows from the top) and class; IMAGE must be 1-bit");
  args.Flag("pick", 0, &pick,
            "run the pipeline's word pick near the pen tip (English, the word list dict.dat beside the libraries) "
            "and print the words in rank order: rank, spelling, cost (lower ranks first), dictionary flag, box "
            "(image pixels, rows from the bottom: left, top, right, bottom) and each character's swap index (the "
            "letter candidate that replaced a digit or symbol, 0 none). The pipeline hands back ranks and swap "
            "indexes only: cost and flag are decided again from the words' boxes, with the pen tip at the middle "
            "of the image and the words taken left to right, lines from the top; --rotation is not applied");
  args.Flag("trace", 0, &trace, "the libraries print one line a stage on standard error (sets TVO_OCR_TRACE)");
  args.OptionalPositional("IMAGE", &image, "the line image; - reads standard input");
  args.Epilog("languages: " + LanguageHelp() +
              "\n\nexit status: 0 every image recognized, 1 an image could not be read or recognized, 2 usage");
  // A status from the parser ends the program at once with that status.
  if (const auto status = args.Parse(argc, argv)) return *status;
  // Equal emptiness means that both or neither were given; exactly one source of images is wanted.
  if (image.empty() == batch.empty()) return args.UsageError("give one IMAGE or --batch LIST");
  if (!batch.empty() && !o.saveImage.empty()) return args.UsageError("--save-image takes one IMAGE, not --batch");
  o.direction = direction == "horizontal" ? 1032 : direction == "vertical" ? 1033 : 1031;
  if (detect) {
    if (!batch.empty() || !o.saveImage.empty()) return args.UsageError("--detect takes one IMAGE and no other output");
    return DetectOne(libFolder, image) ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
  }

  if (pick) {
    if (!batch.empty() || !o.saveImage.empty() || detect || o.text)
      return args.UsageError("--pick takes one IMAGE and no other output");
    // Compared by code, so "en" and "110" both pass.
    if (o.language != 110) return args.UsageError("--pick reads English lines (--lang en)");
    // Set before the library is loaded, so its code can find the variable from the start.
    if (trace) setenv("TVO_OCR_TRACE", "1", 1);
    SEntry entry;
    std::string error;
    if (!Bind(libFolder, &entry, &error)) return ToolArgs::Fail(kProgram, error);
    return PickOne(entry, libFolder, image, o) ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
  }

  std::vector<std::string> images;
  if (!batch.empty()) {
    std::string list, error;
    if (!ToolArgs::ReadInput(batch, list, error)) return ToolArgs::Fail(kProgram, error);
    size_t at = 0;
    // Splits the list at newlines. The last line needs none: end then becomes the size, and the
    // step past it ends the loop. A carriage return before the newline is dropped, and blank lines
    // are passed over.
    while (at < list.size()) {
      size_t end = list.find('\n', at);
      if (end == std::string::npos) end = list.size();
      std::string line = list.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) images.push_back(line);
      at = end + 1;
    }
  } else {
    images.push_back(image);
  }
  if (trace) setenv("TVO_OCR_TRACE", "1", 1);
  SEntry entry;
  std::string error;
  if (!Bind(libFolder, &entry, &error)) return ToolArgs::Fail(kProgram, error);
  bool allOk = true;
  for (size_t i = 0; i < images.size(); ++i) {
    if (!batch.empty()) std::fprintf(stderr, "%s: %zu/%zu %s\n", kProgram, i + 1, images.size(), images[i].c_str());
    // The call stands to the left of the &&, so a failed image does not keep later ones from being
    // recognized; it only makes the final status 1.
    allOk = RecognizeOne(entry, images[i], o) && allOk;
    // Flushed after each image, so a reader on a pipe gets each result as it is ready and a later
    // crash does not lose it.
    std::fflush(stdout);
  }
  // A batch list without any paths runs no recognition and ends with success.
  return allOk ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
}
