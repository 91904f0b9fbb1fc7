// The program's version line.
#pragma once

#include <string>

namespace quelvara_app {

// "Quelvara Brisel 1.0.2 (<commit>)".
std::string version_string();

} // namespace quelvara_app
