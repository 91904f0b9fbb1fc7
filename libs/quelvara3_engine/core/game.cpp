#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/core/cube.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/try.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

namespace {
constexpr std::array<std::string_view, 11> kModeNames = { "Intro", "Warp", "Video", "Inventory", "Subjects", "Dialog", "Menu", "Screen",
    "Puzzle2004", "Carte2004", "Idle" };

std::uint64_t at_least_one(std::int32_t side) { return side < 1 ? 1 : static_cast<std::uint64_t>(side); }

bool is32(quelvara3_data::cfg::PixelFormat f)
{
    return f == quelvara3_data::cfg::PixelFormat::X8R8G8B8 || f == quelvara3_data::cfg::PixelFormat::R8G8B8;
}

std::uint32_t camera_side(std::uint64_t side)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(side, std::numeric_limits<std::uint32_t>::max()));
}
} // namespace

std::string_view name(Mode mode)
{
    auto const i = static_cast<std::size_t>(mode);
    return i < kModeNames.size() ? kModeNames[i] : std::string_view("?");
}

std::string GameError::message() const
{
    switch (kind) {
    case Kind::NotFound:
        return text + ": not found";
    case Kind::Unreadable:
        return text + ": check the game's copy, or install it again";
    case Kind::Script:
        break;
    }
    return "script: " + text;
}

Game::Game(quelvara3_data::Q3Files files, Fixes fixes)
    : m_files(std::move(files))
    , m_fixes(fixes)
    , m_camera(0, 1, 1)
{
    m_look.sensitivity = 2000;
    m_look.yaw_limit = -1;
    m_look.pitch_limit = 70;
}

std::expected<Game, GameError> Game::with_fixes(quelvara3_data::Q3Files files, std::uint32_t packed)
{
    Game g(std::move(files), Fixes::unpack(packed));
    g.m_startup = Startup::read_with(g.m_files, g.m_fixes);

    auto text = g.m_files.read_quietly("scenar/defnames.con");
    if (!text) {
        // One the folder lists but that cannot be read is told as such.
        if (auto reason = g.m_files.refusal("scenar/defnames.con"))
            return std::unexpected(GameError { GameError::Kind::Unreadable,
                fmt::format("Datas\\scenar\\defnames.con: {}", quelvara_base::message(*reason)) });
        return std::unexpected(GameError { GameError::Kind::NotFound, "scenar\\defnames.con" });
    }
    if (text->empty())
        return std::unexpected(GameError { GameError::Kind::Unreadable, "Datas\\scenar\\defnames.con: empty" });
    auto defnames = quelvara2_data::defnames::DefNames::parse(*text);
    if (!defnames) {
        // Told with the file as the player finds it: a definitions file
        // without its end mark was cut short.
        auto const why = quelvara2_data::defnames::message(defnames.error());
        auto const trouble = why.find("no #END_OF_FILE#") != std::string::npos ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid;
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(g.m_files.shown("scenar/defnames.con"), trouble, why));
        return std::unexpected(GameError { GameError::Kind::Script, why });
    }
    g.m_defnames = std::move(*defnames);
    auto script = Script::create_q3(*text);
    if (!script)
        return std::unexpected(GameError { GameError::Kind::Script, script.error() });
    g.m_script = std::make_unique<Script>(std::move(*script));
    g.m_script->is_2004 = g.is_2004();
    if (g.is_2004())
        g.load_tables_2004(*text);

    if (auto build = g.m_files.build()) {
        g.m_edition_variant = build->kind;
        g.m_thumbnail_straight = (build->flag & 1) != 0;
    }

    auto const& config = g.m_startup.config;
    bool const deep = is32(config.pixel_format);
    if (auto bank = g.m_files.read("spr/Interface.spr"); bank) {
        // A bank cut past its header is kept, as the game keeps any bank
        // that parses, and told: its pointers draw as far as their rows go,
        // and the sprites before the cut (the pointer itself, often) whole,
        // where refusing it left the player with no pointer at all.
        if (auto kept = quelvara3_data::spr::parse_keeping_cut(*bank, deep)) {
            if (kept->cut)
                quelvara_base::post_notice(quelvara_base::FileNotice::game_file(g.m_files.shown("spr/Interface.spr"),
                    quelvara_base::Trouble::Cut,
                    fmt::format("{}; the pointers are shown as far as it goes", quelvara3_data::spr::message(*kept->cut))));
            g.m_interface = std::move(kept->bank);
        } else {
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(g.m_files.shown("spr/Interface.spr"), kept.error().trouble,
                fmt::format("{}; no pointer is drawn", kept.error().detail)));
        }
    }
    if (!g.m_interface)
        g.note(Level::Warn, "spr\\Interface.spr missing or unreadable: no cursor");

    g.m_view_w = at_least_one(config.resolution[0]);
    g.m_view_h = at_least_one(config.resolution[1]);
    g.m_surface = px::Surface::make(deep, static_cast<std::size_t>(g.m_view_w * g.m_view_h));
    g.m_camera = quelvara2_engine::camera::Camera(0, camera_side(g.m_view_w), camera_side(g.m_view_h));
    g.set_faces(deep ? px::Faces(px::Faces32 {}) : px::Faces(px::Faces16 {}));

    if (g.is_2004())
        g.init_music_2004();
    else
        g.scarab_reload_banks();
    // The staged dialogue cameras start as the place puzzles' record does.
    auto const& rhea = g.m_puzzles.rhea;
    g.set_staged_cameras({ rhea.dame_heading, rhea.dame_fov, rhea.mons_heading, rhea.mons_fov });

    if (!g.boot()) {
        // A script stopped on a view its cut world file lost names the file.
        if (g.m_world_fault)
            return std::unexpected(GameError { GameError::Kind::Unreadable, *g.m_world_fault });
        std::string message = g.m_script && g.m_script->error ? *g.m_script->error : std::string {};
        return std::unexpected(GameError { GameError::Kind::Script, std::move(message) });
    }
    return g;
}

bool Game::boot()
{
    auto booted = with_script([](Script& s, host::Host& h) { return s.boot_q3(h); });
    return booted && *booted;
}

void Game::once(std::string_view prefix, std::string_view message)
{
    std::string line = std::string(prefix) + std::string(message);
    if (m_warned_once.contains(line))
        return;
    note(Level::Warn, "{}", line);
    m_warned_once.emplace(std::move(line));
}

void Game::keep_event(Level level, std::string text)
{
    if (m_events.size() >= kEventLogLines)
        m_events.erase(m_events.begin(), m_events.begin() + kEventLogLines / 2);
    m_events.push_back({ level, std::move(text) });
}

void Game::not_ported(std::string_view message) { once("not ported yet: ", message); }

void Game::tr_entity(std::string_view name, std::int32_t kind, std::int32_t index, std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (!m_trace)
        return;
    std::string const entity = name.empty() ? fmt::format("{}#{}", kind, index) : std::string(name);
    tr(fmt::format("anim {} {} {} {}", entity, a, b, c));
}

void Game::after_loan(Script& script)
{
    if (m_reset_numframevideo) {
        m_reset_numframevideo = false;
        script.set_var("NUMFRAMEVIDEO", 0);
    }
    // An error stays in the script until it is replaced: it is logged once,
    // when it first appears.
    if (script.error) {
        if (m_logged_error != script.error) {
            note(Level::Error, "script: {}", *script.error);
            m_logged_error = script.error;
            // A chapter whose sections cannot be found (cut short, or not a
            // chapter at all) stops the script: the player is told of its file.
            if (m_chapter_read && script.error->starts_with("RunInit: no /"))
                quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(*m_chapter_read),
                    quelvara_base::Trouble::NotValid, fmt::format("{}; the chapter cannot be played", *script.error)));
        }
    } else {
        m_logged_error.reset();
    }
    m_quit = m_quit || script.quit;
}

void Game::run_command(std::string_view command)
{
    with_script([command](Script& s, host::Host& h) { s.run_command(h, command); });
}

bool Game::new_game()
{
    // The intro films still queued are dropped first: ending the intro film
    // would otherwise start the next one under the new game.
    m_films.intro_queue.clear();
    end_video();
    if (is_2004())
        drop_films_2004();
    m_audio.stop(0);
    m_mode = Mode::Warp;
    bool const edition2004 = is_2004();
    auto started = with_script([edition2004](Script& s, host::Host& h) { return edition2004 ? s.new_game_2004(h) : s.new_game_q3(h); });
    m_clock.camera.reset();
    return started && *started;
}

std::int32_t Game::script_rand()
{
    m_seed = m_seed * 214013u + 2531011u;
    auto const value = static_cast<std::int32_t>((m_seed >> 16) & 0x7FFF);
    tr(fmt::format("rand {}", value));
    return value;
}

std::optional<px::Faces> Game::read_cube(std::string_view name) const
{
    std::size_t const edge = face_edge();
    std::uint32_t const depth = m_surface.is32() ? 1 : 0;
    return read_cube_with(name, [&](FlatCube kind) { return kind == FlatCube::Grey ? px::grey_cube(edge, depth) : px::missing_cube(edge, depth); });
}

px::Faces Game::flat_cube(FlatCube kind)
{
    std::size_t const edge = face_edge();
    bool const deep = m_surface.is32();
    if (m_spare_cube && m_spare_cube->kind == kind && px::is32(m_spare_cube->faces) == deep) {
        bool const sized = std::visit([&](auto const& faces) { return faces[0].size() == edge * edge; }, m_spare_cube->faces);
        if (sized) {
            px::Faces faces = std::move(m_spare_cube->faces);
            m_spare_cube.reset();
            return faces;
        }
    }
    if (auto kept = px::kept_flat_cube(kind == FlatCube::Grey, edge, deep))
        return std::move(*kept);
    return kind == FlatCube::Grey ? px::grey_cube(edge, deep ? 1 : 0) : px::missing_cube(edge, deep ? 1 : 0);
}

Game::~Game()
{
    // The flat cubes go to the process's store, for the next game built.
    if (m_faces_flat != FlatCube::None)
        px::keep_flat_cube(m_faces_flat == FlatCube::Grey, std::move(m_faces));
    if (m_spare_cube)
        px::keep_flat_cube(m_spare_cube->kind == FlatCube::Grey, std::move(m_spare_cube->faces));
}

void Game::show_view_cube(std::string_view name)
{
    FlatCube made = FlatCube::None;
    auto faces = read_cube_with(name, [&](FlatCube kind) {
        made = kind;
        return flat_cube(kind);
    });
    if (faces)
        set_faces(std::move(*faces), made);
}

std::optional<px::Faces> Game::read_cube_with(std::string_view name, std::function<px::Faces(FlatCube)> const& flat) const
{
    bool const edition2004 = is_2004();
    bool const deep = m_surface.is32();
    std::string const path = cube_path(edition2004, m_world, m_startup.config.warp_res, name);
    auto bytes = m_files.read_quietly(path);
    if (!bytes) {
        // One that is there but cannot be read is shown grey and told, as
        // one that cannot be decoded; only a missing one shows the debug
        // colours.
        if (auto reason = m_files.refusal(path)) {
            quelvara_base::log::warn("quelvara3_engine::game", "{}", px::undecodable_cube_warning(path, quelvara_base::message(*reason)));
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(
                m_files.shown(path), quelvara_base::trouble_of(*reason), "it is shown grey"));
            return flat(FlatCube::Grey);
        }
        for (auto const& tga : tga_face_paths(path, name)) {
            if (m_files.size(tga))
                quelvara_base::log::warn("quelvara3_engine::game", "{}: the cube's TGA faces are not ported", tga);
        }
        quelvara_base::log::debug("quelvara3_engine::game", "{}/{}: not found (debug colours)", cube_folder(path), name);
        return flat(FlatCube::Missing);
    }
    // A cube that is there but cannot be decoded is shown grey, so that the
    // game goes on; the warning names the file.
    auto const grey = [&](std::string_view why) {
        quelvara_base::log::warn("quelvara3_engine::game", "{}", px::undecodable_cube_warning(path, why));
        if (bytes->empty())
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(m_files.shown(path), quelvara_base::Trouble::Empty, "it is shown grey"));
        else
            quelvara_base::post_notice(px::undecodable_cube_notice(m_files.shown(path), why));
        return flat(FlatCube::Grey);
    };
    if (edition2004) {
        auto faces = px::faces_of_jp6(*bytes, deep ? 1 : 0);
        if (!faces)
            return grey(faces.error());
        return std::move(*faces);
    }
    if (deep) {
        auto faces = px::faces_from_hnm_px32(*bytes);
        if (!faces)
            return grey(quelvara_codecs::debug_name(faces.error().kind));
        return px::Faces(std::move(*faces));
    }
    auto faces = px::faces_from_hnm_px(*bytes);
    if (!faces)
        return grey(quelvara_codecs::debug_name(faces.error().kind));
    return px::Faces(std::move(*faces));
}

} // namespace quelvara3_engine::core
