#pragma once

// Pictures of the bundle's resources (PNG files) for the windows' image
// views.

#include "platform/ui/ui.h"

#include <memory>
#include <string>

namespace Lumenta {

// The decoded file of the resources folder, or null (with a message on
// standard error naming the file).
std::shared_ptr<const platform::ui::SImage> LoadPicture(const std::string& resourcesFolder, const std::string& file);

}  // namespace Lumenta
