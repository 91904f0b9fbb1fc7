// The messages of executable identification.
#include "quelvara_formats/build_id.h"

#include <fmt/format.h>

namespace quelvara_formats::build_id {

std::string message(ExeError const& error, std::string_view game)
{
    switch (error.kind) {
    case BuildError::NotPe:
        return "the game's executable is not a Windows executable";
    case BuildError::UnlistedBuild:
        return fmt::format("the game's executable is not a known build of {} ({} bytes, PE timestamp 0x{:08x}, MD5 {})", game, error.size,
            error.timestamp, error.md5);
    }
    return "unknown executable error";
}

} // namespace quelvara_formats::build_id
