#pragma once

// Synthesized keys into the application in front, and who that is. Tests
// use the recording double.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::keys {

struct SFrontWindow {
  uint64_t id = 0;        // 0: none known
  std::string wmClass;    // the class part of WM_CLASS
  int32_t pid = 0;        // _NET_WM_PID, 0 when not set
  std::string process;    // the name of that process
};

class IKeys {
public:
  virtual ~IKeys() = default;
  // Control+v: false with error when it could not be sent.
  virtual bool PasteChord(std::string& error) = 0;
  // The keypad's Enter.
  virtual bool KeypadEnter(std::string& error) = 0;
  virtual SFrontWindow FrontWindow() = 0;
};

// Keys through XTest into whatever window has the focus, and the front
// window from _NET_ACTIVE_WINDOW (else the input focus), on a connection
// of its own, to be used by one thread. Null with error when there is no
// display or it lacks XTest.
std::unique_ptr<IKeys> MakeXTestKeys(std::string& error);

// Keys of tests: records "ctrl+v" and "KP_Enter"; the front window is set.
class CRecordingKeys final : public IKeys {
public:
  bool PasteChord(std::string&) override { return Record("ctrl+v"); }
  bool KeypadEnter(std::string&) override { return Record("KP_Enter"); }
  SFrontWindow FrontWindow() override;
  void SetFrontWindow(SFrontWindow window);
  std::vector<std::string> Keys() const;

private:
  bool Record(const char* key);
  mutable std::mutex m_lock;
  std::vector<std::string> m_keys;
  SFrontWindow m_front;
};

}  // namespace platform::keys
