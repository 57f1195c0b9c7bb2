/*
 * Decodes a picture file of the resources folder through LMIcon and hands it on as a shared,
 * read-only UI image, with null passed through when decoding gives nothing.
 */
#include "scanner/windows/window_pictures.h"

#include "scanner/core/lm_icon.h"

namespace Lumenta {

std::shared_ptr<const platform::ui::SImage> LoadPicture(const std::string& resourcesFolder, const std::string& file) {
  std::unique_ptr<SIcon> decoded = LMIcon(resourcesFolder).RegisterNewIcon(file);
  if (!decoded) return nullptr;
  auto image = std::make_shared<platform::ui::SImage>();
  image->width = static_cast<int32_t>(decoded->width);
  image->height = static_cast<int32_t>(decoded->height);
  image->rgba = std::move(decoded->rgba);
  return image;
}

}  // namespace Lumenta
