#pragma once

// The small helpers of the setup launcher: trimming ini values, reading
// numbers and hexadecimal UTF-16 texts, and the paths beside the program.

#include <cstdint>
#include <string>

namespace LumentaSetup {

// Every run of blanks, tabs and double quotes becomes one blank; a blank
// at the start and one at the end go.
void TrimPlus(std::string& text);
// Cuts the text at its first "//", then TrimPlus.
void LMMlangGetPureString(std::string& text);
// A number of the ini file: decimal (signed, saturating at the 32-bit
// limits), or hexadecimal after "0x" or "0X" (digits shift into a 32-bit
// unsigned value; any other character gives 0); "//" starts a comment.
int32_t GetString2Value(const std::string& text);
// The value of one character as a digit of Hex2StringU's rule: '0'-'9',
// then 'a'-'z' and 'A'-'Z' from 10; any other character its own code.
int32_t Hex2Value(char c);
// Four hexadecimal digits per UTF-16 code unit. False with the reason for
// a length that is not a multiple of 4 or a character that is no hex digit.
bool Hex2StringU(const std::string& text, std::u16string& out, std::string& error);
// UTF-16 to UTF-8; false for a lone surrogate or a NUL unit.
bool Utf16ToUtf8Strict(const std::u16string& text, std::string& out, std::string& error);
// The path cut at its last '/' or '\\' (unchanged without one); false for
// an empty path.
bool GetFullPathNamePath(std::string& path);
// The path becomes its file name, then the text after the name's last '.'
// (upper-cased, a to z only, when upper); false and unchanged without a
// separator.
bool GetFullPathNameFileExt(std::string& path, bool upper);
// The folder that holds the running program, "/" and name.
std::string GetApDir(const std::string& name);
// The same in UTF-16 (empty when the folder's name is not UTF-8).
std::u16string GetApDirW(const std::u16string& name);
// The program's folder, "/data/" and name, in UTF-16.
std::u16string GetApDatasDirW(const std::u16string& name);
// The y coordinate in a flipped (bottom-up) space of that height.
int32_t CoordConvertXY(int32_t height, int32_t y, int32_t origin);

}  // namespace LumentaSetup
