// Game 3's scene databases through game 2's reader.
#include "quelvara3_engine/dialog/db.h"

namespace quelvara3_engine::db {

std::expected<Scene, DbError> parse(std::span<const std::uint8_t> data)
{
    auto parsed = Scene::parse_len_as(data, true);
    if (!parsed)
        return std::unexpected(parsed.error());
    return std::move(parsed->first);
}

} // namespace quelvara3_engine::db
