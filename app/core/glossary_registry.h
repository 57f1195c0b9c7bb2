#pragma once
// The installed-glossary registry: every glossary installed on the machine
// with its title, target language and header XML, kept under the key
// "Glossaries" of a property list in the shared folder, which every front
// end of the machine reads and changes.
//
// Each change reads, changes and writes the file under an exclusive lock of
// a lock file beside it, so that two front ends never lose each other's
// entries; the file is created when missing, replaced atomically and left
// readable and writable by the shared folder's group (0664). A file that
// cannot be parsed is logged and moved aside before a new one is written.

#include "platform/plist/plist.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvero {

// Keys of the registry and of its entries.
inline constexpr char kGlossariesKey[] = "Glossaries";
inline constexpr char kEntryLanguage[] = "language";
inline constexpr char kEntryName[] = "name";
inline constexpr char kEntryHeader[] = "header";
inline constexpr char kRegistryFileName[] = "org.talvero.Talvero.plist";
inline constexpr char kDidChangeInstalledGlossaries[] = "DidChangeInstalledGlossaries";

class CGlossaryRegistry {
public:
  using Observer = std::function<void(const platform::CPlistValue& registry)>;

  // The registry file in the shared folder.
  explicit CGlossaryRegistry(std::string folder);

  const std::string& Path() const { return m_path; }

  // The "Glossaries" dictionary, or nothing when the file or the key is
  // missing (or the file cannot be read, which is logged).
  std::optional<platform::CPlistValue> Read() const;
  // Stores the registry and announces the change to every observer.
  bool Write(const platform::CPlistValue& registry);
  // Reads, changes and writes under the lock: change gets the current
  // registry (an empty dictionary when there is none) and may alter it.
  // Observers hear of the result. False (logged) when it could not be
  // written.
  bool Update(const std::function<void(platform::CPlistValue& registry)>& change);

  // Announced after every write, as "DidChangeInstalledGlossaries" is.
  void Observe(Observer observer) { m_observers.push_back(std::move(observer)); }

private:
  std::string m_path;
  std::vector<Observer> m_observers;
};

}  // namespace talvero
