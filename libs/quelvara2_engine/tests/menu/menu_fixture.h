// A made-up "spr/menu/" and "loc/" in memory for the menu tests, and a fake
// host that answers the menu's 22 operations and records what it was asked.
#pragma once

#include "quelvara2_engine/menu/menu.h"

#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace q2menu_test {

using namespace quelvara2_engine::menu;
namespace fx = quelvara_test_support::q2;

// Palette entry j of every bank: an RGB555 colour of its own.
inline std::array<std::uint16_t, 256> palette()
{
    std::array<std::uint16_t, 256> p {};
    for (std::size_t j = 0; j < p.size(); ++j)
        p[j] = static_cast<std::uint16_t>((j * 97 + 1) & 0x7FFF);
    return p;
}

// The RGB565 pixel a palette index draws.
inline std::uint16_t ink(std::uint8_t index) { return quelvara2_data::spr::rgb555_to_565(palette()[index]); }

// Every bank of the menu's pages, in this order; bank i draws sprite k in
// palette colour 2 + 3i + k (k < 3), 40×40 pixels centred on its hot spot.
inline std::vector<std::string> const& bank_names()
{
    static std::vector<std::string> const names = { "a_load.spr", "a_save.spr", "c_opt.spr", "c_son.spr", "c_load.spr",
        "a_exit.spr", "a_toolbx.spr", "a_baffle.spr", "a_disc.spr", "c_yn.spr", "b_oui.spr", "b_non.spr", "c_player.spr",
        "b_gala.spr", "b_lune.spr", "b_sol.spr", "b_star.spr", "b_ter.spr", "b_back.spr", "s_sub.spr", "s_cross.spr",
        "s_xyinv.spr", "b_rezo.spr", "m_son.spr", "g_son.spr", "a_harpe.spr", "a_hp.spr", "a_cloche.spr", "save.spr",
        "g_load.spr", "m_load.spr", "b_erase.spr", "b_cd1.spr", "b_cd2.spr", "b_cd3.spr", "a_wait.spr", "b_dfull.spr",
        "b_derr.spr", "curseur.spr" };
    return names;
}

inline std::uint8_t colour_of(std::string_view bank, std::uint32_t sprite)
{
    for (std::size_t i = 0; i < bank_names().size(); ++i)
        if (bank_names()[i] == bank)
            return static_cast<std::uint8_t>(2 + 3 * i + std::min<std::uint32_t>(sprite, 2));
    return 0;
}

inline fx::Bytes bank_bytes(std::string_view name, std::uint16_t side = 40)
{
    std::vector<fx::BankSprite> sprites;
    for (std::uint32_t k = 0; k < 20; ++k)
        sprites.push_back({ side, side, colour_of(name, k), static_cast<std::int16_t>(side / 2), static_cast<std::int16_t>(side / 2) });
    return fx::spr_bank_bytes(sprites, palette());
}

// A run-length TGA (type 10, 24 bits, top row first) of one colour.
inline fx::Bytes tga_bytes(std::uint16_t width, std::uint16_t height, std::array<std::uint8_t, 3> bgr)
{
    fx::Bytes out = { 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    out.push_back(static_cast<std::uint8_t>(width)), out.push_back(static_cast<std::uint8_t>(width >> 8));
    out.push_back(static_cast<std::uint8_t>(height)), out.push_back(static_cast<std::uint8_t>(height >> 8));
    out.push_back(24), out.push_back(0x20);
    for (std::size_t left = std::size_t(width) * height; left > 0;) {
        std::size_t const n = std::min<std::size_t>(left, 128);
        out.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
        out.insert(out.end(), bgr.begin(), bgr.end());
        left -= n;
    }
    return out;
}

inline std::vector<std::uint8_t> text_bytes(std::string_view s) { return { s.begin(), s.end() }; }

// "Menu.txt": line n of a section reads "<Section> n".
inline fx::Bytes menu_txt()
{
    std::string out;
    for (auto const& section : quelvara2_data::menu_txt::kSections) {
        out += fmt::format("[{}]\r\n", section.name);
        for (std::size_t n = 0; n < 12; ++n)
            out += fmt::format("{} {}\r\n", section.name, n);
    }
    return text_bytes(out);
}

// The files of a complete menu; tests take some out or change them.
inline std::map<std::string, fx::Bytes> menu_files()
{
    std::map<std::string, fx::Bytes> files;
    for (auto const& name : bank_names())
        files["spr/menu/" + name] = bank_bytes(name);
    int k = 0;
    for (auto name : { "f_player.tga", "f_main.tga", "f_option.tga", "f_son.tga", "f_load.tga" }) {
        files[std::string("spr/menu/") + name] = tga_bytes(640, 480, { static_cast<std::uint8_t>(40 * k), 0x80, 0x10 });
        ++k;
    }
    for (int n = 1; n <= 16; ++n)
        files[fmt::format("spr/menu/f_cred{:02}.tga", n)] = tga_bytes(640, 480, { static_cast<std::uint8_t>(8 * n), 0, 0 });
    files["loc/Menu.txt"] = menu_txt();
    files["loc/Credits.txt"] = text_bytes("[BeginPage]\r\nMade up\r\n[EndPage]\r\n");
    return files;
}

inline quelvara2_data::Q2Files q2files(std::map<std::string, fx::Bytes> const& files)
{
    auto source = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& [k, v] : files)
        source->insert(k, v);
    return quelvara2_data::Q2Files(source, {});
}

inline SaveHeader header(std::uint16_t year, std::uint16_t month = 1, std::uint16_t day = 1, std::uint16_t hour = 0,
    std::uint16_t minute = 0, std::uint16_t second = 0, std::int32_t vignette = 0)
{
    SaveHeader h;
    h.time = { year, month, 0, day, hour, minute, second, 0 };
    h.vignette = vignette;
    return h;
}

// The fake host: answers from its fields and records each call but the
// reading ones (files, fpu, ticks, clock, settings, player, saves).
class FakeHost final : public MenuHost {
public:
    explicit FakeHost(std::map<std::string, fx::Bytes> const& files = menu_files())
        : m_files(q2files(files))
    {
    }
    explicit FakeHost(Q2Files files)
        : m_files(std::move(files))
    {
    }

    Q2Files const& files() const override { return m_files; }
    std::uint8_t fpu() const override { return mode; }
    std::uint32_t ticks() const override { return tick_count; }
    double clock() const override { return seconds; }
    bool enter_menu_loop() override
    {
        calls.push_back("enter_menu_loop");
        in_menu = true;
        return std::exchange(pending_click, false);
    }
    void leave_menu_loop(bool click) override
    {
        calls.push_back(fmt::format("leave_menu_loop({})", click));
        in_menu = false;
        pending_click = click;
    }
    std::vector<std::uint16_t> game_screen() override { return screen; }
    MenuSettings settings() const override { return options; }
    void set_settings(MenuSettings const& s) override
    {
        calls.push_back("set_settings");
        options = s;
    }
    void set_music_volume(std::uint32_t level) override
    {
        calls.push_back(fmt::format("set_music_volume({})", level));
        if (level < 128)
            options.music = static_cast<std::int32_t>(level);
    }
    void set_player(std::uint8_t p) override
    {
        calls.push_back(fmt::format("set_player({})", p));
        player_number = p;
    }
    std::uint8_t player() const override { return player_number; }
    SaveListing saves() const override { return listing; }
    SaveOutcome save(std::uint8_t slot) override
    {
        calls.push_back(fmt::format("save({})", slot));
        if (save_writes)
            return SaveOutcome::Written;
        return failure_told ? SaveOutcome::Told : SaveOutcome::NotWritten;
    }
    void load(std::uint8_t slot) override { calls.push_back(fmt::format("load({})", slot)); }
    void delete_save(std::uint8_t slot) override { calls.push_back(fmt::format("delete({})", slot)); }
    void new_game() override { calls.push_back("new_game"); }
    void quit() override { calls.push_back("quit"); }
    bool disc_present(std::uint8_t disc) override
    {
        calls.push_back(fmt::format("disc_present({}) at {}", disc, tick_count));
        return disc_there;
    }
    void disc_inserted() override { calls.push_back("disc_inserted"); }
    void menu_cursor() override { calls.push_back("menu_cursor"); }
    bool resume_section() override
    {
        calls.push_back("resume_section");
        return section_waiting;
    }

    // The listing of these slots, all of 2000-01-01.
    void saves_in(std::vector<std::uint8_t> const& slots)
    {
        listing.clear();
        for (auto s : slots)
            listing.emplace_back(s, header(2000));
    }

    std::uint8_t mode = 0;
    std::uint32_t tick_count = 0;
    double seconds = 0.0;
    bool pending_click = false;
    bool in_menu = false;
    std::vector<std::uint16_t> screen = std::vector<std::uint16_t>(kPixels, 0);
    MenuSettings options;
    std::uint8_t player_number = 0;
    SaveListing listing;
    bool save_writes = true;
    // A save not written was told by the run's notice of its file.
    bool failure_told = false;
    bool disc_there = false;
    bool section_waiting = false;
    std::vector<std::string> calls;

private:
    Q2Files m_files;
};

// A menu over the host's files showing a page, as the engine opens one.
inline std::unique_ptr<Menu> open(FakeHost& host, PageKind kind, std::uint8_t disc = 0)
{
    auto menu = Menu::create(host.files());
    host.enter_menu_loop();
    menu->build(host, kind, disc);
    host.calls.clear();
    return menu;
}

// A click at (x, y) taken by the next frame.
inline void click_at(Menu& menu, std::int32_t x, std::int32_t y)
{
    menu.input().x = x;
    menu.input().y = y;
    menu.input().click = true;
}

inline Widget const& find(Menu& menu, std::string_view name)
{
    auto* w = menu.page_mut() ? menu.page_mut()->find(name) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    static Widget const none;
    return w ? *w : none;
}

} // namespace q2menu_test
