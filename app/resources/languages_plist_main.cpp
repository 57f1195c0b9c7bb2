// Writes the bundle's "Languages" property list: every language the engine
// may be asked for, its short code to its language number.
#include "engine/foundation/languages/language_tables.h"
#include "platform/plist/plist.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.plist\n", argv[0]);
    return 2;
  }
  platform::CPlistValue list = platform::CPlistValue::Dict();
  for (int i = 0; i < TargetLanguage::kCount; ++i) {
    if (!TargetLanguage::IsValid(i)) continue;
    std::string code;
    for (const wchar_t* p = TargetLanguage::GetIsoName(i); *p != 0; ++p) code += static_cast<char>(*p);
    if (code.empty() || list.Find(code) != nullptr) continue;
    list.Set(code, platform::CPlistValue::Integer(i));
  }
  std::string error;
  if (!platform::WritePlistFile(argv[1], list, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}
