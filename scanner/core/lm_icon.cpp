/*
 * Decodes the PNG icons of a fixed id-to-file table into RGBA pixels and lends them out by id.
 * RegisterAllIcons walks the table, passes each file name to RegisterNewIcon and keeps what it
 * returns in m_registered, which GetIconRefByID then searches. The map owns the pixels, so a
 * reference handed out holds only as long as the LMIcon object.
 */
#include "scanner/core/lm_icon.h"

#include <png.h>

#include <cstdio>

namespace Lumenta {
namespace {

struct SIconFile {
  int32_t id;
  const char* file;
};

// In the order of registration.
constexpr SIconFile kIcons[] = {
    {36, "ProgramIcon.png"},  {51, "LUAbout.png"},   {53, "LUScanToPict.png"},
    {52, "LUScanToText.png"}, {54, "LUSetting.png"}, {58, "LUTransWeb.png"},
    {59, "LUTransWebClose.png"}, {56, "LUOrg_image.png"}, {57, "LUOrg_image_Close.png"},
};

// Icons are small; anything larger is not one of ours.
constexpr uint32_t kMaxIconSide = 1024;

}  // namespace

LMIcon::LMIcon(std::string resourcesFolder) : m_folder(std::move(resourcesFolder)) {}

std::string LMIcon::FileOf(int32_t id) {
  for (const auto& icon : kIcons)
    if (icon.id == id) return icon.file;
  return {};
}

std::unique_ptr<SIcon> LMIcon::RegisterNewIcon(const std::string& fileName) const {
  if (fileName.empty()) return nullptr;
  const std::string path = m_folder + "/" + fileName;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::fprintf(stderr, "Cannot read the icon \"%s\": %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return nullptr;
  }
  // The size is checked before the buffer is made, which bounds one icon to 1024 x 1024 x 4 bytes,
  // or 4 MiB.
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
    std::fprintf(stderr, "Cannot read the icon \"%s\": %ux%u pixels is not an icon's size\n", path.c_str(),
                 image.width, image.height);
    png_image_free(&image);
    return nullptr;
  }
  // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it: 32 x 32
  // pixels of RGBA take 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  auto icon = std::make_unique<SIcon>();
  icon->width = image.width;
  icon->height = image.height;
  icon->rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon->rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "Cannot read the icon \"%s\": %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return nullptr;
  }
  return icon;
}

bool LMIcon::RegisterAllIcons() {
  for (const auto& entry : kIcons) {
    // An icon already held is not replaced, so references to it stay good; one that failed before
    // is tried again.
    if (m_registered.count(entry.id)) continue;
    if (auto icon = RegisterNewIcon(entry.file)) m_registered[entry.id] = std::move(icon);
  }
  return true;
}

void LMIcon::GetIconRefByID(int32_t id, IconRef& icon) const {
  if (FileOf(id).empty()) return;
  const auto it = m_registered.find(id);
  icon = it == m_registered.end() ? nullptr : it->second.get();
}

}  // namespace Lumenta
