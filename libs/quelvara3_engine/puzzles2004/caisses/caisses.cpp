// The box-pushing puzzle: the four levels, moves and pushes, the buttons and
// the drawing.
#include "quelvara3_engine/puzzles2004/caisses/caisses.h"

#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <algorithm>

namespace quelvara3_engine::puzzles2004::caisses {

namespace {
constexpr std::string_view kPush = "caisse_sfx.wav";
constexpr std::string_view kOnTarget = "caisse_ok.wav";
constexpr std::string_view kWon = "CAISSES_GAGNE";
constexpr std::string_view kQuitVar = "CAISSES_QUIT";
constexpr std::int32_t kCell = 50;

// The buttons: bank sprite and top-left.
struct Button {
    std::uint32_t sprite;
    std::int32_t x;
    std::int32_t y;
};
constexpr Button kRestartButton { 0, 50, 50 };
constexpr Button kQuitButton { 1, 650, 50 };
constexpr Button kArrowDown { 0, 700, 500 };
constexpr Button kArrowRight { 1, 710, 490 };
constexpr Button kArrowLeft { 2, 690, 490 };
constexpr Button kArrowUp { 3, 700, 480 };
} // namespace

// clang-format off
std::array<LevelDef, 4> const kLevels { {
    { { "22111222", "22141222", "22101111", "11130341", "14030111", "11113122", "22214122", "22211122" }, 4, 4, 200, 100, 8, 8 },
    { { "111112222", "100012222", "103312111", "103012141", "111011141", "211000041", "210001001", "210001111", "211111222" },
      1, 1, 175, 75, 9, 9 },
    { { "2111111122", "2100000111", "1131110001", "1000300301", "1044103011", "1144100012", "2111111112" }, 3, 2, 150, 125, 10, 7 },
    { { "211112", "110012", "103012", "113011", "110301", "143001", "144541", "111111" }, 2, 1, 250, 100, 6, 8 },
} };
// clang-format on

Grid Grid::of(LevelDef const& def)
{
    // Flattens the rows into one list, row after row, turning each digit into its cell code ('3'
    // gives 3). A row shorter than the width is filled up with kOutside, so every row read adds
    // exactly width cells.
    Grid g;
    g.height = def.height;
    g.width = def.width;
    for (std::int32_t r = 0; r < def.height && r < 10; ++r) {
        auto const row = def.rows[static_cast<std::size_t>(r)];
        for (std::int32_t c = 0; c < def.width; ++c)
            g.cells.push_back(static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] - '0' : kOutside);
    }
    return g;
}

// Only boxes off a target block the win; empty targets do not. A grid without cells counts as
// solved.
bool Grid::solved() const { return std::ranges::none_of(cells, [](std::int32_t c) { return c == kBox; }); }

std::unique_ptr<Caisses> Caisses::init(Host& host)
{
    auto c = std::make_unique<Caisses>();
    host.srand_time();
    for (std::size_t k = 0; k < kLevels.size(); ++k)
        c->m_grids[k] = Grid::of(kLevels[k]);
    c->m_level = 0;
    c->to_start();
    c->m_back = host.bank("caisses_back.spr");
    c->m_bloc = host.bank("caisses_bloc.spr");
    c->m_bout = host.bank("caisses_bout.spr");
    c->m_perso = host.bank("caisses_perso.spr");
    c->m_fleches = host.bank("caisses_fleches.spr");
    auto const [w, h] = host.display_size();
    host.set_pointer(w / 2, h / 2);
    // frame does nothing while either variable is non-zero, so a result left from an earlier run
    // must be cleared here.
    host.set_var(kWon, 0);
    host.set_var(kQuitVar, 0);
    host.sfx_load(kOnTarget);
    host.sfx_load(kPush);
    return c;
}

void Caisses::free(Host& host)
{
    m_back.reset();
    m_bloc.reset();
    m_bout.reset();
    m_perso.reset();
    m_fleches.reset();
    host.sfx_remove(kOnTarget);
    host.sfx_remove(kPush);
}

void Caisses::to_start()
{
    if (m_level >= kLevels.size())
        return;
    m_row = static_cast<float>(kLevels[m_level].start_row);
    m_column = static_cast<float>(kLevels[m_level].start_column);
}

// The first button that is hit wins. The arrows lie only 10 or 20 pixels apart, so should they
// overlap, the order down, right, left, up decides.
std::uint32_t Caisses::hit(std::int32_t x, std::int32_t y) const
{
    auto on = [&](BankRef const& bank, Button const& b) { return opaque(bank, b.sprite, b.x, b.y, x, y); };
    if (m_bout) {
        if (on(m_bout, kRestartButton))
            return kRestart;
        if (on(m_bout, kQuitButton))
            return kQuit;
    }
    if (!m_fleches)
        return kNothing;
    if (on(m_fleches, kArrowDown))
        return kDown;
    if (on(m_fleches, kArrowRight))
        return kRight;
    if (on(m_fleches, kArrowLeft))
        return kLeft;
    if (on(m_fleches, kArrowUp))
        return kUp;
    return kNothing;
}

// Moves the player by one cell, pushing at most one box. The caller passes one of dr and dc as 0
// and the other as 1 or -1; a blocked move returns with grid and position unchanged.
void Caisses::step(Host& host, std::int32_t dr, std::int32_t dc)
{
    if (m_level >= m_grids.size())
        return;
    auto& g = m_grids[m_level];
    auto const r = quelvara_base::saturate_cast<std::int32_t>(m_row);
    auto const c = quelvara_base::saturate_cast<std::int32_t>(m_column);
    // The coordinate that changes, its grid size and the direction.
    std::int32_t const along = dr != 0 ? r : c;
    std::int32_t const size = dr != 0 ? g.height : g.width;
    std::int32_t const d = dr != 0 ? dr : dc;
    // Keeps the neighbour inside the grid before at() is asked for it: with 8 rows, a step down is
    // refused in row 7 and a step up in row 0.
    if (d > 0 ? along >= size - 1 : along <= 0)
        return;
    auto& next = g.at(r + dr, c + dc);
    if (next == kFloor || next == kTarget) {
        m_row += static_cast<float>(dr);
        m_column += static_cast<float>(dc);
        return;
    }
    if (next != kBox && next != kBoxOnTarget)
        return;
    // A push also needs the cell two away: with 8 rows, pushing down is refused in row 6 and
    // pushing up in row 1.
    if (d > 0 ? along >= size - 2 : along <= 1)
        return;
    auto& beyond = g.at(r + 2 * dr, c + 2 * dc);
    if (beyond == kFloor) {
        host.sfx_play(kPush);
        beyond = kBox;
    } else if (beyond == kTarget) {
        host.sfx_play(kOnTarget);
        beyond = kBoxOnTarget;
    } else {
        return;
    }
    // The code of the box tells what lay under it, so a floor or target cell comes back when the
    // box leaves. next is a reference, so this changes the grid itself.
    next = next == kBox ? kFloor : kTarget;
    m_row += static_cast<float>(dr);
    m_column += static_cast<float>(dc);
}

namespace {
// Row and column change for each move command. play uses every command up to kRight as an index
// here, so the order of the codes and of these rows must agree.
constexpr std::array<std::array<std::int32_t, 2>, 4> kSteps { { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } } };
} // namespace

// Returns true once the puzzle is quit or won. A click is played before a key, so one call can
// make two steps.
bool Caisses::play(Host& host, std::uint32_t command)
{
    if (command != kNone) {
        if (command == kQuit) {
            host.set_var(kQuitVar, 1);
            return true;
        }
        if (command == kRestart) {
            // Every grid is rebuilt but m_level stays, so the player starts the current level
            // again, not the first.
            for (std::size_t k = 0; k < kLevels.size(); ++k)
                m_grids[k] = Grid::of(kLevels[k]);
            to_start();
        } else if (command <= kRight) {
            step(host, kSteps[command][0], kSteps[command][1]);
        }
        // Uses up the click, also when it hit no button or the step was blocked; otherwise frame
        // would play it again.
        host.set_click(false);
    }
    std::optional<std::uint32_t> key_move;
    switch (host.key_code()) {
    case 109: key_move = kUp; break;
    case 114: key_move = kDown; break;
    case 111: key_move = kLeft; break;
    case 112: key_move = kRight; break;
    default: break;
    }
    if (key_move) {
        step(host, kSteps[*key_move][0], kSteps[*key_move][1]);
        host.set_key_code(0);
    }
    if (m_level < m_grids.size() && m_grids[m_level].solved()) {
        ++m_level;
        // m_level runs from 0 to 3 in play, so 4 means the last grid is solved. The return comes
        // before to_start and tells frame not to draw.
        if (m_level == 4) {
            host.set_var(kWon, 1);
            return true;
        }
        to_start();
    }
    return false;
}

void Caisses::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    if (host.var(kWon) != 0 || host.var(kQuitVar) != 0 || m_level > 3)
        return;
    std::uint32_t command = kNone;
    if (host.click()) {
        auto const [x, y] = host.pointer();
        command = hit(x, y);
    }
    if (play(host, command))
        return;

    // Read after play, because a solved level has already moved m_level on; play returned false,
    // so it is at most 3 and the index holds.
    auto const& def = kLevels[m_level];
    aff(host, "caisses_back", m_back, static_cast<std::uint32_t>(m_level), 0, 0, 1.0f);
    aff(host, "caisses_bout", m_bout, kRestartButton.sprite, kRestartButton.x, kRestartButton.y, 1.0f);
    aff(host, "caisses_bout", m_bout, kQuitButton.sprite, kQuitButton.x, kQuitButton.y, 1.0f);
    for (auto const& b : { kArrowDown, kArrowRight, kArrowLeft, kArrowUp })
        aff(host, "caisses_fleches", m_fleches, b.sprite, b.x, b.y, 1.0f);
    std::int32_t const d = m_level == 0 ? 1 : 0;
    auto& g = m_grids[m_level];
    for (std::int32_t r = 0; r < std::max(g.height, 1); ++r) {
        for (std::int32_t c = 0; c < std::max(g.width, 1); ++c) {
            if (r >= g.height || c >= g.width)
                continue;
            std::int32_t const x = def.x0 + kCell * c;
            std::int32_t const y = def.y0 + kCell * r;
            switch (g.at(r, c)) {
            case kBox: aff(host, "caisses_bloc", m_bloc, 0, x, y + d, 1.0f); break;
            case kBoxOnTarget: aff(host, "caisses_bloc", m_bloc, 1, x, y + d, 1.0f); break;
            case kTarget: aff(host, "caisses_bloc", m_bloc, 2, x + 25, y + 25, 1.0f); break;
            default: break;
            }
        }
    }
    // The index goes back to 0 when it reaches the sprite count, and is held at 0 without a bank.
    m_anim += host.frame_time() * 4.0f;
    if (!m_perso || m_anim >= static_cast<float>(m_perso->count()))
        m_anim = 0.0f;
    auto const frame = static_cast<std::uint32_t>(std::max(quelvara_base::saturate_cast<std::int32_t>(m_anim), 0));
    // The player is placed at the middle of its cell: in column 4, x is x0 + 200 + 25.
    auto const px = quelvara_base::saturate_cast<std::int32_t>(double(def.x0) + 50.0 * double(m_column) + 25.0);
    auto const py = quelvara_base::saturate_cast<std::int32_t>(double(def.y0) + 50.0 * double(m_row) + 25.0);
    aff(host, "caisses_perso", m_perso, frame, px, py, 1.0f);
    host.draw_pointer();
    host.flip();
}

} // namespace quelvara3_engine::puzzles2004::caisses
