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
// error when the files cannot be read or are not a hunspell dictionary.
std::unique_ptr<IInflectedForms> LoadInflectedForms(const std::string& dicPath, std::string& error);

// The .dic file of the hunspell dictionary Debian installs for a language
// (an ISO 639 code, as FreeDict names its dictionaries), when it is
// installed; empty otherwise. package gets the Debian package that installs
// it (empty when Debian has none).
std::string InstalledHunspellDic(const std::string& language, std::string& package);

}  // namespace FreeDict
