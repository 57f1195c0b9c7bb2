/*
 * Loads the user's settings when a CConfigData is constructed and writes them back when it is
 * destroyed. Loading runs from bytes to a parsed dictionary to the atomics and the web page list;
 * saving rebuilds the dictionary from those and serializes it. ReadFileWithXML therefore needs
 * GetConfigData after it, and CreateXMLData needs CreateDefaultConfigData before it. One
 * non-recursive mutex guards the dictionary, the pages and the last error, and is taken anew for
 * each step, so a method must let go of it before calling another that locks.
 */
#include "scanner/core/config_data.h"
#include "scanner/core/env_locale.h"

#include "scanner/core/ui_lang.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <memory>

namespace Lumenta {
namespace {

using platform::CPlistValue;

const char* ProcessGetEnv(const char* name) { return std::getenv(name); }

// What a stored setting may hold, and what it reads as when absent or bad.
struct SSetting {
  const char* key;
  // A pointer to member lets one table drive both loading and saving.
  std::atomic<uint16_t> CConfigData::*field;
  uint16_t fallback;
  // Tests presence alone: a user file without the key is rejected whole, while a bad value under
  // the key just reads as the fallback.
  bool required;
  // Unused places are zero, so a search must stop at allowedCount or 0 would pass as an allowed
  // value.
  std::array<uint16_t, 9> allowed;  // the first allowedCount; none: any 16-bit value
  size_t allowedCount;
};

// The fallbacks apply when a dictionary is loaded. A start without one keeps the member
// initialisers, so outputLang is then 100 and not the 0 given here. The kKeyUILang row serves
// saving, since GetConfigData skips it.
const SSetting kSettings[] = {
    {kKeyRecognLang, &CConfigData::recogLang, 100, true, {100, 101, 110, 120, 130, 140, 150, 160, 170}, 9},
    {kKeySupportHK, &CConfigData::supportHK, 0, false, {}, 0},
    {kKeyOutputLang, &CConfigData::outputLang, 0, false, {}, 0},
    {kKeyScanDirection, &CConfigData::scanDirection, kRightHand, true, {kLeftHand, kRightHand}, 2},
    {kKeyScanDirectionImage, &CConfigData::scanDirectionImage, kRightHand, false, {kLeftHand, kRightHand}, 2},
    {kKeyScanMode, &CConfigData::scanMode, kScanModeText, true, {kScanModeText, kScanModeImage}, 2},
    {kKeyCharSet, &CConfigData::charSet, 0, false, {}, 0},
    {kKeyDirectionDetect, &CConfigData::directionDetect, kDirectionAuto, true,
     {kDirectionAuto, kDirectionHorizontal, kDirectionVertical}, 3},
    {kKeyDirectionDetectImage, &CConfigData::directionDetectImage, kDirectionHorizontal, false,
     {kDirectionHorizontal, kDirectionVertical}, 2},
    {kKeyUILang, &CConfigData::uiLang, 3, false, {}, 0},
    {kKeyAddSpace, &CConfigData::addSpace, 0, false, {}, 0},
    {kKeyWindowLeft, &CConfigData::windowLeft, 0, false, {}, 0},
    {kKeyWindowTop, &CConfigData::windowTop, 0, false, {}, 0},
};

// A stored setting's value: decimal digits only, within 16 bits.
bool ParseCode(const CPlistValue* value, uint16_t& out) {
  // Find gives null for an absent key, which so ends up at the fallback.
  if (!value) return false;
  // Settings are saved as strings, but a plist integer is taken too.
  if (value->Kind() == CPlistValue::EKind::integer) {
    if (value->IntegerValue() < 0 || value->IntegerValue() > 0xFFFF) return false;
    out = static_cast<uint16_t>(value->IntegerValue());
    return true;
  }
  if (value->Kind() != CPlistValue::EKind::string) return false;
  const std::string& text = value->Text();
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up: "101x" stops at the x and is refused, and "70000" fails as out
  // of range. In the first case out already holds 101, so callers must go by the result.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Copies the text at once, because a later strerror call may overwrite its buffer.
std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

int CConfigFileIO::Read(std::string& data, const std::string& path) {
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  // A missing file gets its own status because Load treats it as a new user, not as a damaged
  // file.
  if (int e = env.Stat(path, info)) return e == ENOENT ? kConfigMissing : e;
  if (info.isFolder) return EISDIR;
  if (info.size > platform::kPlistMaxBytes) return EFBIG;
  std::unique_ptr<IFile> file = env.Open(path, "rb", 0);
  // EIO stands in when errno is 0, since returning 0 would report success.
  if (!file) return errno ? errno : EIO;
  data.clear();
  char buf[16384];
  for (;;) {
    const int64_t n = file->Read(buf, sizeof buf);
    if (n < 0) return errno ? errno : EIO;
    if (n == 0) return 0;
    data.append(buf, static_cast<size_t>(n));
    // Checked again while reading, as the file can grow after Stat. The data passes the limit by
    // at most one buffer before the read stops.
    if (data.size() > platform::kPlistMaxBytes) return EFBIG;
  }
}

int CConfigFileIO::Write(const std::string& path, const std::string& data, std::string& error) {
  CAtomicFileWriter out(path, 0600);
  // The chain stops at the first failure, so Commit is reached just when all the data has been
  // written.
  if (out.Open() && out.Write(data.data(), data.size()) && out.Commit()) return 0;
  error = out.ErrorText();
  return out.Error() ? out.Error() : EIO;
}

std::string DefaultConfigFolder(const GetEnvFunction& getenv) {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative setting.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/lumenta";
  const char* home = getenv("HOME");
  // An empty HOME counts as unset. The empty result leaves m_path empty, which turns off reading
  // and writing the user's file.
  if (home && *home) return std::string(home) + "/.config/lumenta";
  return {};
}

// Cuts the code at the first separator and lowers ASCII letters: "fr_FR.UTF-8" becomes "fr" and
// gives 4. An unlisted language gives kUILangEnglish, and the result is true in either case.
bool CConfigData::IsSupportiveLanguage(const std::string& code, int32_t& uiLanguage) {
  std::string language;
  for (char c : code) {
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    language.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  static const std::pair<const char*, int32_t> kLanguages[] = {{"en", 3}, {"fr", 4}, {"de", 5}, {"it", 6}, {"es", 7}};
  uiLanguage = kUILangEnglish;
  for (const auto& [name, number] : kLanguages)
    if (language == name) uiLanguage = number;
  return true;
}

int32_t UILanguageFromEnvironment(const GetEnvFunction& getenv) {
  const std::string code = LocaleNameFromEnvironment(getenv);
  int32_t ui = kUILangEnglish;
  CConfigData::IsSupportiveLanguage(code, ui);
  return ui;
}

// m_io may point at the object's own m_defaultIO, which holds because copying is deleted. An io
// passed in by the caller must outlive this object, as the destructor writes through it.
CConfigData::CConfigData(SConfigOptions options)
    : m_options(std::move(options)), m_io(m_options.io ? m_options.io : &m_defaultIO) {
  // Must come first: both DefaultConfigFolder and Load call this function.
  if (!m_options.getenv) m_options.getenv = ProcessGetEnv;
  if (m_options.folder.empty()) m_options.folder = DefaultConfigFolder(m_options.getenv);
  if (!m_options.folder.empty()) m_path = m_options.folder + "/" + kConfigFileName;
  Load();
}

CConfigData::~CConfigData() {
  // Settings changed in memory since the last write reach the file here. A failure is printed, not
  // returned.
  WriteFileWithXML();
  Release();
}

void CConfigData::Load() {
  // Runs before any write, because uiLang is saved with the rest and GetConfigData does not set
  // it.
  GetSystemLanguageInfo();
  if (!m_options.folder.empty()) {
    // The folders of the path, private to the user as XDG asks.
    for (size_t slash = m_options.folder.find('/', 1);; slash = m_options.folder.find('/', slash + 1)) {
      // For "/home/u/.config/lumenta" this makes "/home", "/home/u", "/home/u/.config" and then
      // the whole path. The result is ignored, so folders that already exist do not stop the walk.
      FileEnvironment().MakeFolder(m_options.folder.substr(0, slash), 0700);
      // Leaves before the loop step, where npos + 1 would wrap to 0 and start the search over.
      if (slash == std::string::npos) break;
    }
  }
  const int status = ReadFileWithXML();
  if (status == 0) {
    GetConfigData();
    return;
  }
  // A damaged or unreadable file skips the system default and ends with the built-in values; a
  // missing one tries the system default first.
  if (status != kConfigMissing) {
    SetAside(LastError());
  } else if (LoadSystemDefault()) {
    WriteFileWithXML();
    return;
  }
  // GetConfigData has not run on this path, so the page list is still empty.
  CreateDefaultTransWeb();
  WriteFileWithXML();
}

// Unlike the user's file, this one may lack required keys; they take their fallbacks. A missing
// file is passed over silently, any other failure with a message.
bool CConfigData::LoadSystemDefault() {
  if (m_options.systemDefault.empty()) return false;
  std::string bytes;
  CPlistValue root;
  std::string why;
  const int status = m_io->Read(bytes, m_options.systemDefault);
  if (status == kConfigMissing) return false;
  if (status != 0 || !platform::ParsePlist(bytes, root, why) || !root.IsDict()) {
    std::fprintf(stderr, "lumenta: the default settings \"%s\" are not used: %s\n", m_options.systemDefault.c_str(),
                 status ? ErrnoText(status).c_str() : why.empty() ? "not a dictionary" : why.c_str());
    return false;
  }
  {
    // The block ends the lock before GetConfigData takes the same mutex; holding it across the
    // call would deadlock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_dictionary = std::move(root);
  }
  GetConfigData();
  return true;
}

// A failed rename is reported as well, and the start goes on with the defaults in both cases.
void CConfigData::SetAside(const std::string& reason) {
  const std::string bad = m_path + ".bad";
  const int moved = FileEnvironment().Rename(m_path, bad);
  if (moved == 0)
    std::fprintf(stderr, "lumenta: %s; kept as \"%s\", the default settings are used\n", reason.c_str(), bad.c_str());
  else
    std::fprintf(stderr, "lumenta: %s; the default settings are used (cannot keep it as \"%s\": %s)\n",
                 reason.c_str(), bad.c_str(), ErrnoText(moved).c_str());
}

int CConfigData::ReadFileWithXML() {
  std::string bytes;
  // The disk is read before the lock is taken, so other threads do not wait on it.
  const int status = m_path.empty() ? kConfigMissing : m_io->Read(bytes, m_path);
  std::lock_guard<std::mutex> hold(m_lock);
  if (status != 0) {
    // kConfigMissing is not an errno value, so ENOENT supplies its text.
    m_lastError = "\"" + m_path + "\": " + (status == kConfigMissing ? ErrnoText(ENOENT) : ErrnoText(status));
    return status;
  }
  CPlistValue root;
  std::string why;
  if (!platform::ParsePlist(bytes, root, why)) {
    m_lastError = "\"" + m_path + "\" is not a property list: " + why;
    return -1;
  }
  if (!root.IsDict()) {
    m_lastError = "\"" + m_path + "\" does not hold a dictionary";
    return -1;
  }
  for (const auto& setting : kSettings) {
    if (setting.required && !root.Find(setting.key)) {
      m_lastError = "\"" + m_path + "\" lacks \"" + setting.key + "\"";
      return -1;
    }
  }
  // Replaced after every check has passed; a rejected file leaves the previous dictionary in
  // place.
  m_dictionary = std::move(root);
  return 0;
}

void CConfigData::GetConfigData() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const auto& setting : kSettings) {
    // The interface language follows the system at every start.
    if (std::strcmp(setting.key, kKeyUILang) == 0) continue;
    uint16_t value = 0;
    bool good = ParseCode(m_dictionary.Find(setting.key), value);
    // A number outside the list counts as bad: "999" for kKeyRecognLang parses, matches none of
    // the nine codes and reads as 100.
    if (good && setting.allowedCount) {
      good = false;
      for (size_t i = 0; i < setting.allowedCount; ++i) good = good || value == setting.allowed[i];
    }
    (this->*setting.field).store(good ? value : setting.fallback);
  }
  if (uiLang.load() > 9) uiLang.store(3);
  // 1600 itself is kept; 2000 becomes 1000 here and 800 for windowLeft.
  if (windowTop.load() > 1600) windowTop.store(1000);
  if (windowLeft.load() > 1600) windowLeft.store(800);

  const CPlistValue* web = m_dictionary.Find(kKeyTransWeb);
  // Cleared first so that a second call does not add the pages twice. An empty stored dictionary
  // gives an empty list; the default page appears when the key is absent or holds something else.
  m_webPages.clear();
  if (web && web->IsDict()) {
    for (const auto& [name, address] : web->Entries())
      if (address.Kind() == CPlistValue::EKind::string) m_webPages.emplace_back(name, address.Text());
  } else {
    m_webPages.emplace_back(kDefaultWebPageName, kDefaultWebPageAddress);
  }
}

void CConfigData::CreateDefaultTransWeb() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_webPages.clear();
  m_webPages.emplace_back(kDefaultWebPageName, kDefaultWebPageAddress);
}

void CConfigData::CreateDefaultConfigData() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Starts from an empty dictionary, so keys of the old file that are not in kSettings are dropped
  // at the next save. The values are the current ones, whatever the method's name suggests.
  m_dictionary = CPlistValue::Dict();
  for (const auto& setting : kSettings)
    m_dictionary.Set(setting.key, CPlistValue::String(std::to_string((this->*setting.field).load())));
  CPlistValue web = CPlistValue::Dict();
  for (const auto& [name, address] : m_webPages) web.Set(name, CPlistValue::String(address));
  m_dictionary.Set(kKeyTransWeb, std::move(web));
}

std::string CConfigData::CreateXMLData() {
  std::lock_guard<std::mutex> hold(m_lock);
  return platform::SerializePlist(m_dictionary);
}

// The lock is taken inside the two calls that build the data and again for m_lastError, but not
// during the disk write.
int CConfigData::WriteFileWithXML() {
  if (m_path.empty()) {
    std::fputs("lumenta: the settings are not written: neither XDG_CONFIG_HOME nor HOME is set\n", stderr);
    return ENOENT;
  }
  CreateDefaultConfigData();
  std::string error;
  const int status = m_io->Write(m_path, CreateXMLData(), error);
  if (status != 0) {
    std::fprintf(stderr, "lumenta: the settings are not saved: %s\n", error.c_str());
    std::lock_guard<std::mutex> hold(m_lock);
    m_lastError = error;
  }
  return status;
}

void CConfigData::GetSystemLanguageInfo() {
  uiLang.store(static_cast<uint16_t>(UILanguageFromEnvironment(m_options.getenv)));
  const std::string& translator = m_options.translatorPath;
  SFileInfo info;
  // Folders are excluded by hand because X_OK on a folder means it can be searched.
  const bool installed = !translator.empty() && FileEnvironment().Stat(translator, info) == 0 && !info.isFolder &&
                         FileEnvironment().Access(translator, X_OK) == 0;
  translatorInstalled.store(installed ? 1 : 0);
}

// Turns a menu position into an item number by the order for the current interface language, then
// into a stored code. Item 41 gives 130, for example.
uint16_t CConfigData::GetRecogLangID(int32_t menuIndex) const {
  // Keeps the subscript below within the nine items; -1 and 9 both give 110.
  if (menuIndex < 0 || menuIndex >= 9) return 110;
  switch (RecognitionMenuOrder(uiLang.load())[static_cast<size_t>(menuIndex)]) {
    case 37: return 101;
    case 39: return 100;
    case 40: return 120;
    case 41: return 130;
    case 43: return 140;
    case 44: return 150;
    case 45: return 160;
    case 46: return 170;
    default: return 110;
  }
}

// Empties the dictionary alone; the atomics and the web pages keep their values.
void CConfigData::Release() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_dictionary = CPlistValue::Dict();
}

// Returns a copy made under the lock, so the caller can walk it while another thread calls
// SetWebPages.
std::vector<std::pair<std::string, std::string>> CConfigData::GetWebPages() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_webPages;
}

// Changes memory only; the next WriteFileWithXML saves the pages.
void CConfigData::SetWebPages(std::vector<std::pair<std::string, std::string>> pages) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_webPages = std::move(pages);
}

std::string CConfigData::LastError() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_lastError;
}

}  // namespace Lumenta
