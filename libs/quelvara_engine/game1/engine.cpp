// The game-1 engine object: events, game-file reads, world loading, the new
// game, the view, the script clocks and the fix switches.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_engine/services/settings.h"

#include "quelvara_data/files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quelvara_engine::engine {

namespace {

// Game texts are Latin-1 bytes, one byte a character.
std::string_view latin1_view(ByteVec const& bytes)
{
    // The view borrows the vector's bytes without copying them, so it must not outlive the vector;
    // the parsers in load_wam are given it while their list is still a live local.
    return std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

constexpr char kEngineLog[] = "quelvara_engine::engine";

std::string debug_quoted(std::string_view latin1)
{
    std::string out = "\"";
    for (char c : latin1) {
        // Plain char may be signed, in which case 0xE9 would be negative, pass the test below 0x20
        // and be written as a control byte.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", u);
        } else {
            quelvara_base::append_utf8(out, static_cast<char32_t>(u));
        }
    }
    return out + "\"";
}

std::string letter(char32_t c)
{
    // The character is put between single quotes as UTF-8, with none of the escaping that
    // debug_quoted does.
    std::string out = "'";
    quelvara_base::append_utf8(out, c);
    return out + "'";
}

// An absent text gives None and an empty one gives Some(""), so the log keeps the two apart.
std::string optional_text(std::optional<std::string> const& s) { return s ? "Some(" + debug_quoted(*s) + ")" : "None"; }

// Visitor for debug_text with one overload per alternative of Event. A new event struct needs its
// own overload here, or std::visit does not compile.
struct DebugText {
    std::string operator()(event::WamLoaded const& e) const { return "WamLoaded(" + debug_quoted(e.name) + ")"; }
    std::string operator()(event::PlaceEntered const& e) const
    {
        // In a fmt format string a doubled brace stands for one literal brace, so the text comes
        // out as PlaceEntered { wam: "...", place: 1 }.
        return fmt::format("PlaceEntered {{ wam: {}, place: {} }}", debug_quoted(e.wam), e.place);
    }
    std::string operator()(event::Video const& e) const
    {
        return fmt::format("Video {{ name: {}, frames: {}, sprites: {} }}", debug_quoted(e.name), e.frames, e.sprites);
    }
    std::string operator()(event::ChapterLoaded const& e) const { return fmt::format("ChapterLoaded({})", e.chapter); }
    std::string operator()(event::Section const& e) const
    {
        return fmt::format("Section {{ chapter: {}, id: {}, kind: {} }}", e.chapter, e.id, debug_quoted(e.kind));
    }
    std::string operator()(event::Set const& e) const { return "Set(" + debug_quoted(e.text) + ")"; }
    std::string operator()(event::Line const& e) const
    {
        return fmt::format("Line {{ section: {}, letter: {}, speaker: {} }}", e.section, letter(e.letter), debug_quoted(e.speaker));
    }
    std::string operator()(event::Music const& e) const { return fmt::format("Music({})", e.track); }
    std::string operator()(event::NewSound const& e) const { return fmt::format("NewSound({}, {})", e.id, debug_quoted(e.name)); }
    std::string operator()(event::GameOver const& e) const { return fmt::format("GameOver({})", e.value); }
    std::string operator()(event::Voice const& e) const { return "Voice(" + debug_quoted(e.name) + ")"; }
    std::string operator()(event::LinePlayed const& e) const
    {
        return fmt::format("LinePlayed {{ section: {}, letter: {}, video: {}, frames: {}, voice: {}, subtitles: {} }}",
            e.section, letter(e.letter), optional_text(e.video), e.frames, e.voice, e.subtitles);
    }
    std::string operator()(event::SubjectMenu const& e) const
    {
        // fmt writes the 8-bit subject numbers as integers, not characters: subjects 1, 4 and 7
        // with nothing chosen give "subjects: [1, 4, 7], chosen: None".
        return fmt::format("SubjectMenu {{ perso: {}, subjects: [{}], chosen: {} }}", e.perso, fmt::join(e.subjects, ", "),
            e.chosen ? fmt::format("Some({})", *e.chosen) : std::string("None"));
    }
    std::string operator()(event::Menu const& e) const { return "Menu(" + debug_quoted(e.name) + ")"; }
    std::string operator()(event::CheckpointWritten const& e) const { return "CheckpointWritten(" + debug_quoted(e.name) + ")"; }
    std::string operator()(event::CheckpointLoaded const& e) const { return "CheckpointLoaded(" + debug_quoted(e.name) + ")"; }
    std::string operator()(event::Puzzle const& e) const
    {
        return fmt::format("Puzzle {{ id: {}, result: {} }}", e.id, e.result);
    }
    std::string operator()(event::ErrorBox const& e) const { return "ErrorBox(" + debug_quoted(e.text) + ")"; }
    std::string operator()(event::ConTextReloaded const& e) const { return "ConTextReloaded(" + debug_quoted(e.name) + ")"; }
};

} // namespace

std::string debug_text(Event const& event) { return std::visit(DebugText {}, event); }

Options Options::original_game()
{
    // Starts from the default options, so the loader, the hooks, the store and the start mode stay
    // at their defaults and only the fields set below differ.
    Options o;
    o.enhancements = sys::Enhancements::original();
    o.subtitles = false;
    o.original = true;
    return o;
}

// ---------------------------------------------------------------- creation and services

Engine::Engine(sys::SharedSys sys, std::shared_ptr<GameData> game, hooks::SharedLoader loader)
    : m_sys(std::move(sys))
    , m_game(std::move(game))
    , m_loader(std::move(loader))
    , m_store(std::make_shared<MemStore>())
    , m_mixer(m_sys->mixer)
    , m_clock_base(std::make_shared<std::uint64_t>(m_sys->time))
    , m_music(*m_sys)
    , m_ambient_output(m_sys->mixer)
{
    // The lambda keeps a bare pointer to this engine. That holds because the engine cannot be
    // copied or assigned and owns the ambient sounds itself.
    m_ambient.set_clock([this] { return spinning_clock(); });
    // The HD view takes from the layer which of its pixels sprites changed.
    m_hd.set_changed_rect([this](std::uint64_t since) -> std::optional<Warp::PanoramaRect> {
        // When every view is drawn whole, the layer is not asked at all and the HD view gets no
        // rectangle, the same answer as when the layer cannot give one.
        auto const rect = m_views_drawn_whole ? std::nullopt : m_place_view.changed_since(since);
        if (!rect)
            return std::nullopt;
        return Warp::PanoramaRect { rect->column_first, rect->column_end, rect->row_first, rect->row_end };
    });
    // The first place decodes into memory the state wrote before any frame.
    m_place_view.panorama_memory().pixels = std::exchange(m_sys->first_place_memory.panorama, {});
    // As with the panorama memory above, std::exchange leaves an empty value in the shared Sys, so
    // this memory has one owner from here on.
    m_place_view.keep_layer_memory(std::exchange(m_sys->first_place_memory.layer, {}));
    // The HD preparation's memory may still be being written: taken when
    // the first HD view needs it.
    m_hd_prep_ahead = std::move(m_sys->first_place_memory.hd_prep);
    // Set after the memory has been moved out, so whoever reads the flag finds the hand-over
    // finished.
    m_sys->first_place_memory.taken = true;
    // The script clocks work on the low 32 bits of the game time. With the three bases equal to
    // now and the offsets at 0, "chaptertime", "time1" and "time2" all start from 0.
    auto now = static_cast<std::uint32_t>(m_sys->time);
    m_chapter_base = m_time1_base = m_time2_base = now;
}

void Engine::emit(Event event)
{
    // The text is made before the event is moved into the sink; after the move its strings could
    // be empty. Without a sink the event is only logged.
    quelvara_base::log::info(kEngineLog, "{}", debug_text(event));
    if (m_events)
        m_events->push_back(std::move(event));
}

ui::MenuRecordTable* Engine::menu_table()
{
    // With this fix on there is no lasting table, so callers must be ready for a null pointer.
    if (fix(5))
        return nullptr;
    // For example, 10 records a menu give rows of 1 + 8 * 10 = 81 bytes. While the width stays the
    // same the table is kept between calls, and so are the records in it.
    std::size_t const width = 1 + 8 * std::size_t(m_game->build().menu_records);
    if (m_menu_table.row_width() != width)
        m_menu_table = ui::MenuRecordTable(width);
    return &m_menu_table;
}

std::optional<Engine::ChapterNesting> Engine::enter_chapter_load(std::int32_t chapter)
{
    // With a limit of 8, loads are let in at depths 0 to 7 and the next one is refused with an
    // empty result. The caller must hold the guard for as long as its load runs, since the guard's
    // destruction lowers the depth again.
    if (m_chapter_depth >= kMaxChapterNesting) {
        quelvara_base::log::error(kEngineLog, "chapter {}: chapter changes nested {} deep without a frame; this one is dropped",
            chapter, m_chapter_depth);
        return std::nullopt;
    }
    // The temporary guard raises the depth once. Moving it into the optional clears its engine
    // pointer, so its own destruction does not lower the depth.
    return ChapterNesting(*this);
}

// ---------------------------------------------------------------- game files

Task<void> Engine::prefetch(std::vector<std::string> names)
{
    co_await m_loader->prefetch(*m_game, std::move(names));
}

// The name is taken by value because the coroutine may be suspended while the caller's string goes
// away. The file is first made ready through the loader, then its bytes come from the read-ahead
// map or, failing that, from the game data.
Task<std::optional<ByteVec>> Engine::read(std::string name)
{
    // Names come from world files and scripts: one that would leave the game
    // folder is refused like a missing file.
    if (!stays_in_game_folder(name)) {
        quelvara_base::log::warn(kEngineLog, "{}: leaves the game folder; not read", name);
        co_return std::nullopt;
    }
    std::vector<std::string> names;
    names.push_back(name);
    co_await prefetch(std::move(names));
    std::optional<ByteVec> bytes;
    // The lookup needs the exact spelling: a name written in another letter case misses the map
    // and is read from the game data.
    if (auto kept = m_read_ahead.find(name); kept != m_read_ahead.end()) {
        bytes = std::move(kept->second);
        // The bytes have been moved out, so the entry must go too; otherwise a second read of the
        // same name would find an empty vector and take the file for an emptied one.
        m_read_ahead.erase(kept);
    } else {
        bytes = m_game->read(name);
    }
    if (!bytes)
        tell_unread(name);
    // An empty file is a successful read with zero bytes and is not reported here; callers that
    // care pass the result to tell_if_emptied.
    co_return bytes;
}

void Engine::tell_unread(std::string_view path)
{
    auto const trouble = unread_trouble(path);
    if (trouble == quelvara_base::Trouble::NotFound) {
        quelvara_base::log::warn(kEngineLog, "{} not found", path);
        return;
    }
    // A file that is there but cannot be read is damage whether or not the
    // game may do without it; a missing one is for the caller to judge.
    quelvara_base::log::warn(kEngineLog, "{}: {}", path, quelvara_base::message(trouble));
    (void)file_notice(path, trouble);
}

Task<std::optional<ByteVec>> Engine::read_beside(std::string name)
{
    co_return co_await m_loader->read_beside(m_game->source(), std::move(name));
}

void Engine::set_wam_path(std::string_view name)
{
    // At most kWamPathSize - 1 bytes are kept, which leaves room for the NUL. "quelv1.wam" becomes
    // "wam\quelv1.wam", 14 bytes with the NUL at index 14. Bytes of a longer earlier path may
    // remain behind the NUL, where wam_path does not look.
    std::string full = "wam\\" + std::string(name);
    std::size_t n = std::min<std::size_t>(full.size(), kWamPathSize - 1);
    std::memcpy(m_wam_path.data(), full.data(), n);
    m_wam_path[n] = '\0';
}

std::string_view Engine::wam_path() const
{
    // The view points into the engine's own buffer, so a later set_wam_path changes the text under
    // it; copy it to keep it.
    return std::string_view(m_wam_path.data(), ::strnlen(m_wam_path.data(), kWamPathSize));
}

quelvara_base::Trouble Engine::unread_trouble(std::string_view path) const
{
    // The source is asked first because it can give the exact reason. Only without one does the
    // answer rest on whether the game knows the file: known means not readable, unknown means not
    // found.
    if (auto source = m_game->source())
        if (auto reason = quelvara_data::unreadable_reason(*source, path))
            return quelvara_base::trouble_of(*reason);
    return m_game->contains(path) ? quelvara_base::Trouble::NotReadable : quelvara_base::Trouble::NotFound;
}

void Engine::tell_if_emptied(std::string_view path, std::optional<ByteVec> const& bytes)
{
    // An absent result is passed over in silence, since read has already reported it through
    // tell_unread.
    if (bytes && bytes->empty())
        (void)file_notice(path, quelvara_base::Trouble::Empty);
}

void Engine::tell_list_lacks(std::string_view shown, std::string_view lack, std::string_view misses)
{
    (void)file_notice(shown, quelvara_base::Trouble::NotValid, fmt::format("it has no {}, so it may be cut short; {}", lack, misses));
}

bool Engine::file_notice(std::string_view shown, quelvara_base::Trouble trouble, std::string detail)
{
    // The result tells the caller whether the notice took the message over. load_wam relies on
    // this to choose between the notice and the original's error box.
    if (!m_sys->enhancements.fix(BugFix::FileNotices))
        return false;
    // The name is put in lower case, so the same file is named alike whether a caller wrote
    // "WAM\..." or "wam\...".
    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(quelvara_base::ascii_lowercase(shown), trouble, std::move(detail)));
    return true;
}

std::string wam_open_fail_text(std::string_view name)
{
    // Without a NUL, find gives npos and substr then takes the whole name.
    auto nul = name.find('\0');
    return fmt::format("Fichier introuvable : {}", name.substr(0, nul));
}

std::string startup_logo_error_text(BuildFacts const& build, std::string_view logo)
{
    // Only the logo's name is put in lower case; a folder given by the build is used as written.
    // With the default folder, "LOGO.HNM" gives "Fichier introuvable : ubb_vue\logo.hnm".
    return fmt::format("Fichier introuvable : {}{}", build.logo_folder.value_or("ubb_vue\\"),
        quelvara_base::ascii_lowercase(logo));
}

// Every return of false comes before m_world is changed, so a failed load leaves the former world
// whole. Once the world file is accepted, its companion lists are optional: a missing one is
// reported by read and leaves its part empty, and the load still succeeds. Callers set the path
// with set_wam_path first, because the messages name wam_path() and not this argument.
Task<bool> Engine::load_wam(std::string name)
{
    std::string path = "WAM\\" + name;
    // With this fix on, the file may come from any disc. Otherwise it must be on the current disc,
    // or it is not read at all.
    bool any_disc = fix(10);
    std::optional<ByteVec> bytes;
    bool other_disc = false;
    if (any_disc) {
        bytes = co_await read(path);
    } else if (m_game->on_disc(path, m_world.current_disc)) {
        // The disc choice is meant for this one read alone: it is switched on just before and off
        // again as soon as the awaited read returns, before the bytes are judged.
        m_game->set_disc_copy(true, m_world.current_disc);
        bytes = co_await read(path);
        m_game->set_disc_copy(false, m_world.current_disc);
    } else {
        quelvara_base::log::warn(kEngineLog, "{} not on disc {}", path, m_world.current_disc);
        // The file is still not read here. This only notes that the game has it elsewhere, so that
        // the notice can say "not on disc 2" instead of leaving the cause open.
        other_disc = m_game->contains(path);
    }
    if (!bytes) {
        // With the fixes, the world file is told with what is wrong with it,
        // whichever disc holds it; the original's box names only its path.
        std::string detail = other_disc ? fmt::format("not on disc {}", m_world.current_disc) : std::string();
        // file_notice runs first, and its false means that notices are switched off. The box then
        // appears only when the disc rule is in force too; with any disc allowed, the failure is
        // left to the log.
        if (!file_notice(wam_path(), unread_trouble(path), std::move(detail)) && !any_disc)
            co_await error_box(wam_open_fail_text(wam_path()));
        co_return false;
    }
    // An emptied world file is read as a world of no place; the original
    // goes on with it, and so does the fixed game, telling it.
    if (bytes->empty())
        (void)file_notice(wam_path(), quelvara_base::Trouble::Empty);
    // A world file cut short reads as a smaller world in the original, with
    // places, exits or characters missing and no word. The fixed game
    // refuses it as it refuses one it cannot read: the world stays as it
    // was, and the notice says where the file ends.
    if (!bytes->empty() && m_sys->enhancements.fix(BugFix::FileNotices)) {
        // Wam::read gives an error for a file that ends early, while Wam::parse in the other
        // branch takes what it can. An empty file goes to parse whatever the switch says.
        auto whole = quelvara_data::wam::Wam::read(*bytes);
        if (!whole) {
            std::string detail = quelvara_data::wam::message(whole.error());
            // Logged before the next call moves the detail away.
            quelvara_base::log::warn(kEngineLog, "{}: cut short: {}", path, detail);
            (void)file_notice(wam_path(), quelvara_base::Trouble::Cut, std::move(detail));
            co_return false;
        }
        m_world.wam = std::move(*whole);
    } else {
        m_world.wam = quelvara_data::wam::Wam::parse(*bytes);
    }
    m_has_world = true;
    // Kept in upper case without the folder, so "quelv1.wam" is stored, and reported by the event
    // below, as "QUELV1.WAM".
    m_world.wam_name = quelvara_base::ascii_uppercase(name);
    // Must follow the assignment of m_world.wam, whose places it copies.
    record_place_table();
    // Cleared first, so that a world without a centre file does not keep the name of the former
    // world's one.
    m_world.centre_list.clear();
    // The centre file is the third entry of the world's names; the size test must stand before the
    // access to index 2.
    if (m_world.wam.names.size() >= 3 && !m_world.wam.names[2].empty()) {
        std::string centre_name = "SPRLIST\\" + m_world.wam.names[2];
        std::optional<ByteVec> text = co_await read(centre_name);
        if (text)
            quelvara_data::wam::parse_centre_vue(*text, m_world.ambient_centres);
        // The name is kept only when the file held bytes; an emptied file is told below and leaves
        // centre_list empty.
        if (text && !text->empty())
            m_world.centre_list = centre_name;
        tell_if_emptied(centre_name, text);
    }
    // The former world's sprites go before the new list is looked for, so a world that names no
    // list, or whose list is missing, has none.
    m_world.place_sprites.clear();
    m_world.place_sprites_unended = false;
    m_world.wsprframe_rows.fill(0);
    if (!m_world.wam.sprite_list.empty()) {
        std::string const list_name = "SPRLIST\\" + m_world.wam.sprite_list;
        std::optional<ByteVec> list = co_await read(list_name);
        if (list) {
            m_world.place_sprites = quelvara_data::sprite_list::parse_sprite_list(latin1_view(*list));
            // A list without its end is still used as far as it was parsed; the flag only records
            // the fact beside it.
            m_world.place_sprites_unended = !quelvara_data::sprite_list::sprite_list_has_end(latin1_view(*list));
            // The fresh list knows nothing of earlier hide_perso calls. Without this step, hidden
            // characters would reappear whenever a world is loaded.
            quelvara_data::sprite_list::apply_hidden(m_world.place_sprites, m_bar.hidden_characters);
        }
        tell_if_emptied(list_name, list);
    }
    m_world.film_sprites.clear();
    if (!m_world.wam.film_sprite_list.empty()) {
        std::string const list_name = "SPRLIST\\" + m_world.wam.film_sprite_list;
        std::optional<ByteVec> list = co_await read(list_name);
        if (list)
            m_world.film_sprites = quelvara_data::sprite_list::parse_spf_list(latin1_view(*list));
        tell_if_emptied(list_name, list);
    }
    // Sent last, when the world and its lists are in place; no failed load reaches it.
    emit(event::WamLoaded { m_world.wam_name });
    co_return true;
}

void Engine::record_place_table()
{
    // Rows are added but never removed. If an earlier world had 4 exits at a place and this one
    // has 2, entries 0 and 1 are overwritten while 2 and 3 keep the earlier exits.
    if (m_world.place_table.size() < m_world.wam.places.size())
        m_world.place_table.resize(m_world.wam.places.size());
    for (std::size_t p = 0; p < m_world.wam.places.size(); ++p) {
        auto const& exits = m_world.wam.places[p].transitions;
        auto& row = m_world.place_table[p];
        // The row must be at least as long as the exits before the copy below, which writes
        // through plain iterators and does not grow it.
        if (row.size() < exits.size())
            row.resize(exits.size());
        std::copy(exits.begin(), exits.end(), row.begin());
    }
}

quelvara_data::wam::Transition Engine::place_table_entry(std::size_t row, std::size_t col) const
{
    // The row is tested before it is indexed to ask for its length. The exit is returned by value,
    // so it stays good when the table grows later.
    if (row < m_world.place_table.size() && col < m_world.place_table[row].size())
        return m_world.place_table[row][col];
    return {};
}

// With keep set, the guests, hidden characters, view angles, inventory and icon overrides survive;
// the bar's scroll, the disc, the two script variables and the pending moves are reset either way.
// On a false result those resets have already happened.
Task<bool> Engine::new_game(hooks::ScriptHooks& hooks, bool keep)
{
    // This must come before load_wam, which applies hidden_characters to the new world's sprite
    // list.
    if (!keep) {
        m_bar.guests.clear();
        m_bar.hidden_characters.clear();
        m_bar.guests_shown = true;
    }
    m_bar.bar_state.scroll = 0;
    // Set before the load, since load_wam may accept the world file only from the current disc.
    m_world.current_disc = 1;
    m_story.vars.set("zoom", 0);
    m_story.vars.set("newsound", 0);
    // Both requests are cleared here so that the test after chapter_loaded sees only what was
    // asked for since.
    m_location.pending.reset();
    m_location.arrival_request = false;
    if (!keep)
        set_view(0.0f, 0.0f);
    set_wam_path("quelv1.wam");
    // (The awaited results are kept in variables: GCC 12 mishandles an
    // await inside a condition.)
    std::string first_world = "QUELV1.WAM";
    bool loaded = co_await load_wam(first_world);
    if (!loaded) {
        quelvara_base::log::error(kEngineLog, "cannot start a new game: {} missing", "QUELV1.WAM");
        co_return false;
    }
    m_story.chapter = 1;
    if (!keep) {
        m_bar.inventory = { 257 };
        m_bar.icon_overrides.clear();
    }
    m_location.departure_view = 1;
    // The chapter number, the inventory and the departure view are set before the hook runs, so
    // the hook finds them ready. It may ask for a place itself; place 1 is taken only when it left
    // both requests unset.
    co_await hooks.chapter_loaded(*this, 1, keep);
    if (!m_location.pending && !m_location.arrival_request)
        m_location.pending = 1;
    m_location.arrival_from_departure = true;
    co_return true;
}

// ---------------------------------------------------------------- view and input

void Engine::set_view(float yaw, float pitch)
{
    // Steps queued for the old angles are dropped; left in the queue, they would be added to the
    // new ones.
    m_view.view_key_steps.clear();
    m_view.view_yaw = yaw;
    m_view.view_pitch = pitch;
    m_view.view_stale = true;
    // The warp has its own copy of the angles, which must match the view's; the dirty mark makes
    // it take them up.
    m_view.warp.yaw = yaw;
    m_view.warp.pitch = pitch;
    m_view.warp.dirty = true;
}

void Engine::poll_view_keys_with(bool suppress, bool arrows)
{
    if (suppress)
        return;
    using sys::Key;
    struct Row {
        std::uint8_t bit;
        std::uint8_t function;
        Key::Tag arrow;
    };
    // Each direction has a function key and an arrow key: F5 left, F6 right, F8 down, F7 up. F5
    // and F8 held together give kViewKeyLeft | kViewKeyDown.
    static constexpr Row kRows[] = {
        { kViewKeyLeft, 5, Key::Tag::Left },
        { kViewKeyRight, 6, Key::Tag::Right },
        { kViewKeyDown, 8, Key::Tag::Down },
        { kViewKeyUp, 7, Key::Tag::Up },
    };
    auto held = [&](Key k) { return std::find(m_sys->keys.begin(), m_sys->keys.end(), k) != m_sys->keys.end(); };
    // All directions held in a frame go into one byte, so a diagonal is queued as one step and not
    // as two.
    std::uint8_t bits = 0;
    for (auto const& row : kRows) {
        if (held(Key::function(row.function)) || (arrows && held(Key::of(row.arrow))))
            bits |= row.bit;
    }
    if (bits != 0)
        m_view.view_key_steps.push_back(bits);
}

void Engine::end_of_move_input()
{
    if (!m_location.moved)
        return;
    // The latch is cleared at once, so the queue is emptied a single time for each move.
    m_location.moved = false;
    bool left_press = false;
    // The whole queue is taken, up to its end; of everything in it only a press of button 0 is
    // remembered, and the rest is dropped.
    while (auto input = m_sys->poll_event_paired()) {
        if (input->first.tag == sys::Input::Tag::Press && input->first.button == 0)
            left_press = true;
    }
    poll_view_keys_with(left_press, false);
    if (!left_press)
        m_view.pointer.refresh(sys_pointer(), m_sys->pointer_locked);
    input_flags_reset();
}

void Engine::input_flags_reset()
{
    // Presses and requests noted before this point are forgotten in Sys, the interface and the bar
    // alike, so they cannot act on what comes next.
    m_sys->double_click().fired = false;
    m_sys->double_click().film_skip = false;
    m_ui.menu_request = false;
    m_bar.bar_open = false;
    m_ui.right_press_latch = false;
}

// ---------------------------------------------------------------- script clocks

std::uint32_t Engine::spinning_clock()
{
    // Calls at an unchanged game time each return one more than the last, so a loop that polls the
    // clock without yielding a frame still sees it move. With the base at 1000, three calls at
    // time 1500 give 500, 501 and 502, and a call at time 1516 gives 516.
    std::uint64_t now = m_sys->time;
    if (m_spin_last && *m_spin_last == now)
        ++m_spin_repeat;
    else
        m_spin_repeat = 0;
    m_spin_last = now;
    return static_cast<std::uint32_t>(now + m_spin_repeat - *m_clock_base);
}

void Engine::update_con_clocks()
{
    auto now = static_cast<std::uint32_t>(m_sys->time);
    // "random" is the low 8 bits of the milliseconds since the clock base, 0 to 255: after 1300 ms
    // it is 1300 - 5 * 256 = 20.
    m_story.vars.set("random", static_cast<std::int32_t>((now - static_cast<std::uint32_t>(*m_clock_base)) & 255u));
    // Whole seconds, rounded down, so 5999 ms read as 5. The subtraction is unsigned and stays
    // right when the 32-bit time wraps past the base.
    m_story.vars.set("chaptertime", static_cast<std::int32_t>((now - m_chapter_base) / 1000u));
    // The offset is what the clock already showed when its base was set: an offset of 40 and 2500
    // ms since the base give 42.
    m_story.vars.set("time1", static_cast<std::int32_t>((now - m_time1_base) / 1000u + static_cast<std::uint32_t>(m_time1_offset)));
    m_story.vars.set("time2", static_cast<std::int32_t>((now - m_time2_base) / 1000u + static_cast<std::uint32_t>(m_time2_offset)));
}

void Engine::rebase_con_clocks()
{
    std::uint64_t now = m_sys->time;
    *m_clock_base = now;
    // The values the scripts see now become the offsets, so both clocks count on from them: a
    // "time1" of 40 reads 43 three seconds later. The chapter clock has no offset and starts again
    // from 0.
    m_time1_offset = m_story.vars.get("time1");
    m_time2_offset = m_story.vars.get("time2");
    m_chapter_base = m_time1_base = m_time2_base = static_cast<std::uint32_t>(now);
}

void Engine::rebase_chapter_clock() { m_chapter_base = static_cast<std::uint32_t>(m_sys->time); }

void Engine::restart_time2()
{
    // The variable "time2" itself keeps its old value until update_con_clocks next runs.
    m_time2_base = static_cast<std::uint32_t>(m_sys->time);
    m_time2_offset = 0;
}

void Engine::restart_time1()
{
    m_story.vars.set("testtime1", 0);
    m_time1_base = static_cast<std::uint32_t>(m_sys->time);
    m_time1_offset = 0;
}

void Engine::set_script_clock(int n, std::int32_t seconds)
{
    auto now = static_cast<std::uint32_t>(m_sys->time);
    // Any n other than 2 selects the first clock.
    std::uint32_t& base = n == 2 ? m_time2_base : m_time1_base;
    std::int32_t& carried = n == 2 ? m_time2_offset : m_time1_offset;
    std::uint32_t const span = static_cast<std::uint32_t>(seconds) * 1000u;
    // The old offset has to go first, or the second branch below would add it to the new reading.
    carried = 0;
    // The base is moved back by the wanted span when the game has run that long. At now = 50000,
    // 20 seconds put the base at 30000, which reads 20. For 90 seconds the span of 90000 exceeds
    // now, so 90 is carried as an offset and the base is now.
    if (span >= now) {
        carried = seconds;
        base = now;
    } else {
        base = now - span;
    }
}

void Engine::show_perso(std::int32_t id)
{
    // Two records are kept in step: the bar's list, which load_wam applies to later worlds, and
    // the active mark in the present world's sprites. The layer is then rebuilt so that the change
    // shows.
    std::erase(m_bar.hidden_characters, id);
    quelvara_data::sprite_list::set_perso_active(m_world.place_sprites, id, true);
    recomposite_sprite_layer();
}

void Engine::hide_perso(std::int32_t id)
{
    // The list keeps at most 256 ids, as checkpoints do.
    if (m_bar.hidden_characters.size() < 256 && std::find(m_bar.hidden_characters.begin(), m_bar.hidden_characters.end(), id) == m_bar.hidden_characters.end())
        m_bar.hidden_characters.push_back(id);
    // Done even when the id was already listed or the list is full, so the character leaves the
    // present world in either case.
    quelvara_data::sprite_list::set_perso_active(m_world.place_sprites, id, false);
    recomposite_sprite_layer();
}

bool Engine::inventory_remove(std::int32_t object)
{
    auto it = std::find(m_bar.inventory.begin(), m_bar.inventory.end(), object);
    if (it == m_bar.inventory.end())
        return false;
    // The bar is given a position, not the object's number, so one entry is meant even when the
    // object is held twice.
    return bar::inventory_remove_at(*this, static_cast<std::size_t>(it - m_bar.inventory.begin()));
}

void Engine::restart_script_clock()
{
    m_time1_base = static_cast<std::uint32_t>(m_sys->time);
    m_time1_offset = 0;
    m_time2_offset = 0;
}

// ---------------------------------------------------------------- settings and players

void Engine::load_settings(std::uint32_t volumes, sys::Enhancements enhancements, bool subtitles_on)
{
    // The arguments are only defaults: the stored volumes and subtitles switch replace them when
    // settings exist.
    std::uint32_t word = volumes;
    m_settings.subtitles = subtitles_on;
    if (auto stored = Settings::load(*m_store)) {
        word = stored->volumes;
        m_settings.subtitles = stored->subtitles;
        m_settings.orvi3d_mode2 = stored->orvi3d_mode2;
        m_settings.music_on_disk = stored->music_on_disk;
    }
    m_sys->enhancements = enhancements;
    // Comes last and is called once, with whichever volume word was chosen, so that the default
    // levels never take effect before the stored ones.
    commit_sound_volumes(word);
}

bool Engine::save_settings()
{
    // The stored settings are read back first and only the engine's own fields replaced; building
    // them afresh would lose the others.
    Settings settings = Settings::load(*m_store).value_or(Settings {});
    settings.subtitles = m_settings.subtitles;
    settings.orvi3d_mode2 = m_settings.orvi3d_mode2;
    // While the original's start volumes are in use, the volumes already stored are left as they
    // were.
    if (!m_settings.start_volumes)
        settings.volumes = m_settings.volume_word;
    settings.music_on_disk = m_settings.music_on_disk;
    return Settings::save(settings, *m_store);
}

void Engine::commit_sound_volumes(std::uint32_t word)
{
    // The word must be stored before apply_volumes, which takes no argument. As an example,
    // 0x6E6E6E7F is master 127 (the lowest byte) with music, effects and voices at 110.
    m_settings.volume_word = word;
    m_settings.start_volumes = false;
    apply_volumes();
    // Read after apply_volumes, which brings the music level up to date; taken earlier, it would
    // be the former one.
    m_settings.music_restore_level = m_settings.music_full_level;
    m_music.set_full_level(m_settings.music_full_level);
}

void Engine::original_start_values()
{
    // The levels are set one by one and not through commit_sound_volumes, which would clear
    // start_volumes and let save_settings store them.
    m_settings.volume_word = kDefaultVolumeWord;
    m_settings.start_volumes = true;
    m_mixer.set_master(127);
    m_settings.music_full_level = 110;
    m_settings.effects_volume = 110;
    m_settings.voices_volume = 110;
    // The music and ambient players keep levels of their own, so they are set here along with the
    // engine's settings.
    m_music.fade_mut().full_level = 110;
    m_music.set_new_sound_volume(110);
    m_ambient.set_effects_volume(110);
    m_settings.settings_byte = 0;
}

} // namespace quelvara_engine::engine
