// The 2004 edition's dialogues in the game: DIAL= and PLAYERNAME=, the
// table read once (again after a language change), the start, each line's
// picture and voice, the frame, and the close that hands control back to
// the script.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/film/stretch.h"
#include "quelvara3_engine/tidefall2004/dialog_tables2004.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quelvara3_engine::core {

namespace {

using quelvara_base::log::Level;
namespace d = quelvara3_data::tidefall2004_dialog;

constexpr std::string_view kDialog2004GameLog = "quelvara3_engine::game::dialog2004";

// The last "/" component of a path.
std::string_view file_name(std::string_view path)
{
    // Without a slash the whole path comes back; a path that ends in a slash gives an empty name.
    auto const slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Larger values stop at the 32-bit maximum instead of wrapping to a small size.
std::uint32_t side(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFF)); }

} // namespace

void Game::note_dialog_2004(Level level, std::string text)
{
    // The log takes the text first because the next call moves it away.
    quelvara_base::log::write(level, kDialog2004GameLog, text);
    keep_event(level, std::move(text));
}

// ---- Script operations ----

void Game::dial_2004(std::string_view text)
{
    auto const options = d::DialOptions::parse(quelvara_base::text_bytes(text));
    // The draw is passed as a callback, so the picker itself decides whether a random number is
    // used up.
    auto const picked = options.pick([this] { return static_cast<std::uint32_t>(draw_seed()); });
    if (!picked) {
        note_dialog_2004(Level::Warn, "DIAL= without a dialog number");
        return;
    }
    start_dialog_2004(*picked, options.off, options.light, options.percent);
}

std::optional<std::int32_t> Game::player_name_2004(std::string_view name)
{
    // An unknown name returns before m_hero2004 is touched, so the hero in force stays.
    auto const number = d::player_number(name);
    if (!number) {
        note_dialog_2004(Level::Warn, fmt::format("Le Perso {} n'existe pas pour les dialogues", name));
        return std::nullopt;
    }
    m_hero2004 = std::string(name);
    // A table already in memory gets the new hero at once; one loaded later gets it from
    // dialogs_2004().
    if (m_dialogs2004)
        m_dialogs2004->hero = m_hero2004;
    return number;
}

// ---- The table ----

d::Dialogs2004& Game::dialogs_2004()
{
    if (!m_dialogs2004) {
        // The language is kept beside the table, since start_dialog_2004 compares it with the
        // configuration to decide whether to reload.
        m_dialogs2004_language = quelvara_base::utf8_lossy(m_startup.config.sous_titre);
        m_dialogs2004 = tidefall2004::load_dialogs_2004(m_files, m_dialogs2004_language);
        note_dialog_2004(Level::Info,
            fmt::format("QvlDial_MainInit: {} persos, {} dialogs, {} issues", m_dialogs2004->persos.size(), m_dialogs2004->dialogs.size(),
                m_dialogs2004->issues.size()));
    }
    // Set on each call, so a table loaded after PLAYERNAME= still knows the hero that speaker_2004
    // puts in place of "HERO".
    m_dialogs2004->hero = m_hero2004;
    return *m_dialogs2004;
}

// ---- Start, lines and frames ----

void Game::start_dialog_2004(std::int32_t dialogue, bool off, bool light, std::int32_t percent)
{
    voices_clear();
    if (m_dialog2004) {
        note_dialog_2004(Level::Warn, "QvlDial_Start(long p_NoDial) : mode dialogue deja initialise.");
        return;
    }
    // The game as sold kept the lines of the language it first read; a
    // table of another language is read again here.
    if (m_dialogs2004 && m_dialogs2004_language != quelvara_base::utf8_lossy(m_startup.config.sous_titre))
        m_dialogs2004.reset();

    // A voice-over sizes its pictures to the view; other dialogues use the fixed 800 × 600,
    // stretched to the view in dialog_frame_2004.
    std::uint64_t const width = off ? m_view_w : dialog2004::kWidth;
    std::uint64_t const height = off ? m_view_h : dialog2004::kHeight;
    // saved_mode must be taken here, before the mode becomes Mode::Dialog further down, because
    // the close puts it back. The line starts at 0, so the first next_line_in() moves it to 1.
    m_dialog2004.emplace(dialog2004::Dialog2004 {
        .pictures = dialog2004::Pictures(width, height, m_surface.is32()),
        .dialog = dialogue,
        .off = off,
        .light = light,
        .saved_mode = static_cast<std::uint8_t>(m_mode),
    });
    // A dialogue that cannot be opened is reported, but the start goes on. Ending it is then left
    // to the frame, through next_line_in() and perform_2004().
    if (!dialogs_2004().open(dialogue))
        tidefall2004::tell_lacking_dialogue_2004(m_files, m_dialogs2004_language, dialogue);
    (void)next_line_in();
    (void)perform_2004();
    // The music goes down over the same 1000 that close_dialog_2004 uses to bring it back to 1.0.
    m_sound2004.music.start_level_fade(dialog2004::music_level(percent), 1000);
    if (!light)
        m_mode = Mode::Dialog;
    // The speaker is recorded now so that the first frame does not take it for a change of speaker
    // and return early.
    if (m_dialog2004)
        m_dialog2004->speaker = speaker_2004();
    note_dialog_2004(Level::Info, fmt::format("---> Dialogue en cours : {} (voixoff {}, light {})", dialogue, off, light));
}

// Picks the head film and background for the current line. It needs dlg.line already advanced, and
// leaves the pictures' head and background choice alone for a voice-over or for a speaker who
// talks through a place animation.
void Game::line_picture_2004(d::Perso2004 const& perso, std::string const& speaker)
{
    auto& dlg = *m_dialog2004;
    if (!dlg.off && !perso.spw) {
        auto const& table = dialogs_2004();
        // Clearing the top bit keeps the drawn head number from turning negative in the cast.
        auto const number = static_cast<std::int32_t>(
            table.head_number(dlg.dialog, dlg.line, [this] { return static_cast<std::uint32_t>(draw_seed()); }) & 0x7FFFFFFF);
        // The variant stays empty for a player character or a speaker without idtexts. Name 0 and
        // the plain background names then serve; with a variant, its index picks the name and its
        // state takes part in the background's.
        std::optional<dialog2004::Variant> variant;
        if (!d::is_player(speaker) && !perso.idtexts.empty())
            variant = head_variant_2004(perso.idtexts);
        auto const k = static_cast<std::uint32_t>(variant ? std::min<std::size_t>(variant->index, 0xFFFFFFFF) : 0);
        std::string const head = d::head_name(perso.nom(k), number);
        std::string_view const panorama = file_name(m_cube_path);
        auto const [first, fallback] = variant
            ? d::background_names_anim(perso.fond(k), panorama, static_cast<std::uint32_t>(variant->state), number)
            : d::background_names(perso.fond(0), panorama, number);
        choose_line_picture_2004(dlg.pictures, head, first, fallback);
    }
    // The head of the previous speaker must go, or Pictures::frame would answer Picture instead of
    // Letterbox.
    if (!dlg.off && perso.spw)
        dlg.pictures.drop_head();
    if (perso.spw && !(dlg.off && dlg.light))
        (void)speak_animation_2004(perso.idtexts, perso.neutre);
}

// Moves to the next line and starts its picture and voice. False means there is no further line;
// the old voice is stopped by then, and callers in the frame path close the dialogue.
bool Game::next_line_in()
{
    if (!m_dialog2004)
        return false;
    auto& dlg = *m_dialog2004;
    // The old voice is stopped and cleared before a new one opens on the same channel. An empty
    // voice further down therefore means that this line has none.
    if (dlg.voice) {
        m_audio.stop(dlg.voice->sound.channel());
        dlg.voice.reset();
    }
    // Guards the increment below against signed overflow.
    if (dlg.line == std::numeric_limits<std::int32_t>::max())
        return false;
    dlg.line += 1;
    auto& table = dialogs_2004();
    if (std::int64_t(table.count(dlg.dialog)) < dlg.line)
        return false;

    // The speaker is looked up by dlg.line in the loaded table, so both the increment and
    // dialogs_2004() must come first.
    std::string const speaker = speaker_2004();
    d::Perso2004 const perso = table.perso(speaker);
    dlg.spw = perso.spw;
    line_picture_2004(perso, speaker);

    std::string const path = fmt::format("loc/voix/{}/{}", m_startup.text_language(), d::voice_name(dlg.dialog, dlg.line));
    float const gain = dialog2004::voice_gain(m_startup.config.global_volume, m_startup.config.voices_volume);
    if (auto bytes = m_files.read(path))
        dlg.voice = dialog2004::Voice::open(m_audio, std::move(*bytes), gain, m_clock.now);
    // A missing file and bytes that are no Vorbis stream both end here. The line still counts as
    // started: a normal dialogue then waits for a click, while a light one ends at the next
    // perform_2004().
    if (!dlg.voice)
        note_dialog_2004(Level::Warn, fmt::format("QvlSound_LoadSfx({}) : Not OK", path));
    dlg.voice_path = path;
    return true;
}

// Feeds the voice and moves on when its time is over; false tells the caller to close. The clock
// decides the end, not the mixer.
bool Game::perform_2004()
{
    if (!m_dialog2004)
        return false;
    auto& dlg = *m_dialog2004;
    if (dlg.voice) {
        (void)dlg.voice->sound.pump(m_audio);
        if (m_clock.now >= dlg.voice->end && !next_line_in())
            return false;
    } else if (dlg.light) {
        // A light dialogue ignores clicks, so without a voice nothing could ever advance it.
        return false;
    }
    if (!dlg.light)
        show_dialog_picture_2004(dlg.pictures, dlg.off, dlg.light, dlg.spw);
    return true;
}

std::string Game::speaker_2004() const
{
    if (!m_dialog2004 || !m_dialogs2004)
        return {};
    // The entry follows the line number, so the answer changes as soon as next_line_in() advances.
    auto const* entry = m_dialogs2004->entry(m_dialog2004->dialog, m_dialog2004->line);
    if (!entry)
        return {};
    return entry->speaker == "HERO" ? m_dialogs2004->hero : entry->speaker;
}

void Game::dialog_frame_2004()
{
    if (!m_dialog2004) {
        close_dialog_2004();
        return;
    }
    // The click is used up here, both in the game and in the script, so that one click advances
    // one line and is not also taken as a click on the scene.
    if (!m_dialog2004->light && m_click) {
        m_click = false;
        m_right_click = false;
        if (m_script) {
            m_script->click_pending = false;
            m_script->click_state = 0;
        }
        if (!next_line_in()) {
            close_dialog_2004();
            return;
        }
    }
    if (!perform_2004()) {
        close_dialog_2004();
        return;
    }
    auto& dlg = *m_dialog2004;
    std::string speaker = speaker_2004();
    // A voice-over only notes the new speaker. Otherwise a change of speaker performs once more
    // and leaves the frame before the picture is stretched or the texts are flipped.
    if (dlg.off) {
        dlg.speaker = std::move(speaker);
    } else if (speaker != dlg.speaker) {
        dlg.speaker = std::move(speaker);
        (void)perform_2004();
        return;
    }
    if (dlg.light)
        return;
    auto const& pictures = dlg.pictures;
    // A place animation without a head has no dialogue picture to stretch, as the view shows
    // instead.
    if (!dlg.off && (!dlg.spw || pictures.head())) {
        auto const w = side(pictures.width());
        auto const h = side(pictures.height());
        // Only the buffer of the depth chosen at the start holds pixels. Screen and pictures must
        // agree on the depth; if they do not, nothing is stretched.
        if (auto* p32 = m_surface.p32(); p32 && pictures.deep())
            film::stretch_video(pictures.surface32(), w, h, *p32, m_view_w, m_view_h);
        else if (auto* p16 = m_surface.p16(); p16 && !pictures.deep())
            film::stretch_video(pictures.surface16(), w, h, *p16, m_view_w, m_view_h);
    }
    flip_texts();
}

void Game::close_dialog_2004()
{
    if (!m_dialog2004)
        return;
    // The dialogue is moved out and cleared before the script resumes below. A DIAL= run from
    // there would otherwise be refused as already running.
    dialog2004::Dialog2004 dlg = std::move(*m_dialog2004);
    m_dialog2004.reset();
    if (dlg.voice)
        m_audio.stop(dlg.voice->sound.channel());
    // A light dialogue never changed the mode, so there is nothing to put back.
    if (!dlg.light)
        m_mode = static_cast<Mode>(dlg.saved_mode);
    m_sound2004.music.start_level_fade(1.0f, 1000);
    note_dialog_2004(Level::Info, fmt::format("QvlDial_Close ({})", dlg.dialog));
    // Comes last: the script gets control back once the mode, the voice channel and the music are
    // settled.
    with_script([](Script& s, host::Host& h) { s.close_interrupt(h); });
}

std::vector<TextPrint> Game::dialog_line_2004()
{
    if (!m_dialog2004 || !m_dialogs2004)
        return {};
    auto const* entry = m_dialogs2004->entry(m_dialog2004->dialog, m_dialog2004->line);
    if (!entry)
        return {};
    using text::TextBox;
    // The same text twice, black and white, with each box number one apart, which sets the black
    // copy off from the white one as a shadow.
    return {
        TextPrint { entry->text, TextBox { 9, 11, 21, 19, TextBox::Leading, TextBox::Bottom }, 0x000000, text::Default },
        TextPrint { entry->text, TextBox { 10, 10, 20, 20, TextBox::Leading, TextBox::Bottom }, 0xFFFFFF, text::Default },
    };
}

} // namespace quelvara3_engine::core
