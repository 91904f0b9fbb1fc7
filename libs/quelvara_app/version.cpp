// The program's version line.
#include "quelvara_app/version.h"

#include <fmt/format.h>

namespace quelvara_app {

std::string version_string() { return fmt::format("Quelvara Brisel 1.0.2 ({})", "5aab3f1"); }

} // namespace quelvara_app
