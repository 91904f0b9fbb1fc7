// Which game a folder holds. Only the games whose file access is built are
// recognised; the others are never claimed, so their folders fall through
// to the game-1 test of the entry point.
#include "quelvara_app/setup.h"

namespace quelvara_app::setup {

std::optional<GameKind> kind_of(std::filesystem::path const&) { return std::nullopt; }
bool holds_quelvara4(std::filesystem::path const&) { return false; }
bool holds_tidefall_2004(std::filesystem::path const&) { return false; }
bool holds_quelvara3(std::filesystem::path const&) { return false; }
bool holds_quelvara2(std::filesystem::path const&) { return false; }

} // namespace quelvara_app::setup
