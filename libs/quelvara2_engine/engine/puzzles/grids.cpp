// The three marble grids of the Yucatan world: boards of 4 × 4 cells of 0 to
// 5 marbles, filled from a supply by rules on the neighbouring cells, each
// solved by a fixed pattern; the marbles in hand shown as the cursor.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
using namespace puzzles;
using grids::Cells;
using grids::GridOp;
constexpr std::string_view kGridsLog = "quelvara2_engine::engine::grids";
namespace dn = quelvara2_data::defnames;

// Each of the 16 cells owns five consecutive sprites, one per count of marbles, which makes 80.
// Zone 1 has sprites 0 to 4, zone 16 has 75 to 79.
constexpr std::int32_t kFull = 5, kCells = 16, kSprites = 80;
// Zones that change the marbles in hand; they follow the cell zones 1 to 16.
constexpr std::int32_t kAddOne = 17, kTakeFive = 18, kPutBackA = 19, kPutBackB = 20;
constexpr std::size_t kVoice = 2;
constexpr std::size_t kBlankBlock = 15;
constexpr std::int32_t kBlankValue = 480;

// The character of zone b (1 to 16).
std::uint8_t& cell(Cells& cells, std::int32_t b) { return cells[static_cast<std::size_t>(kCells - b)]; }

} // namespace

// ---- The rules ----

std::int32_t grids::take_cell(std::int32_t i, std::int32_t s, Cells& cells, Anim& anims, std::int32_t board)
{
    // Cells are stored in reverse: i counts from 0, so i = 0 (zone 1) is the character at index
    // 15. The character is cleared whether or not a sprite is found.
    cells[static_cast<std::size_t>(kCells - 1 - i)] = '0';
    for (std::int32_t k = 0; k < kFull; ++k) {
        std::int32_t const sprite = s + k;
        // The old count is read from the sprites on display rather than from the character, so the
        // drawn list and the cells must agree. Sprite numbers end at 79 and fit the signed byte
        // the frames are compared as.
        bool const shown = std::any_of(anims.slots.begin(), anims.slots.end(), [&](AnimSlot const& slot) {
            return slot.id == board && std::find(slot.frames.begin(), slot.frames.end(), static_cast<std::int8_t>(sprite)) != slot.frames.end();
        });
        if (shown) {
            (void)anims.sub_frame(board, sprite);
            // One less than the marbles taken: a cell of three returns 2, an empty one -1. Callers
            // add 1, which turns -1 into an empty hand.
            return k;
        }
    }
    return -1;
}

// Applies one click to the marbles, cells and frames passed in, and returns the sounds and cursor
// changes as a list for Engine::grid_step to carry out in order. The moved flag is set only when a
// cell was taken from or laid on, which is what lets grid_click skip the solution test after
// supply clicks.
grids::Step grids::grid_step(std::int32_t zone, std::int32_t hand_object, std::int32_t& marbles, Cells& cells, Anim& anims, std::int32_t board)
{
    Step out;
    std::int32_t& m = marbles;
    // With an object in hand nothing changes and no sound is asked for.
    if (hand_object != 0)
        return out;
    if (zone == kAddOne) {
        out.ops = { GridOp::SoundA, GridOp::Cursor };
        // Adds one up to 4; from 4 the hand goes back to 0, and from 5 it goes to 1.
        m = m >= 0 && m <= 3 ? m + 1 : m == 4 ? 0 : m >= kFull ? 1 : m;
        return out;
    }
    if (zone == kTakeFive) {
        out.ops = { GridOp::SoundA, GridOp::Cursor };
        // Switches between a full hand and an empty one; a hand of 3 becomes 5.
        m = m == kFull ? 0 : kFull;
        return out;
    }
    if (zone == kPutBackA || zone == kPutBackB) {
        out.ops = { GridOp::Cursor };
        // Five go back together, one to four go back one at a time, and an empty hand stays empty.
        m = m == kFull ? 0 : (m >= 1 && m <= 4) ? m - 1 : m;
        return out;
    }
    if (zone < 1 || zone > kCells)
        return out;
    std::int32_t const b = zone;
    // Columns run from 1 to 4 in each row: zone 5 is column 1, zone 8 is column 4.
    std::int32_t const column = (b - 1) % 4 + 1;
    // These may be called only where the neighbour exists. The left of zone 1 would be index 16,
    // past the board, and the right of zone 16 would wrap to a huge index. The column tests below
    // keep to this by short-circuiting.
    auto const left = [&] { return cell(cells, b - 1); };
    auto const right = [&] { return cell(cells, b + 1); };
    // A row fills from left to right: the cell on the left must hold five and the cell on the
    // right must be empty. The first and last columns test only the neighbour they have.
    bool const may_lay = column == 1 ? right() == '0' : column == 4 ? left() == '5' : left() == '5' && right() == '0';
    // The last column does not accept five marbles. This must come before the laying rule, which
    // would otherwise allow it once the left cell is full.
    if (column == 4 && m == kFull && left() == '5') {
        out.ops = { GridOp::Refused };
        return out;
    }
    if (m < 0)
        return out;
    // An empty hand takes marbles back only when nothing lies to the right, so a row is emptied
    // from its right end. Clicking an empty cell here finds no sprite and leaves the hand alone,
    // without a sound.
    if (m == 0 && (column == 4 || right() == '0')) {
        std::int32_t const k = take_cell(b - 1, kFull * (b - 1), cells, anims, board);
        if (k != -1) {
            m = k + 1;
            out.ops = { GridOp::Cursor };
            out.moved = true;
        }
        return out;
    }
    // More than a cell holds never comes from the supply: refused like a
    // forbidden cell rather than drawn as the next cell's sprites.
    if (m > 0 && m <= kFull && may_lay) {
        // The old content is lifted before the new is laid, so laying on an occupied cell is an
        // exchange. With 3 in hand on zone 6 holding 2, sprite 26 is removed and returns 1, sprite
        // 27 is added, the cell becomes '3' and the hand keeps 2.
        std::int32_t const k = take_cell(b - 1, kFull * (b - 1), cells, anims, board);
        out.ops.push_back(GridOp::LaidA);
        (void)anims.add_frame(board, kFull * (b - 1) + (m - 1));
        // Must follow take_cell, which writes '0' to the same character.
        cell(cells, b) = static_cast<std::uint8_t>('0' + m);
        m = k + 1;
        out.ops.push_back(GridOp::Cursor);
        out.moved = true;
        return out;
    }
    out.ops = { GridOp::Refused };
    return out;
}

// Removes the board's sprites before adding one per filled cell, so drawing again on a later entry
// does not show old counts beside new ones.
void grids::grid_list_draw(Anim& anims, std::int32_t board, Cells const& cells)
{
    for (std::int32_t sprite = 0; sprite < kSprites; ++sprite) {
        bool const shown = std::any_of(anims.slots.begin(), anims.slots.end(), [&](AnimSlot const& slot) {
            return slot.id == board && std::find(slot.frames.begin(), slot.frames.end(), static_cast<std::int8_t>(sprite)) != slot.frames.end();
        });
        if (shown)
            (void)anims.sub_frame(board, sprite);
    }
    for (std::int32_t b = 1; b <= kCells; ++b) {
        std::uint8_t const c = cells[static_cast<std::size_t>(kCells - b)];
        // Covers both '0' and a zero byte, as left by a short save block.
        if (c < '1')
            continue;
        if (c > '0' + kFull) {
            quelvara_base::log::warn(kGridsLog, "board {}: zone {} holds the byte {}, which is no count of marbles: not shown", board, b, c);
            continue;
        }
        (void)anims.add_frame(board, kFull * (b - 1) + (c - '1'));
    }
}

// Cells are compared in stored order, from index 0, and the last byte of the array must be zero. A
// zero byte among the compared cells counts as unsolved.
bool grids::holds_solution(std::size_t grid, Cells const& cells)
{
    if (grid >= kGrids.size() || cells[kCellsSize - 1] != 0)
        return false;
    std::string_view const solution = kGrids[grid].solution;
    for (std::size_t i = 0; i < solution.size(); ++i)
        if (cells[i] == 0 || cells[i] != static_cast<std::uint8_t>(solution[i]))
            return false;
    return true;
}

// Gives each grid's block sixteen '0' characters followed by zero bytes, the form holds_solution
// expects.
quelvara2_data::save::SaveData grids::save_extra_at_start()
{
    quelvara2_data::save::SaveData d;
    for (auto const& g : kGrids) {
        auto bytes = d.entry_mut(g.cells_block);
        std::fill(bytes.begin(), bytes.end(), 0);
        std::fill_n(bytes.begin(), std::min<std::size_t>(kCells, bytes.size()), '0');
    }
    d.set_i32(kBlankBlock, kBlankValue);
    return d;
}

// ---- The engine's side ----

namespace {
// A block shorter than the array leaves zero bytes at the end; a longer one is cut.
Cells read_cells(quelvara2_data::save::SaveData const& record, std::size_t block)
{
    Cells out {};
    auto bytes = record.entry(block);
    std::copy_n(bytes.begin(), std::min(out.size(), bytes.size()), out.begin());
    return out;
}
void write_cells(quelvara2_data::save::SaveData& record, std::size_t block, Cells const& cells)
{
    auto bytes = record.entry_mut(block);
    std::copy_n(cells.begin(), std::min(cells.size(), bytes.size()), bytes.begin());
}
} // namespace

void Engine::grid_fatal(std::string const& text) { puzzle_fatal(kGridsLog, text); }

void Engine::grid_entry(std::size_t grid)
{
    auto const& g = grids::kGrids.at(grid);
    auto& state = m_marbles_fight.grids;
    auto id = m_defnames.id(dn::kObjects, g.board);
    if (!id) {
        grid_fatal("DefName_GetIdName: Nom de #OBJETS# inconnu:" + std::string(g.board));
        return;
    }
    auto const board = static_cast<std::int32_t>(*id);
    // Kept for the clicks: Engine::grid_step passes it on as the board whose frames are changed,
    // so entry has to come first.
    state.owners[grid] = board;
    // The reset request is used up here, so it empties the cells once and not on each entry.
    if (ui_var(g.reset) == 1) {
        set_ui_var(g.reset, 0);
        Cells empty {};
        std::fill_n(empty.begin(), kCells, '0');
        // The game as sold clears the second grid's cells for the third.
        bool const own = grid != 2 || m_enhancements.fixes.grid_reset;
        write_cells(m_saves.record, own ? g.reset_block : grids::kOriginalResetBlock3, empty);
    }
    // A bank that is still loaded is kept. If the file can't be loaded the grid still works, but
    // grids_cursor then leaves the marbles in hand hidden.
    if (state.bank) {
        quelvara_base::log::warn(kGridsLog, "QvlSpr_LoadBank(): bank spr déja init ! sprboul.spr");
    } else if (auto bank = load_bank("sprboul.spr")) {
        state.bank = std::move(*bank);
    } else {
        quelvara_base::log::warn(kGridsLog, "QvlSpr_LoadBank(): fichier non trouvé: sprboul.spr");
    }
    // Comes after the reset, so that freshly emptied cells are drawn empty.
    grids::grid_list_draw(m_anims, board, read_cells(m_saves.record, g.cells_block));
    set_puzzle_key(kKeyGrids);
    // The status is 2 once solved, 1 while the grid is open and 0 after leaving it unsolved; 2 is
    // kept on later entries and exits.
    if (m_saves.record.i32(g.status_block) != 2)
        m_saves.record.set_i32(g.status_block, 1);
}

bool Engine::grid_step(std::size_t grid, std::int32_t zone)
{
    auto const& g = grids::kGrids.at(grid);
    auto& state = m_marbles_fight.grids;
    std::int32_t const hand = object_in_hand();
    Cells cells = read_cells(m_saves.record, g.cells_block);
    std::int32_t marbles = state.marbles;
    auto step = grids::grid_step(zone, hand, marbles, cells, m_anims, state.owners[grid]);
    // Cells and marbles are stored before the operations run, because grids_cursor reads the count
    // from the engine's state and not from this local copy.
    write_cells(m_saves.record, g.cells_block, cells);
    state.marbles = marbles;
    for (auto op : step.ops) {
        switch (op) {
        case GridOp::SoundA:
            state.sound_a = sound_load("sound100.apc");
            sound_play(state.sound_a, kVoice);
            break;
        case GridOp::Refused:
            state.sound_b = sound_load("sound102.apc");
            sound_play(state.sound_b, kVoice);
            break;
        case GridOp::LaidA:
            // The game as sold plays A here even before anything loaded
            // it: the first marble laid was silent.
            if (state.sound_a == kNoSound && m_enhancements.fixes.first_marble_sound)
                state.sound_a = sound_load("sound100.apc");
            sound_play(state.sound_a, kVoice);
            break;
        case GridOp::Cursor:
            grids_cursor();
            break;
        }
    }
    return step.moved;
}

// The solution is tested only after a move on the board, so the solved sound does not repeat on
// refused or supply clicks.
void Engine::grid_click(std::size_t grid, std::int32_t zone)
{
    auto const& g = grids::kGrids.at(grid);
    bool const moved = grid_step(grid, zone);
    if (!moved || !grids::holds_solution(grid, read_cells(m_saves.record, g.cells_block)))
        return;
    m_saves.record.set_i32(g.status_block, 2);
    set_ui_var(g.solved, 1);
    auto& state = m_marbles_fight.grids;
    state.sound_c = sound_load("sound101.apc");
    sound_play(state.sound_c, kVoice);
}

void Engine::grid_leave(std::size_t grid)
{
    auto const& g = grids::kGrids.at(grid);
    auto& state = m_marbles_fight.grids;
    if (m_saves.record.i32(g.status_block) != 2)
        m_saves.record.set_i32(g.status_block, 0);
    // The solved variable follows the cells as they lie now: disturbing a solved board clears it
    // on leaving, while the status block stays at 2.
    if (!grids::holds_solution(grid, read_cells(m_saves.record, g.cells_block)))
        set_ui_var(g.solved, 0);
    // The cursor, bank, marbles and sounds are released only if the current view is still this
    // grid's own and exists in the world.
    if (m_world.view != g.view || m_world.wam.view(static_cast<std::int32_t>(g.view)) == nullptr)
        return;
    set_hand_pair_bank();
    grid_bank_free();
    // Marbles still in hand are dropped, not returned to a cell.
    state.marbles = 0;
    // Resetting each handle to kNoSound prevents a second free and lets the first marble laid on
    // the next visit see that its sound is not loaded.
    for (std::uint32_t* sound : { &state.sound_a, &state.sound_c, &state.sound_b }) {
        if (*sound != kNoSound)
            sound_free(*sound, kVoice);
        *sound = kNoSound;
    }
    set_puzzle_key(kKeyNone);
}

void Engine::grids_cursor()
{
    if (object_in_hand() != 0)
        return;
    auto const& state = m_marbles_fight.grids;
    std::int32_t const m = state.marbles;
    if (m == 0) {
        set_hand_pair_bank();
        return;
    }
    // The bank is indexed by count less one, so only 1 to 5 can be shown: three marbles use sprite
    // 2.
    if (m > kFull || m < 0) {
        grid_fatal(fmt::format("set_curseur_billes : nb_billes_en_main= {} !", m));
        return;
    }
    if (m_script)
        m_script->hand_sprite = m - 1;
    m_ui.hand = HandSprite { false, 1, object_in_hand(), m - 1 };
    m_ui.second_hand = HandSprite { state.bank.has_value(), 2, 0, m - 1 };
}

void Engine::grid_bank_free()
{
    auto& state = m_marbles_fight.grids;
    if (!state.bank) {
        quelvara_base::log::warn(kGridsLog, "QvlSpr_LibereBank(): adr_bank déja NULL, 6D2694");
        return;
    }
    // The cursor is changed before the bank goes, but only if the marbles are what it shows; an
    // object's cursor is left as it is.
    bool const object_cursor = m_script ? m_script->hand_changed : m_ui.hand.shown;
    if (!object_cursor && m_ui.second_hand.shown)
        set_hand_pair_bank();
    state.bank.reset();
}

} // namespace quelvara2_engine::engine
