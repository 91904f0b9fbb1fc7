// The ogham stones of view 6 of the Irish world: notches cut and removed at
// the end of a row, a row's carving turned through four variants, and the
// check against the solution; the state travels in the save record.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kOghamLog = "quelvara2_engine::engine::ogham";
constexpr std::array<std::uint8_t, 3> kBase { 0, 20, 40 };
// Each row's first notch starts in the third of its four variants, two above the row's base.
constexpr std::array<std::uint8_t, 3> kFirstNotch { 2, 22, 42 };
constexpr std::int32_t kCheck = 99;
std::uint8_t plus4(std::uint8_t v) { return static_cast<std::uint8_t>(v + 4); }
} // namespace

// Writes a stone to both the shown table and the saved state. The table is longer, so an index
// past the state changes the table alone and is logged.
void ogham::set(State& state, Table& table, std::size_t index, std::uint8_t value)
{
    if (index >= table.size())
        return;
    table[index] = value;
    if (index < state.size())
        state[index] = value;
    else
        quelvara_base::log::warn(kOghamLog, "Ogham: byte {} past the state", index);
}

// Returns whether the click sounds and whether it solves the puzzle. The check zone 99 is tested
// before the stones, and solves only while finogham is 0, so a solved puzzle is not solved twice.
std::pair<bool, bool> ogham::ogham_click(State& state, Table& table, std::function<bool(std::uint8_t)> const& shows, std::int32_t finogham, std::int32_t z)
{
    if (z < 1)
        return { false, false };
    if (z == kCheck)
        return { true, state == kSolution && finogham == 0 };
    if (z > 128)
        return { true, false };
    auto const i = static_cast<std::size_t>(z - 1);
    if (z >= 16 && z <= 18) {
        std::size_t const r = static_cast<std::size_t>(z - 16);
        std::size_t const first = 5 * r;
        std::int32_t c = state[first];
        if (!shows(static_cast<std::uint8_t>(c)))
            c = -1;
        // A row's variants are four bases in sequence: in the second row 22 becomes 23, and 23
        // goes back to 20. Cut stones are then rewritten as base plus 4 per place, 20, 24, 28, 32,
        // 36, while empty ones stay empty.
        std::uint8_t const b = c == kBase[r] + 3 ? kBase[r] : static_cast<std::uint8_t>(c + 1);
        for (std::size_t k = 0; k < 5; ++k)
            if (table[first + k] != kEmpty)
                set(state, table, first + k, static_cast<std::uint8_t>(b + 4 * k));
        return { true, false };
    }
    // The first stone of a row changes only while the second is empty, so a notch with others
    // after it cannot be taken away.
    if (z == 1 || z == 6 || z == 11) {
        if (table[i] == kEmpty && table[i + 1] == kEmpty)
            set(state, table, i, kFirstNotch[i / 5]);
        else if (table[i] != kEmpty && table[i + 1] == kEmpty)
            set(state, table, i, kEmpty);
        return { true, false };
    }
    // The next table entry after a row's last stone belongs to another row, so removing this notch
    // does not look at it.
    if (z == 5 || z == 10 || z == 15) {
        if (table[i] == kEmpty) {
            table[i] = plus4(table[i - 1]);
            state[i] = plus4(state[i - 1]);
        } else {
            set(state, table, i, kEmpty);
        }
        return { true, false };
    }
    // Any other stone, and table entries past the stones (2 to 128).
    if (table[i] == kEmpty && table[i - 1] != kEmpty) {
        // Each notch is its left neighbour plus 4: after 2 on the first stone come 6 and 10. Table
        // and state each count from their own neighbour.
        table[i] = plus4(table[i - 1]);
        if (z <= 15)
            state[i] = plus4(state[i - 1]);
        else
            quelvara_base::log::warn(kOghamLog, "Ogham: byte {} past the state", i);
    } else if (table[i] != kEmpty && z != 128 && table[i + 1] == kEmpty) {
        set(state, table, i, kEmpty);
    }
    return { true, false };
}

void Engine::ogham_entry()
{
    auto key = puzzle_object(kOghamLog, "OGHAM_SPRITE");
    if (!key)
        return;
    m_puzzles.ogham_key = *key;
    // Frames 0 to 14 are taken off before the saved stones are added.
    for (std::int32_t n = 0; n < 15; ++n) {
        bool const held = std::any_of(m_anims.slots.begin(), m_anims.slots.end(), [&](AnimSlot const& s) {
            return s.id == *key && std::any_of(s.frames.begin(), s.frames.end(), [&](std::int8_t f) { return std::uint8_t(f) == n; });
        });
        if (held)
            (void)m_anims.sub_frame(*key, n);
    }
    for (std::int8_t stone : m_saves.ogham)
        (void)m_anims.add_frame(*key, std::uint8_t(stone));
}

std::pair<bool, bool> Engine::ogham_click(std::int32_t zone)
{
    std::int32_t const key = m_puzzles.ogham_key.value_or(-1);
    auto slot = std::find_if(m_anims.slots.begin(), m_anims.slots.end(), [&](AnimSlot const& s) { return s.id == key; });
    ogham::Table table {};
    // Without a slot the click still runs on a blank table and the state is still saved; only the
    // frames are not written back.
    if (slot == m_anims.slots.end())
        quelvara_base::log::warn(kOghamLog, "pz_oghamgereclic ID introuvable :{}", key);
    else
        std::transform(slot->frames.begin(), slot->frames.end(), table.begin(), [](std::int8_t f) { return std::uint8_t(f); });
    std::int32_t const fin = m_script ? m_script->var("FINOGHAM").value_or(0) : 0;
    ogham::State state {};
    std::transform(m_saves.ogham.begin(), m_saves.ogham.end(), state.begin(), [](std::int8_t b) { return std::uint8_t(b); });
    auto shows = [&](std::uint8_t c) {
        return std::any_of(m_anims.slots.begin(), m_anims.slots.end(), [&](AnimSlot const& s) {
            return s.id == key && std::any_of(s.frames.begin(), s.frames.end(), [&](std::int8_t f) { return std::uint8_t(f) == c; });
        });
    };
    auto const [sound, solved] = ogham::ogham_click(state, table, shows, fin, zone);
    // The state is stored before the script runs, so a command reached from there finds the new
    // carving.
    std::transform(state.begin(), state.end(), m_saves.ogham.begin(), [](std::uint8_t b) { return std::int8_t(b); });
    if (slot != m_anims.slots.end())
        std::transform(table.begin(), table.end(), slot->frames.begin(), [](std::uint8_t b) { return std::int8_t(b); });
    with_script([&](Script& s, script::host::Host& host) {
        if (solved)
            (void)s.set_var("FINOGHAM", 1);
        if (sound)
            s.run_command(host, "(newsound=4)");
    });
    return { sound, solved };
}

} // namespace quelvara2_engine::engine
