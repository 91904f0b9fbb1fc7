// Brigid's cross in view 2 of the Irish world: laid on one of the stone's
// places and taken back, its place kept in the save record; and the
// object-id lookup that every set piece shares.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {
// Keeps the cross's place in step between the save record, the frame table and the hand. The
// record holds 0 while the cross is not on the stone, and place p is shown as frame p - 1.
// cross_entry redraws the place from the record and stores the sprite's id in m_puzzles.cross_key,
// which cross_click then uses to add or remove frames. A failed name lookup goes through
// puzzle_fatal, and the caller stops on the empty result.
constexpr std::string_view kCrossLog = "quelvara2_engine::engine::cross";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;
// Places are shown as frames 0 to 253 of the cross's frame table: a place
// outside 1 to 254 would write the table's free mark.
constexpr std::int32_t kFirstPlace = 1, kLastPlace = 254;
} // namespace

// Returns normally after telling the script, so each caller has to end its own work.
void Engine::puzzle_fatal(std::string_view target, std::string const& text)
{
    quelvara_base::log::error(target, "{}", text);
    with_script([&](Script& s, script::host::Host&) { s.fail(text); });
}

std::optional<std::int32_t> Engine::puzzle_object(std::string_view target, std::string_view name)
{
    if (auto id = m_defnames.id(dn::kObjects, name))
        return static_cast<std::int32_t>(*id);
    puzzle_fatal(target, "DefName_GetIdName: Nom de #OBJETS# inconnu:" + quelvara_base::utf8_lossy(name));
    return std::nullopt;
}

// Lookups made here are logged under the cross's target, even when the chest or the dragon asks.
std::optional<std::int32_t> Engine::object_index(std::string_view name) { return puzzle_object(kCrossLog, name); }

void Engine::cross_entry()
{
    auto key = object_index("CROIXBRIGIT_SPRITE");
    if (!key)
        return;
    m_puzzles.cross_key = *key;
    // Frame 0 is the picture of place 1. It is taken out first so that only the recorded place is
    // drawn: with 3 in the record frame 0 goes and frame 2 comes, with 1 frame 0 is put back.
    bool const shows_first = std::any_of(m_anims.slots.begin(), m_anims.slots.end(),
        [&](AnimSlot const& s) { return s.id == *key && std::find(s.frames.begin(), s.frames.end(), 0) != s.frames.end(); });
    if (shows_first)
        (void)m_anims.sub_frame(*key, 0);
    std::int32_t const place = m_saves.record.i32(kCrossBlock);
    // A record of 255 ends here with no place drawn; 0 and negative values pass this test and add
    // nothing below.
    if (place > kLastPlace) {
        quelvara_base::log::warn(kCrossLog, "the cross lies on place {}, which the stone does not have", place);
        return;
    }
    if (place > 0)
        (void)m_anims.add_frame(*key, place - 1);
}

void Engine::cross_click(std::int32_t place)
{
    auto cross = object_index("CROIX_BRIGID");
    if (!cross)
        return;
    // Refusing 0 also matters for the take-back test below, since the record holds 0 when nothing
    // is laid and would match.
    if (place < kFirstPlace || place > kLastPlace) {
        quelvara_base::log::warn(kCrossLog, "a click on place {}, which the stone does not have: ignored", place);
        return;
    }
    std::int32_t const laid = m_saves.record.i32(kCrossBlock);
    if (object_in_hand() == *cross) {
        // Lay it down.
        m_copies.objetenmain = 0;
        m_ui.hand.shown = false;
        m_ui.second_hand.shown = false;
        m_ui.cursor.shown = false;
        if (m_script) {
            m_script->set_key(script::key::ObjetEnMain, 0);
            m_script->hand_drawn = false;
            m_script->hand_slot = -1;
            m_script->hand_changed = false;
            m_script->hand_sprite = 0;
        }
        with_script([&](Script& s, script::host::Host&) { s.bag_remove(*cross); });
        m_saves.record.set_i32(kCrossBlock, place);
        // Without a key from cross_entry the record still changes, but no frame does.
        if (m_puzzles.cross_key)
            (void)m_anims.add_frame(*m_puzzles.cross_key, place - 1);
        // Place 1 is the one that sets FINCROIX; the scan follows at once, in the same lending, so
        // it already sees the new value.
        if (place == 1)
            with_script([](Script& s, script::host::Host& host) {
                (void)s.set_var("FINCROIX", 1);
                s.ctrl_scenar_in(host);
            });
        with_script([](Script& s, script::host::Host& host) {
            s.run_command(host, "(NewSound=8)");
            s.run_command(host, "(NewSound=9)");
        });
        puzzle_event(event::PuzzleStep::CrossPlaced, 0x494190, place);
        return;
    }
    // Reached only when the cross is not in the hand, so a click on its own place picks it up.
    if (place == laid) {
        // Take it back into the hand.
        if (m_puzzles.cross_key)
            (void)m_anims.sub_frame(*m_puzzles.cross_key, place - 1);
        std::int32_t const sprite = m_defnames.param(dn::kObjects, "CROIX_BRIGID");
        m_ui.cursor = HandSprite { true, 1, *cross, sprite };
        m_copies.objetenmain = *cross;
        m_ui.hand = HandSprite { true, 1, *cross, sprite };
        m_ui.second_hand = HandSprite { false, 2, 0, sprite };
        if (m_script) {
            m_script->hand_drawn = true;
            m_script->hand_slot = sprite;
            m_script->set_key(script::key::ObjetEnMain, *cross);
            m_script->hand_changed = true;
            m_script->hand_sprite = m_defnames.param_of(dn::kObjects, static_cast<std::size_t>(*cross));
        }
        with_script([&](Script& s, script::host::Host& host) { s.bag_add(host, *cross, sprite); });
        // Back to 0, so another click on this place no longer counts as taking the cross.
        m_saves.record.set_i32(kCrossBlock, 0);
        run_command("(NewSound=9)");
        puzzle_event(event::PuzzleStep::CrossTaken, 0x494190, place);
        return;
    }
    // An empty hand, or another object, on a place without the cross gives the sound and changes
    // nothing.
    run_command("(NewSound=9)");
}

} // namespace quelvara2_engine::engine
