#pragma once

// Languages on the command line: a tool that takes the engine's language
// number (0 to 68) also takes the language's short code ("en", "zhs") or its
// English name ("French"), in any case.

#include "tools/common/args.h"

#include <cstdint>
#include <string>

namespace ToolArgs {

// The language number of text: a number from 0 to 68, a short code or an
// English name. False for anything else.
bool ParseLanguage(const std::string& text, int32_t& language);

// For --help: the languages that can be chosen, as "en=0 English, fr=1
// French, ..." on wrapped lines.
std::string LanguageList();

// The same list wrapped for --help, two spaces in, one line ending each row.
std::string WrappedLanguageList();

// Declares an option NAME LANG that stores the language's number in *out;
// *out holds the default.
//
//   int64_t language = 0;
//   ToolArgs::LanguageOption(args, "lang", 'l', &language, "the language of the text");
//   args.Epilog("languages (number, code, name):\n" + ToolArgs::WrappedLanguageList());
void LanguageOption(CParser& args, const std::string& name, char shortName, int64_t* out, const std::string& help);

}  // namespace ToolArgs
