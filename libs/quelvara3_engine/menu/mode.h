// What the game keeps for its menu mode beyond the menu pages: its saves
// and quick saves, and the credits roll.
#pragma once

#include "quelvara3_engine/menu/saves.h"

namespace quelvara3_engine::menu {

struct MenuMode {
    SaveState saves;
};

} // namespace quelvara3_engine::menu
