#pragma once

// Converts text from simplified to traditional characters with the opencc
// command (opencc -c s2t.json), run with an argument vector and no shell.

#include <string>

namespace cjk_train {

// The UTF-8 text converted line by line; false with a reason when opencc
// cannot be run or fails.
bool SimplifiedToTraditional(const std::string& utf8, std::string* out, std::string* error);

}  // namespace cjk_train
