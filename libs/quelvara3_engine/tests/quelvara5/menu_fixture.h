// The menus' test world: menu files in memory (strings and fonts of the
// language "de", TGA backgrounds, square button banks), the Liberation
// faces of the fonts tests, save storages in memory, and a host that
// records what the menus' effects ask of the game.
#pragma once

#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/menu_host.h"
#include "quelvara3_engine/quelvara5/menus.h"

#include "quelvara_data/files.h"
#include "quelvara_data/system_fonts.h"
#include "quelvara_test_support/q3_spr_writer.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace q5menu {

namespace fs = std::filesystem;
namespace menu = quelvara3_engine::quelvara5_menu;
using quelvara3_engine::quelvara5_fonts::Fonts;
using Bytes = std::vector<std::uint8_t>;

inline fs::path const kLiberation = "/usr/share/fonts/truetype/liberation2";
inline bool have_fonts() { return fs::exists(kLiberation / "LiberationSans-Regular.ttf"); }

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A plain bank of `count` sprites, each a solid width × height rectangle of
// palette colour `colour` (0x00RRGGBB), hot spot at its top left.
inline Bytes solid_bank(std::uint16_t width, std::uint16_t height, std::uint32_t colour, std::size_t count = 1)
{
    namespace w = quelvara_test_support::q3spr;
    w::BankSpec spec;
    spec.flags = 120;
    spec.palette32[1] = colour;
    w::Sprite s;
    s.width = width;
    std::vector<w::Run> row;
    for (std::uint16_t x = 0; x < width; x += 8)
        row.push_back(w::colour(std::vector<std::uint32_t>(std::min<std::uint16_t>(8, std::uint16_t(width - x)), 1u)));
    s.rows.assign(height, row);
    spec.sprites.assign(count, s);
    return w::write_bank(spec);
}

// A true-colour TGA (type 2, 24 bits, top line first) whose pixel (x, y)
// is pixel(x, y) as 0x00RRGGBB.
template<class F>
Bytes tga(std::uint16_t width, std::uint16_t height, F pixel)
{
    Bytes out = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(width), std::uint8_t(width >> 8), std::uint8_t(height),
        std::uint8_t(height >> 8), 24, 0x20 };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t const c = pixel(x, y);
            out.push_back(std::uint8_t(c));
            out.push_back(std::uint8_t(c >> 8));
            out.push_back(std::uint8_t(c >> 16));
        }
    return out;
}

inline constexpr char kFontTxt[] = R"([Font]
NameID "QvlFont_Default"
Type "Arial"
Height 30
[EndFont]
[Font]
NameID "QvlFont_Credit"
Type "Arial"
Height 24
[EndFont]
[Font]
NameID "QvlFont_CreditTitle"
Type "Arial"
Height 32
[EndFont]
[Font]
NameID "QvlFont_ExamineDescription"
Type "Arial"
Height 20
[EndFont]
[Font]
NameID "QvlFont_DeathDescription"
Type "Arial"
Height 28
[EndFont]
)";

inline std::string strings_xml(std::vector<std::pair<std::string, std::string>> const& entries)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<STRING_RESOURCE_SET language=\"de\">\n";
    for (auto const& [id, text] : entries)
        out += fmt::format("  <STRING_RESOURCE id=\"{}\">{}</STRING_RESOURCE>\n", id, text);
    return out + "</STRING_RESOURCE_SET>\n";
}

// The strings of the tests' menus: every menu key, each text one word.
inline std::vector<std::pair<std::string, std::string>> menu_strings()
{
    return { { "new_game", "New" }, { "load_game", "Load" }, { "rescue_game", "Rescue" }, { "credits", "Credits" },
        { "quit_quelvara", "Quit" }, { "save_game", "Save" }, { "graphic_options", "Graphic" }, { "sound_options", "Sound" },
        { "control_options", "Control" }, { "quit_game", "Leave" }, { "back_to_game", "Resume" },
        { "confirm_quit_game", "Sure?" }, { "yes", "Yes" }, { "no", "No" }, { "save", "Slot" }, { "empty", "empty" },
        { "back", "Back" }, { "graphic_quality", "Quality" }, { "high", "high" }, { "low", "low" },
        { "screen_size", "Screen" }, { "master_volume", "Master" }, { "music_volume", "Music" },
        { "voice_volume", "Voice" }, { "fx_volume", "Effects" }, { "crosshair", "Crosshair" },
        { "invert_mouse", "Invert" }, { "subtitle", "Subtitles" }, { "_credits_start", "Title" },
        { "_credits_start_name", "One\nTwo" }, { "_credits_start_game_title", "Second" } };
}

struct MenuFiles {
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    MenuFiles& add(std::string const& path, Bytes bytes)
    {
        mem->insert(path, std::move(bytes));
        return *this;
    }
    // Strings and fonts of "de".
    MenuFiles& texts(std::vector<std::pair<std::string, std::string>> const& strings = menu_strings())
    {
        add("datas/texts/menu/de/string_resources.xml", bytes_of(strings_xml(strings)));
        return add("datas/fonts/de/font.txt", bytes_of(kFontTxt));
    }
    Fonts fonts() const
    {
        std::vector<fs::path> folders { kLiberation };
        return Fonts::load_with(*mem, "de",
            [folders](std::string_view name) { return quelvara_data::system_fonts::font_in(folders, name); });
    }
    menu::Menus menus() const { return menu::Menus(mem, "de"); }
};

// Saves in memory, with the modification times the test gives.
class MemSaves final : public quelvara5_script::saves::SaveFiles {
public:
    std::map<std::string, std::pair<Bytes, std::int64_t>, std::less<>> files;
    std::int64_t now = 1000;

    std::optional<Bytes> read(std::string_view name) override
    {
        auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional<Bytes>(it->second.first);
    }
    bool write(std::string_view name, std::span<const std::uint8_t> bytes) override
    {
        files[std::string(name)] = { Bytes(bytes.begin(), bytes.end()), now };
        return true;
    }
    void remove(std::string_view name) override
    {
        if (auto it = files.find(name); it != files.end())
            files.erase(it);
    }
    bool exists(std::string_view name) override { return files.find(name) != files.end(); }
    std::optional<std::int64_t> modified(std::string_view name) override
    {
        auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional<std::int64_t>(it->second.second);
    }
    bool copy(std::string_view from, std::string_view to) override
    {
        auto bytes = read(from);
        return bytes && write(to, *bytes);
    }
};

// Records the effects performed, writes and reads saves through the
// storage: a write stores "saved <name>" unless writes fail; a load
// succeeds when the file exists and begins with "saved".
class FakeHost final : public menu::MenuHost {
public:
    explicit FakeHost(quelvara5_script::saves::SharedSaveFiles saves)
        : m_saves(std::move(saves))
    {
    }
    std::vector<std::string> log;
    bool writes_fail = false;

    void new_game() override { log.push_back("new_game"); }
    bool load_save(std::string_view name) override
    {
        auto bytes = m_saves ? m_saves->read(name) : std::nullopt;
        bool const ok = bytes && std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()).starts_with("saved");
        log.push_back(fmt::format("load {} {}", name, ok ? "ok" : "failed"));
        return ok;
    }
    bool write_save(std::string_view name) override
    {
        bool const ok = !writes_fail && m_saves && m_saves->write(name, bytes_of(fmt::format("saved {}", name)));
        log.push_back(fmt::format("write {} {}", name, ok ? "ok" : "failed"));
        return ok;
    }
    void manager_state(std::uint32_t state) override { log.push_back(fmt::format("state {}", state)); }
    void end_game() override { log.push_back("end_game"); }
    void music_stop(std::uint32_t channel, float fade) override { log.push_back(fmt::format("stop {} {}", channel, fade)); }
    void music_play(std::uint32_t channel, std::string_view name) override { log.push_back(fmt::format("play {} {}", channel, name)); }
    void hold_sound(bool hold) override { log.push_back(fmt::format("hold {}", hold)); }
    void release_held_sounds() override { log.push_back("release"); }
    void menu_closed() override { log.push_back("menu_closed"); }

private:
    quelvara5_script::saves::SharedSaveFiles m_saves;
};

// The element of that name on the open page (a test fault when absent).
inline std::size_t index_of(menu::Menus const& menus, std::string_view name)
{
    auto const* m = menus.menu();
    EXPECT_NE(m, nullptr);
    if (!m)
        return 0;
    for (std::size_t i = 0; i < m->elements.size(); ++i)
        if (m->elements[i].name == name)
            return i;
    ADD_FAILURE() << "no element " << name;
    return 0;
}

inline std::string text_of(menu::Menus const& menus, std::string_view name)
{
    auto const* e = menus.menu() ? menus.menu()->find(name) : nullptr;
    auto const* t = e ? std::get_if<menu::TextElement>(&e->content) : nullptr;
    return t ? t->text : std::string("<no text>");
}

// Points at an element (inside its hit area by a pixel) and clicks it:
// one step to hover, then a click and one step to take it.
inline void click(menu::Menus& menus, Fonts const& fonts, menu::MenuOptions& options, std::string_view name)
{
    if (!menus.menu()) {
        ADD_FAILURE() << "no page to click " << name << " on";
        return;
    }
    std::size_t const i = index_of(menus, name);
    auto const [x, y] = menus.menu()->abs(i);
    menus.set_cursor(x + 1, y + 1);
    menus.step(fonts, options, 0.0);
    menus.add_clicks(1);
    menus.step(fonts, options, 0.0);
}

} // namespace q5menu
