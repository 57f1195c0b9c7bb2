#pragma once
// User defaults: the user's settings as one property-list dictionary.
// Changes are held and coalesced; Synchronize writes them at once (the file
// replaced atomically, 0600). An unparsable file is logged, moved aside and
// the defaults start empty.

#include "platform/plist/plist.h"

#include <functional>
#include <string>

namespace platform {

class IDefaults {
public:
  virtual ~IDefaults() = default;
  // The value of key, or null.
  virtual const CPlistValue* Get(const std::string& key) const = 0;
  virtual void Set(const std::string& key, CPlistValue value) = 0;
  virtual void Remove(const std::string& key) = 0;
  // Writes the changes not yet written; false when they could not be.
  virtual bool Synchronize() = 0;

  // Conveniences over Get.
  bool GetBool(const std::string& key, bool fallback = false) const;
  int64_t GetInteger(const std::string& key, int64_t fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
};

// The user's own file: $XDG_CONFIG_HOME/talvero/org.talvero.Talvero.plist.
std::string DefaultsFilePath();

class CFileDefaults : public IDefaults {
public:
  // Reads the file now; log gets one line for a file that could not be
  // read or parsed.
  CFileDefaults(std::string path, std::function<void(const std::string&)> log);
  // Writes what is left unwritten.
  ~CFileDefaults() override;
  const CPlistValue* Get(const std::string& key) const override;
  void Set(const std::string& key, CPlistValue value) override;
  void Remove(const std::string& key) override;
  bool Synchronize() override;

private:
  std::string m_path;
  std::function<void(const std::string&)> m_log;
  CPlistValue m_root = CPlistValue::Dict();
  bool m_dirty = false;
};

// Defaults in memory, for tests.
class CMemoryDefaults : public IDefaults {
public:
  const CPlistValue* Get(const std::string& key) const override { return m_root.Find(key); }
  void Set(const std::string& key, CPlistValue value) override { m_root.Set(key, std::move(value)); }
  void Remove(const std::string& key) override { m_root.Remove(key); }
  bool Synchronize() override { return true; }

private:
  CPlistValue m_root = CPlistValue::Dict();
};

}  // namespace platform
