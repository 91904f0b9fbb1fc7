// Fuzz target: game 1's CON scenario scripts: parsed, then the section look-ups
// the engine makes on clicks and jumps, and their Set commands parsed against
// a names file made of the same bytes, with the music lists read from their
// values.
#include "fuzz_input.h"

#include "quelvara_engine/game1/con_eval.h"
#include "quelvara_engine/game1/con_script.h"
#include "quelvara_engine/game1/music_lists.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace cs = quelvara_engine::con_script;
    quelvara_fuzz::quiet_logs();
    auto script = cs::ConScript::parse(quelvara_fuzz::text_of(data, size));
    for (std::int32_t n : { 0, 1, 2, 10, -1 })
        (void)script.goto_section(n);
    std::array<std::uint8_t, 256> counters {};
    (void)script.find_con_click_entry(counters, [](std::uint32_t) { return true; });
    for (std::size_t pos = 0; pos < script.text.size() && pos < 64; pos += 7)
        (void)cs::number_at(script.text, pos);
    auto names = cs::ConVariableNames::load(script.text);
    for (auto const& [text, position] : script.init)
        (void)cs::parse_con_set(names, script.text, static_cast<std::size_t>(position < 0 ? 0 : position));
    for (auto const& section : script.sections)
        for (auto const& item : section.items)
            if (auto const* set = std::get_if<cs::ConSet>(&item)) {
                auto parsed = cs::parse_con_set(names, script.text, static_cast<std::size_t>(set->position < 0 ? 0 : set->position));
                if (!parsed)
                    continue;
                auto list = quelvara_engine::scripts::con_music_list(script.text,
                    static_cast<std::size_t>(parsed->value_pos < 0 ? 0 : parsed->value_pos));
                std::uint32_t on_disk = 0;
                (void)quelvara_engine::scripts::con_music_apply(true, list, 1, on_disk, false);
                (void)quelvara_engine::scripts::con_music_load_all_or_nothing(list, 1, on_disk);
            }
    return 0;
}
