// Game 3's scene databases (the talking heads' "mesh/<mesh>s<stand>.db" and
// the unicorn board's scene): game 2's scene reader with game 3's lights.
#pragma once

#include "quelvara2_data/db.h"

#include <expected>
#include <span>

namespace quelvara3_engine::db {

using quelvara2_data::db::DbError;
using quelvara2_data::db::Scene;

// The whole file read as one scene; bytes after its last list are ignored.
std::expected<Scene, DbError> parse(std::span<const std::uint8_t> data);

} // namespace quelvara3_engine::db
