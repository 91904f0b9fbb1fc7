// The 2004 edition's film starts in the game-3 engine: the script's CINEMA=
// with its options, the common start (refused while another film runs,
// behind the letterbox bands for a cinematic), the transition sprites of a
// trajectory film, and the opening logos played before the start page.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/tidefall2004/film.h"
#include "quelvara3_engine/core/travel.h"
#include "quelvara3_engine/tidefall2004/films2004.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <span>

namespace quelvara3_engine::menus2004 {

// Films reach the screen through one common start, fed from two sides: a script argument that is
// parsed and looked up in the film table, and a list of logo names taken from a text file. That
// start refuses to run over another film and then either launches the film directly or puts the
// letterbox phase first. The state shared by these steps lives in m_bink2004, whose letterbox
// flags must be set before the common start reads them. The logo list is a second piece of state,
// filled once and consumed by a step that acts only while no film is running.
std::vector<std::string> logo_names(std::string_view text)
{
    std::vector<std::string> names;
    while (!text.empty()) {
        auto const end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        // A CR LF pair is cut at the CR, which leaves the LF to produce one empty line that the
        // blank test skips.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        auto const first = line.find_first_not_of(" \t\v\f");
        if (first == std::string_view::npos)
            continue;
        line.remove_prefix(first);
        if (line.starts_with("//"))
            continue;
        // The line "  intro (25)" yields "intro", while a line that begins with one of the
        // separators yields an empty name and is dropped.
        std::string_view const name = line.substr(0, line.find_first_of("()\t ,;"));
        if (!name.empty())
            names.emplace_back(name);
    }
    return names;
}

} // namespace quelvara3_engine::menus2004

namespace quelvara3_engine::core {

namespace {

using quelvara_base::log::Level;
namespace film_table = quelvara3_data::tidefall2004_film;

std::string lossy(film_table::ByteString const& bytes)
{
    return quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

// A language folder name that stays one folder below "loc/text/".
bool plain_folder(std::string_view name)
{
    // The explicit length of 4 keeps the NUL character in the searched set; built from the literal
    // alone, the view would end before it.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

} // namespace

// Prepares everything film_begin_2004 needs from the argument: the file path, the letterbox flags,
// the rate and, for a move, the transition sprites. An unknown name ends the call before the flags
// are touched.
bool Game::play_cinema_2004(std::string_view argument)
{
    auto& b = m_bink2004;
    auto const options = film_table::FilmOptions::parse(quelvara_base::text_bytes(argument));
    b.music_percent = options.dial_percent();
    std::string const name = options.film_name();
    auto const file = m_sound2004.films.file_of(quelvara_base::text_bytes(name));
    if (!file) {
        note(Level::Warn, "DefName_GetIdName : Nom de #CINEMATIQUES# inconnu:{}", quelvara_base::utf8_lossy(options.name));
        not_ported("a CINEMA= name not in #CINEMATIQUES#");
        return false;
    }
    std::string const path = lossy(*file);
    std::string film = path;
    std::vector<travel::BankRef> banks;
    // A nonzero value switches to the trajectory folder, but sprites are looked up only for a
    // positive one with a view and a loaded WAM. Without a matching destination the film still
    // starts, with no banks.
    if (options.traj != 0) {
        film = "binktraj/" + path;
        if (options.traj > 0 && m_view && m_wam) {
            if (auto const* d = travel::destination(*m_wam, *m_view, options.traj))
                banks = transition_banks_2004(d->texts, static_cast<std::uint32_t>(std::max(*m_view, 0)), static_cast<std::uint32_t>(options.traj));
        }
    }
    b.letterbox_in = !options.nocinein;
    b.letterbox_out = options.cineout && !options.nocineout;
    // The caption comes from the path without the trajectory prefix. The rate is capped at
    // INT32_MAX first, so the unsigned value fits the signed parameter.
    return film_begin_2004(film, film_table::txt_name(path), static_cast<std::int32_t>(std::min<std::uint32_t>(options.fps, INT32_MAX)),
        options.traj != 0, false, std::move(banks));
}

// Returns true when the film or its letterbox phase has begun, false when it was refused or not
// found. Pending skip and click input is cleared before any test, so it is gone even after a
// refusal.
bool Game::film_begin_2004(std::string_view film, std::string_view caption, std::int32_t fps, bool trajectory, bool localized,
    std::vector<travel::BankRef> banks)
{
    auto& b = m_bink2004;
    m_skip = false;
    m_click = false;
    m_double_click = false;
    if (b.playing || b.cine) {
        note(Level::Warn, "QvlBink_start({}): deja en QvlMain_loop_BINK!!", film);
        return false;
    }
    if (m_mode == Mode::Inventory || m_mode == Mode::Subjects)
        close_overlay();
    // Read after the overlay is closed, so the mode handed on is the one that closing left behind.
    Mode const mode = m_mode;
    // Trajectory films go straight to playback whatever the letterbox flag says, so only this
    // branch has a use for the transition banks.
    if (!b.letterbox_in || trajectory)
        return qvl_bink_start(film, caption, fps, trajectory, localized ? 1 : 0, std::move(banks), mode);
    // The file is looked for before the bands start, so a missing film fails here and no letterbox
    // phase begins for it.
    auto const paths = film_table::FilmFiles::resolve_bink(film, caption, m_startup.language, m_startup.text_language(), false, false,
        [this](std::string_view path) { return m_files.size(path).has_value(); });
    if (!paths || !m_files.size(paths->film)) {
        note(Level::Warn, "QvlBink_start({}): cinematique introuvable", paths ? paths->film : std::string(film));
        // Cleared because the flag outlives the call: a later start that does not set it, such as
        // a logo's, would otherwise take the letterbox branch.
        b.letterbox_in = false;
        return false;
    }
    film_begin_letterbox_2004(film, caption, fps, mode);
    return true;
}

// Collects the sprite banks for one move. A name that is hidden, unknown or without a readable
// bank is left out and the rest still load, so the result may be shorter than the list of names.
std::vector<travel::BankRef> Game::transition_banks_2004(std::span<const std::string> names, std::uint32_t view, std::uint32_t destination)
{
    std::vector<travel::BankRef> banks;
    if (!m_wam)
        return banks;
    for (auto const& name : names) {
        if (transition_hidden(name))
            continue;
        auto const entity = std::ranges::find_if(m_wam->entities, [&](auto const& e) { return e.def_name == name; });
        if (entity == m_wam->entities.end())
            continue;
        // The entity is found by def_name, but the file is named after its name field. For an
        // entity "abc", view 12 and destination 7 the path is spf/abc012007.spr; three digits are
        // a minimum, so larger numbers are not cut.
        std::string const path = fmt::format("spf/{}{:03}{:03}.spr", entity->name, view, destination);
        std::optional<quelvara3_data::spr::Bank> bank;
        if (auto const bytes = m_files.read(path)) {
            if (auto parsed = quelvara3_data::spr::Bank::parse(*bytes, m_surface.is32()))
                bank = std::move(*parsed);
        }
        if (!bank) {
            note(Level::Warn, "QvlSpr_InitSpf : pb lors du chargement de {}", path);
            continue;
        }
        banks.push_back(std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank)));
    }
    return banks;
}

void Game::start_logos_2004()
{
    std::vector<std::string> names;
    std::string const language = quelvara_base::utf8_lossy(m_startup.config.sous_titre);
    if (plain_folder(language)) {
        auto const path = fmt::format("loc/text/{}/logos.txt", language);
        if (auto const text = m_files.read(path)) {
            // Emptied, it names no logo: the game starts without them, told.
            if (text->empty())
                quelvara_base::post_notice(
                    quelvara_base::FileNotice::game_file(m_files.shown(path), quelvara_base::Trouble::Empty, "the logos are not shown"));
            names = menus2004::logo_names(quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(text->data()), text->size())));
        }
    } else {
        note(Level::Warn, "logos.txt: the subtitle language \"{}\" is no folder name", language);
    }
    // logo_step_2004 takes names from the back, so the file order A, B, C is stored as C, B, A and
    // A plays first.
    std::ranges::reverse(names);
    // The list is set even when no name was found: an empty list lets the next step move on to the
    // start page, whereas an unset one makes that step return at once.
    m_logos2004.list = std::move(names);
    m_mode = Mode::Idle;
}

// Meant to be called repeatedly: it returns while a film or its letterbox phase runs, and
// otherwise starts the next logo.
void Game::logo_step_2004()
{
    auto& list = m_logos2004.list;
    if (!list || m_bink2004.playing || m_bink2004.cine)
        return;
    // A logo that cannot start is dropped and the next one is tried in the same call, so a missing
    // film does not hold up the start.
    while (!list->empty()) {
        std::string const name = std::move(list->back());
        list->pop_back();
        if (film_begin_2004(name, film_table::txt_name(name), tidefall2004::kLogoRate, false, true, {}))
            return;
    }
    // Unsetting the list makes later calls return at the top, so the start page is opened once per
    // logo sequence.
    list.reset();
    // Without menu pages there is no start page to wait on: the game starts.
    if (!show_start_page() && !new_game())
        m_mode = Mode::Idle;
}

void Game::drop_films_2004()
{
    auto& b = m_bink2004;
    m_logos2004.list.reset();
    // Worked out before the resets below, since it depends on the film state they clear.
    bool const lowered = (b.playing || b.cine) && b.music_percent > 0.0f;
    b.cine.reset();
    b.letterbox_in = false;
    b.letterbox_out = false;
    if (b.playing) {
        b.playing.reset();
        m_subtitles.current.reset();
    }
    // The music comes back up as after a film.
    if (lowered)
        m_sound2004.music.start_level_fade(1.0f, 2000);
    if (b.music) {
        // The channel number is held by the sound object, so the channel is stopped before that
        // object is destroyed.
        m_audio.stop(b.music->channel());
        b.music.reset();
    }
}

} // namespace quelvara3_engine::core
