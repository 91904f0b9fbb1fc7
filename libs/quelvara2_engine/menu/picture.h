// The menu's full-screen pictures of "spr/menu/": a 640×480 TGA file read
// with one of the TGA readers, or the warning that tells why it is not one.
#pragma once

#include "quelvara2_data/files.h"
#include "quelvara2_data/tga.h"

#include "quelvara2_engine/engine/game_file.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace quelvara2_engine::menu {

// `Reader` is `tga::Tga` (RGB565) or `tga::Bgr24`; none, logged as
// "spr\menu\<name>: <reason>", when the file is missing, does not read or
// is not 640×480. The player is told of it too (once a file), with the true
// reason: the page it belongs to shows without its picture.
template<class Reader>
std::optional<Reader> menu_picture(quelvara2_data::Q2Files const& files, std::string_view name)
{
    using quelvara2_data::Folder;
    std::string reason = "not found";
    auto bytes = files.read(Folder::SprMenu, name);
    if (bytes) {
        auto picture = Reader::parse(*bytes);
        if (!picture) {
            reason = quelvara2_data::tga::message(picture.error());
            bool const cut = picture.error().kind == quelvara2_data::tga::TgaErrorKind::Truncated;
            engine::tell_unusable(files, Folder::SprMenu, name, bytes->size(), cut ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid,
                bytes->empty() ? std::string() : reason);
        } else if (picture->width != 640 || picture->height != 480) {
            reason = "size";
            engine::tell_unusable(files, Folder::SprMenu, name, bytes->size(), quelvara_base::Trouble::NotValid,
                fmt::format("{} x {} pixels where the page needs 640 x 480", picture->width, picture->height));
        } else {
            return std::move(*picture);
        }
    } else {
        engine::tell_unusable(files, Folder::SprMenu, name);
    }
    quelvara_base::log::warn("quelvara2_engine::menu", "spr\\menu\\{}: {}", name, reason);
    return std::nullopt;
}

} // namespace quelvara2_engine::menu
