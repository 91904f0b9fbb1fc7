// The menu's full-screen pictures of "spr/menu/": a 640×480 TGA file read
// with one of the TGA readers, or the warning that tells why it is not one.
#pragma once

#include "quelvara2_data/files.h"
#include "quelvara2_data/tga.h"

#include "quelvara2_engine/engine/game_file.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara2_engine::menu {

// `Reader` is `tga::Tga` (RGB565) or `tga::Bgr24`. When the file is
// missing, does not read or is not 640×480, it is logged as
// "spr\menu\<name>: <reason>" and told to the player (once a file) with
// the true reason, and the error is the line the page shows in its place:
// "spr\menu\<name>: <trouble>".
template<class Reader>
std::expected<Reader, std::string> menu_picture(quelvara2_data::Q2Files const& files, std::string_view name)
{
    using quelvara2_data::Folder;
    using quelvara_base::Trouble;
    std::string reason = "not found";
    std::string detail;
    std::optional<std::size_t> read_size;
    Trouble trouble = Trouble::NotValid;
    if (auto bytes = files.read(Folder::SprMenu, name)) {
        auto picture = Reader::parse(*bytes);
        if (picture && picture->width == 640 && picture->height == 480)
            return std::move(*picture);
        read_size = bytes->size();
        if (!picture) {
            reason = quelvara2_data::tga::message(picture.error());
            if (picture.error().kind == quelvara2_data::tga::TgaErrorKind::Truncated)
                trouble = Trouble::Cut;
            if (!bytes->empty())
                detail = reason;
        } else {
            reason = "size";
            detail = fmt::format("{} x {} pixels where the page needs 640 x 480", picture->width, picture->height);
        }
    }
    quelvara_base::log::warn("quelvara2_engine::menu", "spr\\menu\\{}: {}", name, reason);
    auto const file = engine::shown_path(Folder::SprMenu, name);
    auto const told = engine::trouble_of_file(files, Folder::SprMenu, name, read_size, trouble);
    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(file, told, std::move(detail)));
    return std::unexpected(fmt::format("{}: {}", file, quelvara_base::message(told)));
}

} // namespace quelvara2_engine::menu
