#pragma once
// Where the converter gets inflected forms of headwords: hunspell data of
// the source language (a .dic file and the .aff file beside it).

#include "tools/freedict2tvg/converter.h"

#include <memory>
#include <string>

namespace FreeDict {

// The .aff file that goes with a .dic file: the same name, ".aff" for
// ".dic" (appended when the name has no ".dic").
std::string AffixFileOf(const std::string& dicPath);

// The forms of the hunspell dictionary at dicPath; null with the reason in
// error when the files cannot be read or this build expands no affixes.
std::unique_ptr<IInflectedForms> LoadInflectedForms(const std::string& dicPath, std::string& error);

}  // namespace FreeDict
