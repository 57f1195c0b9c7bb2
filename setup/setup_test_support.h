#pragma once

// Ini files and data folders for the launcher's tests, made in a fresh
// temporary folder that goes at the end of the test.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace LumentaSetup::testing_support {

class CDataFolder {
public:
  CDataFolder() {
    static int made = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::temp_directory_path() /
             ("setup_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()) + "_" +
              std::to_string(++made));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~CDataFolder() { std::filesystem::remove_all(m_path); }
  std::string Path() const { return m_path.string(); }
  std::string Ini() const { return (m_path / "setup.ini").string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const auto file = m_path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

private:
  std::filesystem::path m_path;
};

// Pixels of two PNG files of one size that differ by more than 24 in a
// colour channel; -1 when either cannot be read or their sizes differ.
// Text is antialiased by cairo and FreeType, whose builds may differ by a
// few levels at glyph edges.
inline int DifferentPixels(const std::string& a, const std::string& b) {
  cairo_surface_t* one = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* two = cairo_image_surface_create_from_png(b.c_str());
  int differ = -1;
  if (cairo_surface_status(one) == CAIRO_STATUS_SUCCESS && cairo_surface_status(two) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(one) == cairo_image_surface_get_width(two) &&
      cairo_image_surface_get_height(one) == cairo_image_surface_get_height(two)) {
    differ = 0;
    const unsigned char* p = cairo_image_surface_get_data(one);
    const unsigned char* q = cairo_image_surface_get_data(two);
    const int sp = cairo_image_surface_get_stride(one);
    const int sq = cairo_image_surface_get_stride(two);
    for (int y = 0; y < cairo_image_surface_get_height(one); ++y) {
      for (int x = 0; x < cairo_image_surface_get_width(one); ++x) {
        for (int k = 0; k < 3; ++k) {
          if (std::abs(p[y * sp + 4 * x + k] - q[y * sq + 4 * x + k]) > 24) {
            ++differ;
            break;
          }
        }
      }
    }
  }
  cairo_surface_destroy(one);
  cairo_surface_destroy(two);
  return differ;
}
// At most 0.25 % of the pixels may differ (a caption in another colour
// changes about 0.9 % of the fixture's window).
inline int AllowedDifferentPixels(int width, int height) { return width * height / 400; }

}  // namespace LumentaSetup::testing_support
