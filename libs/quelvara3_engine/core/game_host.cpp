// The game as the scenario script's host: what each interpreter operation
// does to game 3 (and, where built, to the 2004 edition).
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/chapter.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

namespace {

namespace wf = quelvara2_data::wam; // the world files
namespace dn = quelvara2_data::defnames;

// The definitions' sections a world's names are resolved in.
constexpr std::array<std::uint8_t, 3> kNameSections { 0, 1, 4 };

// Whether `names` lists the names of those sections of `defs`, each section
// ended by an empty one.
bool same_names(std::vector<std::string> const& names, dn::DefNames const& defs)
{
    std::size_t at = 0;
    for (auto section : kNameSections) {
        for (auto const& entry : defs.entries(section)) {
            if (at >= names.size() || names[at] != entry.name)
                return false;
            ++at;
        }
        if (at >= names.size() || !names[at].empty())
            return false;
        ++at;
    }
    return at == names.size();
}

std::vector<std::string> names_of(dn::DefNames const& defs)
{
    std::vector<std::string> names;
    for (auto section : kNameSections) {
        for (auto const& entry : defs.entries(section))
            names.push_back(entry.name);
        names.emplace_back();
    }
    return names;
}

// The definitions as a world's names see them, noting a name they lack.
struct WatchedNames {
    dn::DefNames const& defs;
    bool& unresolved;

    std::expected<std::size_t, dn::NameError> id(std::uint8_t section, std::string_view name) const
    {
        auto found = defs.id(section, name);
        if (!found)
            unresolved = true;
        return found;
    }
};

// Worlds parsed in this process, by the bytes of their files: a place
// entered again, by this game or a later one, copies its parsed world instead
// of parsing the file again, and the copy of its names resolved when the
// game's definitions have the same names as those they were resolved with.
// An entry serves only the very same bytes, and only worlds whose parsing
// logged nothing are kept (no chunk skipped, none cut short), their resolved
// copy only when every name was found, so a game's world and log are those a
// fresh parse gives. The oldest go first when the worlds kept, with their
// files, would pass a bound.
class KeptWorlds {
public:
    // The world of a file, its names resolved through `defs` when given, as
    // Wam::apply_defnames does (which logs the names it cannot resolve).
    std::expected<wf::Wam, wf::WamError> load(std::span<const std::uint8_t> bytes, dn::DefNames const* defs)
    {
        std::string_view const key(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        std::size_t const hash = std::hash<std::string_view> {}(key);
        std::optional<wf::Wam> world;
        bool kept = false;
        {
            std::scoped_lock const hold(m_lock);
            if (auto const* entry = find(hash, key)) {
                if (defs && entry->resolved && same_names(entry->names, *defs))
                    return *entry->resolved;
                world = entry->wam;
                kept = true;
            }
        }
        std::optional<wf::Wam> raw; // a world to keep as parsed
        if (!kept) {
            auto parsed = wf::Wam::parse(bytes);
            if (!parsed)
                return parsed;
            if (!parsed->cut && parsed->skipped == 0 && bytes.size() + parsed->footprint() <= kMostBytes / 8)
                raw = *parsed;
            world = std::move(*parsed);
        }
        bool unresolved = false;
        if (defs)
            world->apply_defnames(WatchedNames { *defs, unresolved });
        if (kept || raw) {
            std::scoped_lock const hold(m_lock);
            Kept* entry = find(hash, key);
            if (!entry && raw) {
                std::size_t const size = bytes.size() + raw->footprint();
                make_room(size);
                m_worlds.push_back(Kept { hash, size, std::string(key), std::move(*raw), {}, {} });
                m_bytes += size;
                entry = &m_worlds.back();
            }
            if (entry && defs && !unresolved && !entry->resolved) {
                std::size_t const size = world->footprint();
                make_room(size, entry);
                entry->names = names_of(*defs);
                entry->resolved = *world;
                entry->size += size;
                m_bytes += size;
            }
        }
        return std::move(*world);
    }

private:
    // A game has a few dozen places, whose files and worlds take some
    // megabytes.
    static constexpr std::size_t kMostWorlds = 64;
    static constexpr std::size_t kMostBytes = 32u << 20;
    struct Kept {
        std::size_t hash = 0;
        std::size_t size = 0; // the file's bytes and the worlds' footprints
        std::string bytes;
        wf::Wam wam;                      // as parsed
        std::vector<std::string> names;   // what `resolved` was resolved with (same_names)
        std::optional<wf::Wam> resolved;  // every name found
    };

    Kept* find(std::size_t hash, std::string_view key)
    {
        for (auto& kept : m_worlds) {
            if (kept.hash == hash && kept.bytes == key)
                return &kept;
        }
        return nullptr;
    }

    // Drops the oldest worlds until `size` more bytes fit, stopping at
    // `spared` (the bound is then passed by one world at most, until the
    // next one kept).
    void make_room(std::size_t size, Kept const* spared = nullptr)
    {
        while (!m_worlds.empty() && &m_worlds.front() != spared
            && (m_worlds.size() >= kMostWorlds || m_bytes + size > kMostBytes)) {
            m_bytes -= m_worlds.front().size;
            m_worlds.pop_front();
        }
    }

    std::mutex m_lock;
    std::deque<Kept> m_worlds; // oldest first
    std::size_t m_bytes = 0;   // the sizes of those kept
};

KeptWorlds& kept_worlds()
{
    static KeptWorlds worlds;
    return worlds;
}

} // namespace

std::optional<std::vector<std::uint8_t>> Game::read_chapter(std::uint8_t chapter)
{
    auto path = fmt::format("scenar/chapi{:03}.con", chapter);
    auto bytes = m_files.read(path);
    if (bytes && bytes->empty())
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(path), quelvara_base::Trouble::Empty, "the chapter cannot be played"));
    // A chapter cut short is told; what is left of it is still played, as
    // far as its script goes, so that the player keeps the menus.
    if (bytes) {
        if (auto const cut = quelvara3_data::chapter::cut_short(*bytes))
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(path), quelvara_base::Trouble::Cut,
                fmt::format("{}; the chapter cannot be played whole", quelvara3_data::chapter::message(*cut))));
    }
    m_chapter_read = std::move(path);
    return bytes;
}

bool Game::load_wam(std::string_view name)
{
    // A world that does not load before anything was shown: a grey panorama
    // stands in, so that the game is seen to go on rather than the start
    // page staying on the screen.
    auto const refused = [&] {
        if (!px::complete(m_faces)) {
            note(Level::Warn, "wam/{}: no world to show: a grey panorama stands in", name);
            set_faces(flat_cube(FlatCube::Grey), FlatCube::Grey);
        }
        return false;
    };
    // The player is told of the world file by its name under the game's
    // folder, with the reader's reason: one that is there is never "not found".
    auto const path = fmt::format("wam/{}", name);
    auto bytes = m_files.read_quietly(path);
    if (!bytes) {
        note(Level::Error, "Can't load WAM {}", name);
        auto const reason = m_files.refusal(path);
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(path),
            reason ? quelvara_base::trouble_of(*reason) : quelvara_base::Trouble::NotFound, "the place cannot be shown"));
        return refused();
    }
    auto wam = kept_worlds().load(*bytes, m_defnames ? &*m_defnames : nullptr);
    if (!wam) {
        note(Level::Error, "{}: {}", name, quelvara2_data::wam::message(wam.error()));
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(path),
            bytes->empty() ? quelvara_base::Trouble::Empty : quelvara_base::Trouble::NotValid,
            fmt::format("{}; the place cannot be shown", quelvara2_data::wam::message(wam.error()))));
        return refused();
    }

    // A world file cut short keeps what it held before the cut: the game
    // goes on, and the player is told that part of the place is lost.
    if (wam->cut)
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(path), quelvara_base::Trouble::Cut, "part of the place is lost"));

    m_coords.reset();
    auto const coord_path = "scenar/" + quelvara3_data::coord::Coord::file_name(name);
    if (auto text = m_files.read(coord_path)) {
        // One left open at its end was cut short.
        auto coords = quelvara3_data::coord::Coord::parse(*text);
        if (text->empty() || !coords)
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(coord_path),
                text->empty() ? quelvara_base::Trouble::Empty : quelvara_base::Trouble::Cut, "the place's map positions are lost"));
        if (coords)
            m_coords = std::move(*coords);
    }

    set_faces(m_surface.is32() ? px::Faces(px::Faces32 {}) : px::Faces(px::Faces16 {}));
    m_cube_path.clear();
    m_wam = std::move(*wam);
    m_wam_name = std::string(name);
    m_zones_by_name.clear();

    place_screen_banks(name);
    return true;
}

void Game::view_missing(std::int32_t view)
{
    if (!m_wam || !m_wam->cut)
        return;
    m_world_fault = fmt::format("Datas\\wam\\{}: cut short, it has no view {}", m_wam_name, view);
    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(
        m_files.shown("wam/" + m_wam_name), quelvara_base::Trouble::Cut, fmt::format("it has no view {}", view)));
}

bool Game::world_has_view(std::string_view wam, std::int32_t view)
{
    if (view < 0)
        return false;
    // A probe: the load of the world tells what is wrong with its file.
    auto bytes = m_files.read_quietly(fmt::format("wam/{}", wam));
    if (!bytes)
        return false;
    auto world = kept_worlds().load(*bytes, m_defnames ? &*m_defnames : nullptr);
    return world && world->view(view) != nullptr;
}

bool Game::has_view(std::int32_t view)
{
    if (view < 0)
        return false;
    return m_wam && m_wam->view(view) != nullptr;
}

void Game::enter_view(std::int32_t view, float yaw, float pitch)
{
    enter_view_shown(view, m_script ? m_script->shown : std::vector<quelvara2_engine::script::Shown> {}, yaw, pitch);
}

void Game::enter_view_with_vars(std::int32_t view, std::span<std::int32_t>, float yaw, float pitch) { enter_view(view, yaw, pitch); }

void Game::enter_view_with_script(std::int32_t view, Script& script, float yaw, float pitch)
{
    enter_view_shown(view, script.shown, yaw, pitch);
    view_hook_with(script);
}

void Game::turn_now(std::int32_t vertical, float angle)
{
    if (!m_look_locked) {
        if (is_2004() && ship_turn_now(vertical, angle)) {
        } else if (vertical == 0)
            m_camera.set_yaw(angle);
        else
            m_camera.pitch_from_here(angle);
    }
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    pick_centre();
}

void Game::play_voice_2004(std::array<std::int32_t, 5> const& voice) { play_voice(voice); }

bool Game::set_monde(std::int32_t world)
{
    m_world = world;
    load_dialogs(world);
    return true;
}

void Game::change_cd_q3(std::int32_t cd)
{
    note(Level::Info, "Menu_TestChangeCD : {}", cd);
    if (cd != 0)
        m_current_cd = cd;
    m_files.change_cd(cd);
}

bool Game::init_recalage(float yaw, float pitch)
{
    m_pending_destination.reset();
    return prepare_turn(yaw, pitch);
}

void Game::set_camera_quaternion(std::array<float, 4> const& q)
{
    float const y = 2.0f * (q[0] * q[2] + q[1] * q[3]);
    float const x = 1.0f - 2.0f * (q[0] * q[0] + q[1] * q[1]);
    float s = 2.0f * (q[0] * q[3] - q[1] * q[2]);
    s = std::clamp(s, -1.0f, 1.0f);
    auto const yaw = static_cast<float>(quelvara_base::pm::atan2(y, x));
    // asin(s) as the angle whose sine is s and cosine sqrt(1 - s²).
    double const s64 = s;
    auto const pitch = static_cast<float>(quelvara_base::pm::atan2(s64, std::sqrt(1.0 - s64 * s64)));
    m_camera.enter(yaw, pitch);
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
}

} // namespace quelvara3_engine::core
