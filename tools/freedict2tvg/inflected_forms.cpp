#include "tools/freedict2tvg/inflected_forms.h"

namespace FreeDict {

std::string AffixFileOf(const std::string& dicPath) {
  constexpr char kDic[] = ".dic";
  const size_t length = sizeof kDic - 1;
  if (dicPath.size() > length && dicPath.compare(dicPath.size() - length, length, kDic) == 0) {
    return dicPath.substr(0, dicPath.size() - length) + ".aff";
  }
  return dicPath + ".aff";
}

std::unique_ptr<IInflectedForms> LoadInflectedForms(const std::string& dicPath, std::string& error) {
  if (!CheckInputFile(dicPath, error) || !CheckInputFile(AffixFileOf(dicPath), error)) {
    return nullptr;
  }
  // The affix expansion comes from the inflection library once it is part
  // of the build: an adapter of its forms to IInflectedForms goes here.
  error = "inflected forms are not available in this build (no affix expansion)";
  return nullptr;
}

}  // namespace FreeDict
