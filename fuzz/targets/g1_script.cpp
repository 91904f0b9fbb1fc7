// Fuzz target: game 1's CON scenario scripts: parsed, then the section look-ups
// the engine makes on clicks and jumps.
#include "fuzz_input.h"

#include "quelvara_engine/game1/con_script.h"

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
    return 0;
}
