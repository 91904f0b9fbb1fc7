// The blackbird of view 73 of the Irish world: the seated poet makes it
// sing one of five songs, and the player picks the song heard from a menu;
// three right answers in a row solve the set piece.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {
// Runs a listening quiz as a small state machine. In state 0 nothing is asked; a click on the poet
// arms state 1, and a click on the subject menu then loads the songs, sings one and moves to state
// 2. `blackbird_menu_pass` shows the song menu and turns a click into state 3, which
// `blackbird_click` judges before going back to 0. `blackbird_entry` must have drawn the songs and
// loaded the two answer sounds first, and `blackbird_leave` frees them all.
constexpr std::string_view kBlackbirdLog = "quelvara2_engine::engine::blackbird";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;
constexpr std::uint32_t kClickRoutine = 0x495AE0;
// Songs and answer sounds share this voice, so an answer cuts off a song that is still heard.
constexpr std::size_t kSongVoice = 2;
constexpr std::int32_t kMenuX = 450, kMenuY = 180, kRow = 62, kHalf = 31;
constexpr std::int32_t kSongs = 5;
constexpr std::int32_t kBlackbirdCursor = 40;
} // namespace

// Takes bits 16 to 30 of the advanced seed, which gives 0 to 32767.
std::int32_t blackbird::next_random(std::uint32_t& seed) { return static_cast<std::int32_t>((advance_seed(seed) >> 16) & 0x7FFF); }

std::array<std::int32_t, 5> blackbird::draw_songs(std::uint32_t& seed)
{
    std::array<std::int32_t, 5> songs {};
    for (std::size_t k = 0; k < songs.size(); ++k) {
        // Draws again until the number is not among those already placed. Ten values for five
        // places mean that a free one is always left. A draw of 16384 gives 163840 / 32767 + 1,
        // which is song 6.
        for (;;) {
            // The top value 32767 would give song 11, which has no sound:
            // the draw stays within 1 to 10.
            std::int32_t const n = std::min(next_random(seed) * 10 / 32767 + 1, 10);
            if (std::find(songs.begin(), songs.begin() + static_cast<std::ptrdiff_t>(k), n) == songs.begin() + static_cast<std::ptrdiff_t>(k)) {
                songs[k] = n;
                break;
            }
        }
    }
    return songs;
}

void Engine::blackbird_entry()
{
    auto& b = m_puzzles.blackbird;
    b.wrong_sound = sound_load("merlem.apc");
    if (b.wrong_sound == kNoSound) {
        original_fatal("### ERREUR ### ID son non accepté.. : ID_son_merlem");
        return;
    }
    b.right_sound = sound_load("merleb.apc");
    if (b.right_sound == kNoSound) {
        original_fatal("### ERREUR ### ID son non accepté.. : ID_son_merleb");
        return;
    }
    b.right_answers = 0;
    b.song_sounds.fill(-1);
    // The five songs stay the same until the view is entered again; only the right answer is drawn
    // anew each round.
    b.songs = blackbird::draw_songs(m_seed);
    m_ui.cursor = HandSprite { true, 0, 0, kBlackbirdCursor };
    if (m_script) {
        m_script->hand_drawn = true;
        m_script->hand_slot = kBlackbirdCursor;
    }
    pointer(static_cast<std::int32_t>(m_screen_w / 2), static_cast<std::int32_t>(m_screen_h / 2));
}

void Engine::blackbird_click()
{
    auto& b = m_puzzles.blackbird;
    routine_event(kClickRoutine);
    b.busy = false;
    std::int32_t const x = m_input.pointer_x;
    std::int32_t const y = m_input.pointer_y;
    auto const& menu = m_ui_state.subjects;
    std::int32_t const left = menu.x - kHalf;
    std::int32_t const top = menu.y - kHalf;
    if (b.state == 1) {
        // The last term keeps the click within three rows of one column. At the bottom edge `y -
        // top` is 186, which would be row 3, and at the right edge the column adds 3, so both
        // edges are refused.
        bool const inside = x >= left && x <= menu.x + kHalf && y >= top && y <= menu.y + 155 && (y - top) / kRow + 3 * ((x - left) / kRow) < 3;
        if (inside) {
            // The top draw of 32767 would give 5, one past the last song, so it is held at 4.
            b.answer = std::min(blackbird::next_random(m_seed) * kSongs / 32767, kSongs - 1);
            for (std::size_t k = 0; k < b.song_sounds.size(); ++k) {
                // The songs of the round before are freed before they are loaded again; -1 marks a
                // place with nothing to free.
                if (b.song_sounds[k] >= 0)
                    sound_free(static_cast<std::uint32_t>(b.song_sounds[k]), kSongVoice);
                b.song_sounds[k] = -1;
                auto const slot = sound_load(fmt::format("merle{}.apc", b.songs[k]));
                if (slot == kNoSound) {
                    original_fatal(fmt::format("### ERREUR ### ID son non accepté.. : ID_son_merle[{}]", k));
                    return;
                }
                b.song_sounds[k] = static_cast<std::int32_t>(slot);
            }
            std::int32_t const m = b.songs[static_cast<std::size_t>(b.answer)];
            if (m < 1 || m > 10) {
                original_fatal(fmt::format("### ERREUR ### pz_merle : chant {} hors de la solution", m));
                return;
            }
            // Songs 1 to 10 become dialogues 90 to 99, so song 3 runs 92.
            run_command(fmt::format("(dial={})", m + 89));
            b.state = 2;
            b.busy = true;
            // The song menu opens over the view until a song is picked.
            m_input.subject_request = true;
            m_ui_state.subjects.variant = 2;
            pointer(static_cast<std::int32_t>(m_screen_w / 2), static_cast<std::int32_t>(m_screen_h / 2));
        }
    } else if (b.state == 3) {
        std::int32_t const picked = blackbird_row(x, y);
        // A pick outside the rows gives -1, or 5 and more on the far edges. Neither can equal the
        // answer, so it counts as wrong and the run of right answers starts again.
        if (picked == b.answer) {
            sound_play(b.right_sound, kSongVoice);
            b.right_answers += 1;
            b.state = 0;
            if (b.right_answers >= 3)
                with_script([](Script& s, script::host::Host&) { (void)s.set_var("FINMERLE", 1); });
        } else {
            sound_play(b.wrong_sound, kSongVoice);
            b.state = 0;
            b.right_answers = 0;
        }
    }
    // This runs after the answer is judged, so the next round can be armed in the same call while
    // the poet is still the one clicked. `FINMERLE` is set before it, which keeps a solved puzzle
    // from starting again.
    if (m_script && b.state == 0) {
        auto poet = m_defnames.id(dn::kCharacters, "POETE_ASSIS");
        if (poet && m_script->key_value(script::key::ClicPerso) == static_cast<std::int32_t>(*poet) && m_script->var("FINMERLE").value_or(0) == 0)
            b.state = 1;
    }
}

std::int32_t Engine::blackbird_row(std::int32_t x, std::int32_t y) const
{
    auto const& menu = m_ui_state.subjects;
    std::int32_t const left = menu.x - kHalf;
    std::int32_t const top = menu.y - kHalf;
    if (x < left || x > menu.x + kHalf || y < top || y > menu.y + 279)
        return -1;
    return (y - top) / kRow + 5 * ((x - left) / kRow);
}

void Engine::blackbird_leave()
{
    if (m_world.view != 73)
        return;
    auto& b = m_puzzles.blackbird;
    drop_cursor_override();
    sound_free(b.wrong_sound, kSongVoice);
    sound_free(b.right_sound, kSongVoice);
    for (auto& s : b.song_sounds) {
        if (s >= 0)
            sound_free(static_cast<std::uint32_t>(s), kSongVoice);
        s = -1;
    }
    auto& music = m_audio.music;
    music.precision = m_camera.fpu;
    // A track that is open ramps back to its full volume. A fade in progress keeps state 3; below
    // 3 there is nothing to raise.
    if (music.state >= 3) {
        if (music.state != 3)
            music.state = 4;
        music.target = music.volume;
        music.arm();
    }
    b.busy = false;
}

void Engine::blackbird_menu_draw()
{
    auto& b = m_puzzles.blackbird;
    // `blackbird_row` measures from this position, so the menu pass draws before it looks up the
    // pointer's row.
    m_ui_state.subjects.x = kMenuX;
    m_ui_state.subjects.y = kMenuY;
    for (std::int32_t i = 0; i < kSongs; ++i) {
        centred(26 + i, 475, 205 + kRow * i, 0);
        centred(0, 481, 211 + kRow * i, 0);
    }
    b.menu_shown = true;
}

// The song menu's turn of a frame: drawn, the song under the pointer heard
// while no other plays, and a pick handed to the blackbird's click.
void Engine::blackbird_menu_pass()
{
    auto& b = m_puzzles.blackbird;
    if (b.state == 2)
        blackbird_menu_draw();
    std::int32_t const row = blackbird_row(m_input.pointer_x, m_input.pointer_y);
    // A song starts only when the voice is silent, so moving to another row does not cut the one
    // being heard.
    if (row >= 0 && row < kSongs && b.song_sounds[static_cast<std::size_t>(row)] >= 0 && !m_voices.is_playing(kSongVoice))
        sound_play(static_cast<std::uint32_t>(b.song_sounds[static_cast<std::size_t>(row)]), kSongVoice);
    if (!m_input.clicked)
        return;
    // A click anywhere closes the menu, on a row or not. From state 2 it becomes a pick to be
    // judged; from a lower state it only goes back to 0.
    b.state = b.state >= 2 ? 3 : 0;
    b.menu_shown = false;
    m_input.subject_request = false;
    m_ui_state.subjects.variant = 3;
}

} // namespace quelvara2_engine::engine
