/*
 * Keeps settings in memory as a property list dictionary, loaded once from a file and written back
 * by Synchronize. The typed getters all go through Get and return the caller's fallback when the
 * key is missing or its value is of an unsuitable kind. Set and Remove only mark the dictionary
 * dirty; the destructor synchronizes what is left.
 */
#include "platform/defaults/defaults.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "platform/paths/paths.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

bool IDefaults::GetBool(const std::string& key, bool fallback) const {
  const CPlistValue* value = Get(key);
  if (value == nullptr) return fallback;
  // Booleans and integers stand in for each other: an integer 2 reads as true, and GetInteger
  // accepts a boolean.
  if (value->Kind() == CPlistValue::EKind::boolean || value->Kind() == CPlistValue::EKind::integer) {
    return value->IntegerValue() != 0;
  }
  return fallback;
}

int64_t IDefaults::GetInteger(const std::string& key, int64_t fallback) const {
  const CPlistValue* value = Get(key);
  if (value == nullptr) return fallback;
  if (value->Kind() == CPlistValue::EKind::integer || value->Kind() == CPlistValue::EKind::boolean) {
    return value->IntegerValue();
  }
  // The fraction is cut off towards zero, so 2.9 gives 2 and -2.9 gives -2.
  if (value->Kind() == CPlistValue::EKind::real) return static_cast<int64_t>(value->RealValue());
  return fallback;
}

std::string IDefaults::GetString(const std::string& key, const std::string& fallback) const {
  const CPlistValue* value = Get(key);
  return value != nullptr && value->Kind() == CPlistValue::EKind::string ? value->Text() : fallback;
}

std::string DefaultsFilePath() {
  return ConfigFolder() + "/org.talvero.Talvero.plist";
}

CFileDefaults::CFileDefaults(std::string path, std::function<void(const std::string&)> log)
    : m_path(std::move(path)), m_log(std::move(log)) {
  SFileInfo info;
  if (FileEnvironment().Stat(m_path, info) != 0) return;  // no settings yet
  std::string error;
  CPlistValue root;
  if (ReadPlistFile(m_path, root, error) && root.IsDict()) {
    m_root = std::move(root);
    return;
  }
  // Kept for the user to look at; the settings start afresh.
  const std::string aside = m_path + ".damaged";
  if (error.empty()) error = "\"" + m_path + "\" is not a dictionary";
  // Moved away because the next Synchronize would otherwise replace the damaged file.
  const bool moved = FileEnvironment().Rename(m_path, aside) == 0;
  if (m_log) m_log(error + (moved ? "; moved to \"" + aside + "\"" : "; could not be moved aside"));
}

CFileDefaults::~CFileDefaults() {
  Synchronize();
}

const CPlistValue* CFileDefaults::Get(const std::string& key) const {
  return m_root.Find(key);
}

void CFileDefaults::Set(const std::string& key, CPlistValue value) {
  m_root.Set(key, std::move(value));
  m_dirty = true;
}

void CFileDefaults::Remove(const std::string& key) {
  // Remove stands first so that it runs even when m_dirty is already set; the other way round, the
  // short circuit would skip it.
  m_dirty = m_root.Remove(key) || m_dirty;
}

bool CFileDefaults::Synchronize() {
  if (!m_dirty) return true;
  std::string error;
  const std::string folder = FolderOfPath(m_path);
  if (!MakeFolders(folder, 0700, error)) {
    if (m_log) m_log(error);
    return false;
  }
  const std::string text = SerializePlist(m_root);
  if (!ReplaceFileAtomically(m_path, text.data(), text.size(), &error, 0600)) {
    if (m_log) m_log(error);
    return false;
  }
  // A file made by an older version may be more open than settings should be.
  FileEnvironment().SetMode(m_path, 0600);
  // Cleared only after the file was replaced, so a failed write is tried again by the next call.
  m_dirty = false;
  return true;
}

}  // namespace platform
