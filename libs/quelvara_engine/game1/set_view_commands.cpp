// The Set commands that move the story: "vue" puts the player in another
// view (through another world file when the world links them), "chapter"
// writes a checkpoint and starts another chapter, "changewam" loads
// another world file.
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/scripts.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara_engine::scripts {

namespace {

constexpr char kSetViewCommandsLog[] = "quelvara_engine::scripts";
constexpr char kEngineTarget[] = "quelvara_engine::engine";

// No bytes are copied: the buffer must outlive the returned view.
std::string_view as_text(engine::ByteVec const& bytes)
{
    return std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

bool world_has_place(quelvara_data::wam::Wam const& wam, std::uint16_t number)
{
    for (auto const& p : wam.places) {
        if (p.number == number)
            return true;
    }
    return false;
}

} // namespace

// Loads the world file and makes its first place the current one, or leaves no current place if
// the file has none. Unlike "vue", it neither runs a place change nor requests an arrival.
Task<void> Scripts::set_changewam(Engine& engine, std::string name)
{
    engine.set_wam_path(con_script::latin1_bytes(name));
    co_await engine.load_wam(name);
    auto& where = engine.location();
    where.index.reset();
    if (engine.world().wam.places.empty())
        where.number.reset();
    else
        where.number = engine.world().wam.places.front().number;
}

Task<void> Scripts::set_vue(Engine& engine, std::int32_t v)
{
    // Place numbers are 16 bits wide; checking first keeps the cast below from turning 65536 into
    // place 0.
    if (v < 0 || v > 0xFFFF) {
        quelvara_base::log::warn(kSetViewCommandsLog, "Vue={}: not a place", v);
        co_return;
    }
    auto const view = static_cast<std::uint16_t>(v);
    auto& where = engine.location();
    where.last_requested_view = view;
    // Copied because `where` refers to the live location, which the steps below change, while the
    // old place is needed until the end.
    std::optional<std::uint16_t> const c = where.number;

    if (c) {
        // A link must match both the current place and the requested view; the first match wins.
        // Without a current place no link is followed.
        for (auto const& link : engine.world().wam.sub_wams) {
            if (link.from == *c && link.to == view) {
                // The name is copied and the loop left right after the load, because loading
                // replaces the world whose links are being walked.
                std::string const name = link.name;
                engine.set_wam_path(con_script::latin1_bytes(name));
                co_await engine.load_wam(name);
                where.index.reset();
                break;
            }
        }
    }

    // The second size test matters too: a place table longer than the world's own list lets an
    // absent view go on to the place change.
    if (!engine.sys().enhancements.fix(BugFix::AnyDisc) && !world_has_place(engine.world().wam, view)
        && engine.world().place_table.size() <= engine.world().wam.places.size()) {
        // The original game crashed here; its error box is shown instead and
        // the game goes back to the player screen.
        std::string const m = fmt::format("Quelvara crashes here (0x0044a453): no view {}", view);
        quelvara_base::log::error(kEngineTarget, "{}: the original ends here; back to the player screen", m);
        co_await engine.error_box(m);
        engine.flow().state = engine::kBackToPlayers;
        co_return;
    }

    // During an /INIT list the departure view stays as it was, so the chapter's arrival can still
    // use it.
    if (!m_in_init)
        where.departure_view = c.value_or(0);
    where.pending = view;
    co_await engine.do_place_change();

    // The place change may end somewhere else; the requested view is then kept as an override.
    if (where.number == view)
        engine.story().vars.place_looked_up(view);
    else
        where.view_override = v;
    // 0 stands for no previous place, and then an arrival is requested only within an /INIT list.
    // Going from 12 to 20 sets "arriveevue" to 12 and requests an arrival from 12, unless an
    // arrival is already running.
    std::uint16_t const from = c.value_or(0);
    engine.story().vars.set("arriveevue", from);
    engine.story().vars.set("clicperso", 0);
    where.arrival_from_view = from;
    where.arrival_request = (from != 0 || m_in_init) && !m_in_arrival;
}

Task<void> Scripts::run_init_list(Engine& engine)
{
    ++m_init_runs;
    // The list is copied: a Set command may replace the script meanwhile.
    auto init = m_script.init;
    for (auto const& [text, position] : init) {
        co_await exec_set(engine, position, text);
        // A stop, a change of game state or a non-zero "gameover" ends the list at once, before
        // the step that follows each completed item.
        if (engine.stop_requested() || engine.flow().state != engine::kNoExit)
            break;
        if (engine.story().vars.contains("gameover") && engine.story().vars.get("gameover") != 0)
            break;
        co_await after_item(engine);
    }
}

Task<void> Scripts::set_chapter(Engine& engine, std::int32_t v)
{
    // This flag is set further down while a chapter loads and its arrival is scanned, so a chapter
    // command met during that time comes back here.
    if (m_loading_chapter) {
        // A chapter command of a chapter being loaded: the script is
        // replaced without another checkpoint or variable reset.
        if (v < 1 || static_cast<std::uint32_t>(v) == m_chapter)
            co_return;
        quelvara_base::log::info(kSetViewCommandsLog, "chapter {} -> {} (nested)", m_chapter, v);
        m_previous_chapter = static_cast<std::uint8_t>(m_chapter);
        m_chapter = static_cast<std::uint32_t>(v);
        engine.story().chapter = m_chapter;
        std::string name = file_name(engine, m_chapter);
        std::optional<engine::ByteVec> bytes = co_await engine.read(name);
        if (!bytes) {
            quelvara_base::log::warn(kSetViewCommandsLog, "no CON file {}", name);
            co_return;
        }
        // The old script is replaced only once the new file has been read.
        m_script = con_script::ConScript::parse(as_text(*bytes));
        m_script_name = name;
        tell_init_lacks(engine);
        engine.emit(engine::event::ConTextReloaded { name });
        // When a list is already running, it goes on from its own copy and the new script's list
        // is not started from here.
        if (!m_in_init)
            co_await run_init_list(engine);
        co_return;
    }

    // The old value is read before it is overwritten, because the checkpoint is written for the
    // chapter being left.
    std::int32_t const old = engine.story().vars.get("chapter");
    engine.story().vars.set("chapter", v);
    // The variable takes the new value even when the number is below 1 or names the current
    // chapter, and nothing is loaded.
    if (v < 1 || static_cast<std::uint32_t>(v) == m_chapter)
        co_return;
    // Chapters whose /INIT lists change the chapter again nest only so deep.
    auto nesting = engine.enter_chapter_load(v);
    // A refused load returns before the chapter numbers change. The returned object stays alive
    // until this function ends, so nested loads count against it.
    if (!nesting)
        co_return;
    quelvara_base::log::info(kSetViewCommandsLog, "chapter {} -> {}", m_chapter, v);
    m_previous_chapter = static_cast<std::uint8_t>(m_chapter);
    m_chapter = static_cast<std::uint32_t>(v);
    engine.story().chapter = m_chapter;
    // Written before the load below replaces the script. Chapters started from an /INIT list, or
    // while the hold is on, write none.
    if (!m_in_init && !engine.story().checkpoint_hold)
        engine.write_checkpoint(script_state(engine, static_cast<std::uint32_t>(old)));

    m_loading_chapter = true;
    co_await load_con_script(engine, v);
    auto& where = engine.location();
    if (where.number) {
        bool const counting = engine.story().script_running ? true : m_in_timer;
        bool const ran = co_await run_arrival_sel_counted(engine, *where.number, where.departure_view, counting);
        // Cleared before the list runs, so a chapter command in it takes the full path, with its
        // checkpoint and nesting limit. The list runs only if no arrival section did.
        m_loading_chapter = false;
        if (!ran && !m_in_init && !engine.stop_requested() && engine.flow().state == engine::kNoExit)
            co_await run_init_list(engine);
    }
    // Also covers a load without a current place, which skips the block above.
    m_loading_chapter = false;
    // The place is tested again because the list may have changed it. A departure view of 0
    // cancels a pending arrival instead of requesting one.
    if (!m_in_arrival && !m_in_init && where.number) {
        if (where.departure_view != 0) {
            where.arrival_request = true;
            where.arrival_from_view = where.departure_view;
        } else {
            where.arrival_request = false;
        }
    }
}

} // namespace quelvara_engine::scripts
