// Fuzz target: game 2's in-game menu over one hostile file of its own: the
// first byte picks which file the rest is (a widget's sprite bank, a page
// background, "Menu.txt", "Credits.txt", a credits picture, the save
// pictures, a disc button, the cursor) and the run state the pages start
// in; every page is built (the credits over their own files only), driven
// with clicks and drawn.
#include "fuzz_input.h"

#include "quelvara2_engine/menu/menu.h"

#include "quelvara_data/files.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

using namespace quelvara2_engine::menu;

class FuzzHost final : public MenuHost {
public:
    explicit FuzzHost(Q2Files files, std::uint8_t control)
        : m_files(std::move(files))
        , m_control(control)
    {
    }
    Q2Files const& files() const override { return m_files; }
    std::uint8_t fpu() const override { return m_control % 3; }
    std::uint32_t ticks() const override { return ticks_now; }
    double clock() const override { return ticks_now * 0.5; }
    bool enter_menu_loop() override { return false; }
    void leave_menu_loop(bool) override { }
    std::vector<std::uint16_t> game_screen() override { return std::vector<std::uint16_t>(m_control, 0xFFFF); }
    MenuSettings settings() const override { return m_settings; }
    void set_settings(MenuSettings const& s) override { m_settings = s; }
    void set_music_volume(std::uint32_t) override { }
    void set_player(std::uint8_t) override { }
    std::uint8_t player() const override { return 0; }
    SaveListing saves() const override
    {
        SaveListing out;
        for (std::uint8_t slot = 0; slot < (m_control & 7); ++slot) {
            SaveHeader h;
            // Far past any picture, wrapping as the 32-bit field does.
            h.vignette = static_cast<std::int32_t>(slot * 0x40000001u);
            h.time.year = static_cast<std::uint16_t>(m_control * slot);
            out.emplace_back(slot, h);
        }
        return out;
    }
    // Every outcome a save can have, chosen by the input.
    SaveOutcome save(std::uint8_t) override
    {
        switch (m_control % 3) {
        case 0:
            return SaveOutcome::Written;
        case 1:
            return SaveOutcome::Told;
        default:
            return SaveOutcome::NotWritten;
        }
    }
    void load(std::uint8_t) override { }
    void delete_save(std::uint8_t) override { }
    void new_game() override { }
    void quit() override { }
    bool disc_present(std::uint8_t) override { return true; }
    void disc_inserted() override { }
    void menu_cursor() override { }
    bool resume_section() override { return false; }

    std::uint32_t ticks_now = 0;

private:
    Q2Files m_files;
    std::uint8_t m_control;
    MenuSettings m_settings;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    static constexpr std::array<char const*, 8> kNames = { "spr/menu/a_exit.spr", "spr/menu/f_main.tga", "loc/Menu.txt",
        "loc/Credits.txt", "spr/menu/f_cred01.tga", "spr/menu/save.spr", "spr/menu/b_cd1.spr", "spr/menu/curseur.spr" };
    std::uint8_t const control = data[0];
    auto source = std::make_shared<quelvara_data::MemFiles>();
    auto const body = quelvara_fuzz::bytes_of(data + 1, size - 1);
    source->insert(kNames[control & 7], std::vector<std::uint8_t>(body.begin(), body.end()));
    FuzzHost host(Q2Files(source, {}), control);
    auto menu = Menu::create(host.files());
    static std::vector<std::uint16_t> frame(kPixels, 0);
    std::fill(frame.begin(), frame.end(), std::uint16_t { 0 });
    static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kPoints = { { { 600, 440 }, { 130, 160 }, { 518, 300 }, { 0, 479 } } };
    // The credits page (slow to make) only over its own files.
    std::uint8_t const kinds = (control & 7) == 3 || (control & 7) == 4 ? 10 : 9;
    for (std::uint8_t kind = 0; kind < kinds; ++kind) {
        menu->build(host, *page_kind(kind), 1);
        menu->set_run_state((control >> 3) % 12);
        menu->input().own_pointer = true;
        for (auto const& [x, y] : kPoints) {
            menu->input().x = x;
            menu->input().y = y;
            menu->input().click = true;
            menu->input().button_down = (x & 1) == 0;
            menu->input().tick = true;
            host.ticks_now += 7;
            menu->frame(host, std::span<std::uint16_t>(frame));
            if (!menu->page())
                break;
        }
    }
    return 0;
}
