// The menu's full-screen pictures of "spr/menu/": a 640×480 TGA file read
// with one of the TGA readers, or the warning that tells why it is not one.
#pragma once

#include "quelvara2_data/files.h"
#include "quelvara2_data/tga.h"

#include "quelvara_base/log.h"

#include <optional>
#include <string>
#include <string_view>

namespace quelvara2_engine::menu {

// `Reader` is `tga::Tga` (RGB565) or `tga::Bgr24`; none, logged as
// "spr\menu\<name>: <reason>", when the file is missing, does not read or
// is not 640×480.
template<class Reader>
std::optional<Reader> menu_picture(quelvara2_data::Q2Files const& files, std::string_view name)
{
    std::string reason = "not found";
    if (auto bytes = files.read(quelvara2_data::Folder::SprMenu, name)) {
        auto picture = Reader::parse(*bytes);
        if (!picture)
            reason = quelvara2_data::tga::message(picture.error());
        else if (picture->width != 640 || picture->height != 480)
            reason = "size";
        else
            return std::move(*picture);
    }
    quelvara_base::log::warn("quelvara2_engine::menu", "spr\\menu\\{}: {}", name, reason);
    return std::nullopt;
}

} // namespace quelvara2_engine::menu
