#pragma once

// The icons of the tool window's buttons, by number: PNG files of the
// resources folder, registered (found and decoded) once and then handed out.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lumenta {

// A decoded icon: rows top first, four bytes (RGBA) a pixel.
struct SIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};
using IconRef = const SIcon*;

class LMIcon {
public:
  explicit LMIcon(std::string resourcesFolder);
  // Registers every icon of the table not yet registered (36, 51, 53, 52,
  // 54, 58, 59, 56, 57); an icon whose file is missing or damaged stays
  // unregistered, with a message on standard error. True.
  bool RegisterAllIcons();
  // The decoded file, or null (with a message) when the name is empty or
  // the file cannot be read or decoded.
  std::unique_ptr<SIcon> RegisterNewIcon(const std::string& fileName) const;
  // For an id of the table: its icon once registered, else null. For any
  // other id the output is left as it is.
  void GetIconRefByID(int32_t id, IconRef& icon) const;
  // The file name of an id of the table, or empty.
  static std::string FileOf(int32_t id);

private:
  std::string m_folder;
  std::map<int32_t, std::unique_ptr<SIcon>> m_registered;
};

}  // namespace Lumenta
