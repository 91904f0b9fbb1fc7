// The canoe set piece in the engine: the start from the Yucatan view, the
// canoe mode's frame pass, and leaving it by Escape, at the end of the run
// or on an error. The canoe leaves the engine for each of its frames, so
// that its host can lend the engine's script while it runs.
#include "quelvara2_engine/engine/puzzles/canoe.h"

#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/game_file.h"

#include "quelvara_base/log.h"

#include <string>
#include <utility>

namespace quelvara2_engine::engine {

namespace {

// Runs the canoe as a loop mode of its own. start_canoe builds the game from the files and puts it
// in m_canoe.game, canoe_pass plays one frame of it, and canoe_quit empties the slot and brings
// back the earlier mode. m_camera.fpu is shared state: it goes into the load and into each frame,
// and the canoe's value is copied back afterwards. Fatal load errors and errors of a frame end in
// the script's fail, reached through with_script.
constexpr std::string_view kCanoeLog = "quelvara2_engine::engine::canoe";
constexpr std::uint32_t kStartRoutine = 0x496A60, kQuitRoutine = 0x49A570;
constexpr std::int32_t kCanoeCursor = 40;
using quelvara2_engine::canoe::CanoeErrorKind;
namespace game = quelvara2_engine::canoe;

} // namespace

// ---- The adapters ----

namespace canoe {

void Host::run_command(std::string_view text)
{
    std::string const copy(text);
    m_engine.run_command(copy);
}

// A variable that cannot be read counts as 0, so the canoe gets no sign that it is absent.
std::int32_t Host::read_var(std::string_view name) { return m_engine.script_var_or_lent(name).value_or(0); }

void Host::write_var(std::string_view name, std::int32_t value)
{
    m_engine.with_script([&](Script& s, script::host::Host&) { (void)s.set_var(name, value); });
}

void Host::scan()
{
    m_engine.with_script([](Script& s, script::host::Host& host) { s.ctrl_scenar_in(host); });
}

void Host::music_step() { (void)m_engine.music_frame(); }

std::optional<std::vector<std::uint8_t>> Files::three_d(std::string_view name)
{
    auto bytes = read_game_file(m_files, quelvara2_data::Folder::ThreeD, name);
    if (!bytes)
        quelvara_base::log::warn(kCanoeLog, "Fichier 3d inexistant : datas_q2\\3d\\{}", name);
    return bytes;
}

std::optional<quelvara2_data::spr::SprBank> Files::bank(std::string_view name)
{
    auto bytes = read_game_file(m_files, quelvara2_data::Folder::Spr, name);
    if (!bytes)
        return std::nullopt;
    // A bank that is absent and one that does not parse both come back empty, with no log line
    // here.
    auto parsed = quelvara2_data::spr::SprBank::parse(*bytes);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

} // namespace canoe

// ---- Start and quit ----

void Engine::start_canoe()
{
    // Both tests are needed: the canoe mode with an empty slot still goes on to load a game.
    if (m_mode == LoopType::Canoe && m_canoe.game)
        return;
    routine_event(kStartRoutine);
    run_command("(flag103=1)");
    canoe::Files files(m_files);
    canoe::LoadHost counter;
    auto loaded = game::Canoe::load(m_camera.fpu, m_canoe.c_path, files, counter);
    // The music the load held up.
    m_canoe.music_steps = counter.steps();
    // Replayed before the result is looked at, so a failed load catches up on its music too.
    for (std::uint32_t i = 0; i < counter.steps(); ++i)
        (void)music_frame();
    if (!loaded) {
        if (loaded.error().kind == CanoeErrorKind::Fatal) {
            auto const& text = loaded.error().text;
            with_script([&](Script& s, script::host::Host&) { s.fail(text); });
        } else {
            quelvara_base::log::warn(kCanoeLog, "pz_pirogue_init: {}", game::debug_string(loaded.error()));
        }
        // With an empty slot this sends the quit event and drops the cursor override, but does not
        // touch the mode, which has not been changed yet.
        canoe_quit();
        return;
    }
    // Read before the move below, which empties the loaded canoe.
    m_camera.fpu = loaded->tree.fpu;
    loaded->shade = m_canoe.shade;
    m_canoe.game = std::make_unique<game::Canoe>(std::move(*loaded));
    // The canoe draws 640 × 480 whatever the screen.
    if (m_mode != LoopType::Canoe)
        m_canoe.mode_before = m_mode;
    enter_mode(LoopType::Canoe);
    bool const large = m_screen_w == 800 && m_screen_h == 600;
    // The pointer starts at the centre of the canoe's picture. On 800 × 600 that is 320, 240 and
    // not 400, 300; other sizes take half the screen.
    m_input.pointer_x = large ? 320 : static_cast<std::int32_t>(m_screen_w / 2);
    m_input.pointer_y = large ? 240 : static_cast<std::int32_t>(m_screen_h / 2);
    m_ui.cursor.shown = true;
    m_ui.cursor.bank = 0;
    m_ui.cursor.frame = kCanoeCursor;
    if (m_script) {
        m_script->hand_drawn = true;
        m_script->hand_slot = kCanoeCursor;
    }
    // An Escape pressed before the start must not end the first frame.
    m_canoe.escape = false;
}

void Engine::canoe_quit()
{
    routine_event(kQuitRoutine);
    drop_cursor_override();
    // The slot is empty before the canoe is destroyed, and a second call stops at the test below
    // without entering mode_before again.
    auto dropped = std::move(m_canoe.game);
    if (!dropped)
        return;
    dropped.reset();
    enter_mode(m_canoe.mode_before);
}

// ---- The canoe mode's pass ----

void Engine::canoe_pass(std::optional<std::span<std::uint16_t>> frame)
{
    // Clicks and Escape are taken and cleared together, so each press reaches one frame at most.
    bool const left = std::exchange(m_input.click_pending, false);
    bool const right = std::exchange(m_input.right_state, 0) != 0;
    bool const escape = std::exchange(m_canoe.escape, false);
    m_input.clicked = false;
    if (!m_canoe.game) {
        // Nothing to play: back to the view.
        reset_view_size();
        return;
    }
    std::span<std::uint16_t> picture;
    if (frame && frame->size() >= game::kPixels) {
        picture = frame->first(game::kPixels);
    } else {
        m_canoe.scratch.resize(game::kPixels);
        picture = m_canoe.scratch;
    }
    auto running = std::move(m_canoe.game);
    running->tree.fpu = m_camera.fpu;
    running->scene_change_keeps_place = m_enhancements.fixes.canoe_scene;
    canoe::Host host(*this);
    bool const goes_on = running->frame(host, m_input.pointer_x, m_input.pointer_y, left, right, escape, picture);
    m_camera.fpu = running->tree.fpu;
    // The canoe must be back in its slot before canoe_quit, which would otherwise find nothing to
    // drop and leave the mode as it is.
    m_canoe.game = std::move(running);
    if (m_canoe.game->error) {
        std::string const text = *m_canoe.game->error;
        with_script([&](Script& s, script::host::Host&) { s.fail(text); });
    }
    if (!goes_on)
        canoe_quit();
}

} // namespace quelvara2_engine::engine
