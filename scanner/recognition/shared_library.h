#pragma once

// A recognition library opened from the program's folder with immediate
// binding and kept to itself (RTLD_NOW | RTLD_LOCAL), and its entry points
// bound by name. What is missing stays null and is said once through the
// log, so callers test a pointer, never call a null one.

#include <functional>
#include <string>

namespace Lumenta {

using LogFunction = std::function<void(const std::string&)>;

class CSharedLibrary {
public:
  CSharedLibrary() = default;
  ~CSharedLibrary();
  CSharedLibrary(const CSharedLibrary&) = delete;
  CSharedLibrary& operator=(const CSharedLibrary&) = delete;

  // Opens folder/name; false, with one log line naming the file and the
  // loader's reason, when it cannot be opened. A library kept loaded stays
  // in the process after this object goes: one whose threads or posted
  // work may outlive it (the pen framework's tasks on the main loop).
  enum class EUnload { onClose, never };
  bool Open(const std::string& folder, const std::string& name, const LogFunction& log,
            EUnload unload = EUnload::onClose);
  // The entry point, or null with one log line when the library lacks it.
  void* Bind(const char* symbol, const LogFunction& log);
  bool IsOpen() const { return m_handle != nullptr; }
  const std::string& Path() const { return m_path; }

private:
  void* m_handle = nullptr;
  std::string m_path;
};

}  // namespace Lumenta
