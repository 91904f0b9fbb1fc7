// Fuzz target: game 1's menu text files and credits text: the first byte
// picks the menu number, the toggles and the highlighted line; the rest is
// walked with and without the lasting record table, hit-tested, laid out
// with the small font and read as the credits' events.
#include "fuzz_input.h"

#include "quelvara_engine/game1/credits.h"
#include "quelvara_engine/game1/menu_text.h"
#include "quelvara_engine/game1/menus.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace ui = quelvara_engine::ui;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    std::uint8_t const control = data[0];
    auto text = quelvara_fuzz::bytes_of(data + 1, size - 1);
    auto const menu = static_cast<std::uint8_t>(control & 0x0F);
    ui::MenuRules rules;
    rules.widths = ui::default_big_font_widths();
    rules.spell_sharp_s = control & 0x10;
    rules.three_subtitle_states = control & 0x20;
    rules.record_shift = control & 0x40;
    rules.wide_high_characters = control & 0x80;
    rules.subtitle_state = static_cast<std::uint8_t>(control % 4);
    ui::MenuRecordTable table(1 + 8 * 20);
    for (int pass = 0; pass < 2; ++pass) {
        ui::Menu m(std::vector<std::uint8_t>(text.begin(), text.end()), menu, rules);
        m.walk(pass == 0 ? &table : nullptr, control % 7, control & 1, (control >> 1) & 1);
        for (std::int32_t x : { 0, 100, 320, 639 })
            (void)m.hit(x, x / 2);
        m.set_stored_record(pass == 0 ? &table : nullptr, control % 20, ui::pack_menu_rect({ -50, 123, 12, 24 }));
        m.walk(pass == 0 ? &table : nullptr, std::nullopt, 0, 0);
    }
    ui::FontMinAdvances widths;
    widths.widths.fill(9);
    auto line = quelvara_fuzz::text_of(data + 1, std::min<std::size_t>(size - 1, 256));
    for (int mode = 0; mode < 4; ++mode)
        (void)ui::font_min_blits(mode, line, 0, 0, widths);
    (void)ui::font_min_load_list_width(line, widths);
    (void)ui::spell_sharp_s(line, true);
    std::array<std::uint8_t, 256> credit_widths {};
    credit_widths.fill(static_cast<std::uint8_t>(control));
    (void)ui::credits_events(text, credit_widths);
    return 0;
}
