// Fuzz target: game 5's menu pages over hostile files. The input's chunks
// (cut at the separator) are the menu strings, a background TGA of one page
// (the input's length picks which: decoding it for every page costs much
// and reaches nothing more), a sprite bank that every button, the cursor
// and the examined object use, and the examined item's name; every page is
// built, stepped with clicks at positions taken from the last bytes, and
// drawn. The fonts
// (LLVMFuzzerInitialize) and the picture are made once per process; the
// picture is not cleared between inputs (a page's background, when it
// decodes, covers it whole, and no pixel steers the menus).
#include "fuzz_input.h"

#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/menu_host.h"
#include "quelvara3_engine/quelvara5/menus.h"

#include "quelvara_data/files.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace menu = quelvara3_engine::quelvara5_menu;
using quelvara3_engine::quelvara5_fonts::Fonts;

// Every bank and background a page asks for, all with the same bytes.
constexpr char const* kPages[] = { "enter", "credits", "main", "load", "save", "option_graphic", "option_sound",
    "option_control", "death", "examine" };
constexpr char const* kBanks[] = { "datas/sprites2d/menu/cursor.spr", "datas/sprites2d/menu/credits/button_click.spr",
    "datas/sprites2d/menu/credits/button_focus.spr", "datas/sprites2d/menu/death/button_click.spr",
    "datas/sprites2d/menu/death/button_focus.spr", "datas/sprites2d/menu/examine/up_button.spr",
    "datas/sprites2d/menu/examine/up_button_over.spr", "datas/sprites2d/menu/examine/down_button.spr",
    "datas/sprites2d/menu/examine/down_button_over.spr", "datas/sprites2d/objects_detailed/proxy.spr" };

// The fonts, made once per process.
std::optional<Fonts> g_fonts;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quelvara_fuzz::quiet_logs();
    g_fonts.emplace(Fonts::load_with(quelvara_data::MemFiles(), "xx", [](std::string_view) {
        return std::optional<std::vector<std::uint8_t>>();
    }));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto chunks = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    chunks.resize(4);
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("datas/texts/menu/xx/string_resources.xml", chunks[0]);
    files->insert(std::string("datas/sprites2d/menu/") + kPages[size % std::size(kPages)] + "/background.tga", chunks[1]);
    for (auto bank : kBanks)
        files->insert(bank, chunks[2]);
    Fonts const& fonts = *g_fonts;
    // What an earlier input drew stays: the pictures' pixels decide nothing.
    static std::vector<std::uint32_t> frame(menu::kPixels, 0);

    menu::Menus menus(files, "xx");
    menus.set_examine_item(std::string(chunks[3].begin(), chunks[3].end()));
    menus.set_death_text(std::string(chunks[0].begin(), chunks[0].end()));
    menu::MenuOptions options;
    auto at = [&](std::size_t k) -> std::int32_t { return k < size ? std::int32_t(data[size - 1 - k]) * 5 - 100 : 0; };
    for (std::uint32_t page = 0; page <= 12; ++page) {
        menus.request(page);
        for (std::size_t k = 0; k < 6; ++k) {
            menus.set_cursor(at(2 * k), at(2 * k + 1));
            menus.add_clicks(k % 2);
            if (k == 3)
                menus.set_wheel();
            menus.step(fonts, options, 0.1 * double(k));
            menus.take_effects();
        }
        menus.render(frame, fonts);
        (void)menus.picture();
        if (menus.menu())
            menus.menu()->closing = true;
        for (int k = 0; k < 4 && (menus.menu() || !menus.requests().empty()); ++k)
            menus.step(fonts, options, 0.0);
        if (options.master_vol < 0.0f || options.master_vol > 1.0f)
            std::abort();
    }
    return 0;
}
