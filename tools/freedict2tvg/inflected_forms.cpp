/*
 * Supplies the converter with inflected forms of headwords from a hunspell .dic file and its .aff
 * file. A path, given by the user or found by InstalledHunspellDic, goes to LoadInflectedForms,
 * which checks both files before loading them. The loaded data then answers FormsOf through the
 * IInflectedForms interface.
 */
#include "tools/freedict2tvg/inflected_forms.h"

#include "tools/inflect/inflections.h"

#include <optional>

namespace FreeDict {

std::string AffixFileOf(const std::string& dicPath) {
  constexpr char kDic[] = ".dic";
  // Leaves out the terminating null that sizeof counts, so length is 4.
  const size_t length = sizeof kDic - 1;
  if (dicPath.size() > length && dicPath.compare(dicPath.size() - length, length, kDic) == 0) {
    return dicPath.substr(0, dicPath.size() - length) + ".aff";
  }
  return dicPath + ".aff";
}

namespace {

class CHunspellForms : public IInflectedForms {
public:
  explicit CHunspellForms(std::unique_ptr<Inflect::CInflections> forms) : m_forms(std::move(forms)) {}
  std::vector<std::string> FormsOf(const std::string& headword) const override { return m_forms->FormsOf(headword); }

private:
  std::unique_ptr<Inflect::CInflections> m_forms;
};

}  // namespace

std::unique_ptr<IInflectedForms> LoadInflectedForms(const std::string& dicPath, std::string& error) {
  if (!CheckInputFile(dicPath, error) || !CheckInputFile(AffixFileOf(dicPath), error)) {
    return nullptr;
  }
  std::unique_ptr<Inflect::CInflections> forms = Inflect::CInflections::Load(dicPath, AffixFileOf(dicPath), error);
  if (!forms) return nullptr;
  return std::make_unique<CHunspellForms>(std::move(forms));
}

// The package is set before the files are checked, so a caller that gets an empty path can still
// name what to install.
std::string InstalledHunspellDic(const std::string& language, std::string& package) {
  package = Inflect::DebianHunspellPackage(language);
  const std::optional<Inflect::SHunspellPair> pair = Inflect::DebianHunspellPair(language);
  if (!pair) return "";
  std::string error;
  if (!CheckInputFile(pair->dic, error) || !CheckInputFile(pair->aff, error)) return "";
  return pair->dic;
}

}  // namespace FreeDict
