#pragma once
// talvero-headless: the front end without a window. install records
// glossaries as the application does; lookup looks a clicked word up the
// way the lookup window does and prints what the window would show.

#include <iosfwd>

namespace talvero {

int RunHeadless(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace talvero
