// The Set commands that play over several frames or manage the music
// files: the scripts' films, the music track, the music lists, the guests
// sliding in and out, and the magic arc over the view.
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/music_lists.h"
#include "quelvara_engine/game1/scripts.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_engine::scripts {

// The scripts' films run at this frame period.
inline constexpr std::uint32_t kCinemaPeriodMs = 65;

namespace {

constexpr char kMusicTarget[] = "quelvara_engine::music";
// The on-disk mask has 32 bits, one for each track index from 0 to 31.
constexpr std::size_t kMusicBits = 32;
// The film buffer a copied track passes through: two 640x480 pictures.
constexpr std::size_t kFilmBufferWords = 614400;
// In bytes: a piece makes 262144 words, which fits in the 614400 words of the film buffer.
constexpr std::size_t kCopyPiece = 524288;
constexpr std::uint8_t kDuckPercentAfterFade = 80;
constexpr std::int32_t kArcFrames = 20;


std::size_t digit_count(unsigned v) { return v > 99 ? 3 : v > 9 ? 2 : 1; }

// Both the engine's own flag and the player's current state must agree that music is sounding.
bool track_playing(Engine& engine) { return engine.music().playing && engine.music().playing_now(); }

// The track's bytes pass through the film buffer as little-endian words, a
// piece at a time, as the original's copy to the hard disk did.
void copy_through_film_buffer(std::vector<std::uint16_t>& buffer, engine::ByteVec const& bytes)
{
    // The buffer grows when it is too small and is never shrunk here, so later copies reuse the
    // storage.
    if (buffer.size() < kFilmBufferWords)
        buffer.resize(kFilmBufferWords, 0);
    // Each piece is written from the start of the buffer, over the one before it; the buffer does
    // not end up holding the whole track.
    for (std::size_t at = 0; at < bytes.size(); at += kCopyPiece) {
        std::size_t const n = std::min(kCopyPiece, bytes.size() - at);
        // The low byte comes first: bytes 0x34 and 0x12 become the word 0x1234.
        for (std::size_t i = 0; i + 1 < n; i += 2)
            buffer[i / 2] = static_cast<std::uint16_t>(bytes[at + i] | (bytes[at + i + 1] << 8));
        // The piece size is even, so an odd count can occur only in the last piece. Its final byte
        // fills the low half of a word and the high half keeps its old content.
        if (n % 2 == 1)
            buffer[n / 2] = static_cast<std::uint16_t>((buffer[n / 2] & 0xFF00) | bytes[at + n - 1]);
    }
}

} // namespace

// ---------------------------------------------------------------- music lists

std::vector<std::uint8_t> con_music_list(std::string_view text, std::size_t pos)
{
    // Scripts number tracks from 1 and the result holds indexes from 0. Reading "3,12)" from
    // position 0 gives 2, steps to position 2, gives 11, and steps to 5, just past the bracket,
    // where the loop ends.
    std::vector<std::uint8_t> out;
    std::size_t p = pos;
    // The number is cut to eight bits, and a result of 0 ends the list.
    auto n = static_cast<std::uint8_t>(con_script::number_at(text, p));
    while (n != 0 && p <= text.size() && (p == 0 || text[p - 1] != ')')) {
        auto const index = static_cast<std::uint8_t>(n - 1);
        out.push_back(index);
        p += digit_count(index) + 1;
        n = static_cast<std::uint8_t>(con_script::number_at(text, p));
    }
    return out;
}

// Updates the on-disk mask and returns the indexes whose files must be read. `playing` counts from
// 1 while the list counts from 0, hence the `+ 1` in the comparisons; 0 therefore matches no
// entry.
std::vector<std::uint8_t> con_music_apply(bool load, std::vector<std::uint8_t> const& list, std::int32_t playing,
    std::uint32_t& on_disk, bool skip_playing)
{
    std::vector<std::uint8_t> out;
    // The first entry can reject the whole list: when loading, if it lies outside the mask, and
    // for loading and deleting alike, if it is the playing track and `skip_playing` is set.
    if (list.empty() || (load && list.front() >= kMusicBits) || (skip_playing && playing == list.front() + 1))
        return out;
    for (std::uint8_t e : list) {
        // The playing track is neither added nor removed. Indexes of 32 and above are passed over
        // before the shift, which would be undefined for them.
        if (playing == e + 1 || e >= kMusicBits)
            continue;
        std::uint32_t const bit = std::uint32_t { 1 } << e;
        if (load) {
            // A track already marked is not returned again, so a duplicate in the list is copied
            // once. With list {2, 4}, track 3 playing, an empty mask and `skip_playing` off, the
            // result is {4} and the mask 0x10.
            if ((on_disk & bit) == 0) {
                on_disk |= bit;
                out.push_back(e);
            }
        } else {
            on_disk &= ~bit;
        }
    }
    return out;
}

std::vector<std::uint8_t> con_music_load_all_or_nothing(std::vector<std::uint8_t> const& list, std::int32_t playing,
    std::uint32_t& on_disk)
{
    std::vector<std::uint8_t> out;
    // The first entry alone decides for the whole list: if it is playing, already marked or out of
    // range, nothing is loaded, whatever follows it.
    if (list.empty() || list.front() >= kMusicBits || playing == list.front() + 1
        || (on_disk & (std::uint32_t { 1 } << list.front())) != 0)
        return out;
    for (std::uint8_t e : list) {
        if (e >= kMusicBits)
            continue;
        // Once the list is accepted, later entries are copied even if already marked: {2, 4} with
        // mask 0x10 returns both and leaves 0x14. A later entry that is playing gets its bit
        // without a copy.
        if (playing != e + 1)
            out.push_back(e);
        on_disk |= std::uint32_t { 1 } << e;
    }
    return out;
}

} // namespace quelvara_engine::scripts

namespace quelvara_engine::engine {

Task<void> Engine::play_cinema(std::int32_t number)
{
    // The caption is cleared before and after the film, so that one film's caption never carries
    // over to the next.
    m_media.film_caption.reset();
    auto const& set = m_game->build().film_caption;
    if (set && number == set->film) {
        place::CinemaCaptionState caption;
        // If the sprite file cannot be read or decoded, the caption is still set up, without
        // sprites, and the film plays.
        if (auto bytes = co_await read("SPRITE\\2D\\" + set->file)) {
            auto sprites = quelvara_data::sprite::read_spr_file(*bytes, sys::kWidth, sys::kHeight);
            if (sprites)
                caption.sprites = std::move(*sprites);
            else
                quelvara_base::log::warn("quelvara_engine::place", "{}: {}", set->file, quelvara_data::sprite::message(sprites.error()));
        }
        caption.ends = set->ends;
        caption.first = set->first;
        caption.last = set->last;
        caption.x = set->x;
        caption.y = set->y;
        caption.file = set->file;
        caption.film = number;
        m_media.film_caption = std::move(caption);
    }
    // The number is padded to three digits: film 7 is CINEM007.HNM.
    co_await play_film(fmt::format("CINEM{:03}.HNM", number), scripts::kCinemaPeriodMs, std::nullopt);
    m_media.film_caption.reset();
}

} // namespace quelvara_engine::engine

namespace quelvara_engine::scripts {

// ---------------------------------------------------------------- the commands

Task<void> Scripts::set_play_command(Engine& engine, std::string name, std::int32_t v, std::string_view source,
    std::int32_t value_pos)
{
    auto& vars = engine.story().vars;
    auto& music = engine.music();
    auto const& build = engine.game().build();

    // Handled before the zero test below, so a value of 0 asks for film 000 instead of clearing a
    // variable.
    if (name == "cinema") {
        engine.ui().menu_request = false;
        co_await engine.play_cinema(v);
        co_return;
    }
    // "arcmagique" is left out of this test: with 0 it still plays.
    if ((name == "startmusik" || name == "stopmusik" || name == "loadmusik" || name == "delmusik" || name == "addguest"
            || name == "subguest")
        && v == 0) {
        vars.set(name, 0);
        co_return;
    }

    if (name == "startmusik") {
        // Asking for the track that is already playing does not restart it; builds with the flag
        // set raise its volume back to the full level.
        if (v == music.track && music.playing) {
            if (build.music_restart_fade_in) {
                music.fade_mut().music_state = music::MusicFade::kRising;
                music.fade_mut().restore_level = music.fade().full_level;
            }
            co_return;
        }
        if (music.started)
            engine.input_flags_reset();
        // Sampled before the halt, after which the answer would be lost.
        bool const faded = track_playing(engine);
        co_await engine.music_fade_out_and_halt();
        if (faded)
            music.fade_mut().duck_percent = kDuckPercentAfterFade;
        co_await engine.music_play_track(v);
        music.started = true;
        // The new track begins at level 0 and rises to the full level. If it did not start, the
        // fade and the script value stay untouched, though `started` is already set.
        if (music.playing) {
            music.script_value = v;
            auto& fade = music.fade_mut();
            fade.music_level = 0;
            fade.music_state = music::MusicFade::kRising;
            fade.restore_level = fade.full_level;
        }
    } else if (name == "stopmusik") {
        // The level is kept across the fade-out and put back afterwards if a track was playing.
        std::uint8_t const level = music.fade().music_level;
        bool const faded = track_playing(engine);
        co_await engine.music_fade_out_and_halt();
        if (faded) {
            music.fade_mut().music_level = level;
            music.fade_mut().duck_percent = kDuckPercentAfterFade;
        }
        if (music.started) {
            music.started = false;
            music.script_value = 0;
            engine.input_flags_reset();
        }
        // With no track number left, a later "startmusik" of the same number starts it afresh, and
        // the music lists treat no entry as playing.
        music.track = 0;
    } else if (name == "loadmusik" || name == "delmusik") {
        bool const load = name == "loadmusik";
        // The list is read before the first wait, while the source text is sure to be the one the
        // position belongs to.
        auto list = con_music_list(source, static_cast<std::size_t>(std::max(value_pos, 0)));
        std::uint32_t on_disk = music.music_on_disk;
        std::int32_t const playing = music.track;
        std::vector<std::uint8_t> copy;
        bool new_first = false;
        if (load && music.fade().music_level < build.music_copy_level) {
            // Too quiet to copy: nothing happens to the list.
        } else if (load && !engine.sys().enhancements.fix(BugFix::Loadmusik) && build.music_all_or_nothing) {
            copy = con_music_load_all_or_nothing(list, playing, on_disk);
            new_first = !copy.empty();
        } else {
            copy = con_music_apply(load, list, playing, on_disk, build.music_skip_playing);
            // Here the flag depends on the first entry being acceptable, not on a copy being made:
            // a list whose tracks are all marked already still clears the menu request below.
            new_first = load && !list.empty() && list.front() < kMusicBits
                && !(build.music_skip_playing && playing == list.front() + 1);
        }
        for (std::uint8_t i : copy) {
            // The mask has room for 32 tracks but the build may name fewer, so the index is
            // checked before the lookup.
            if (i >= build.music_names.size())
                continue;
            std::string const& track_name = build.music_names[i];
            std::optional<engine::ByteVec> bytes = co_await engine.read("WAV\\" + track_name);
            if (!bytes)
                continue;
            copy_through_film_buffer(engine.media().film_buffers, *bytes);
            quelvara_base::log::info(kMusicTarget, "loadmusik: track {} '{}' copied", i + 1, track_name);
        }
        music.music_on_disk = on_disk;
        engine.save_music_on_disk(on_disk);
        if (new_first)
            engine.ui().menu_request = false;
    } else if (name == "addguest") {
        auto& guests = engine.bar().guests;
        std::size_t const c = guests.count;
        if (c < bar::kGuestSlots) {
            // The change is made on a copy and stored after the slide, so the bar's own list does
            // not hold the newcomer while it is still moving.
            bar::Guests next = guests;
            next.ids[c] = v;
            auto const& table = build.guest_sprites;
            auto found = std::find(table.begin(), table.end(), v);
            if (found != table.end())
                next.sprites[c] = static_cast<std::uint8_t>(found - table.begin());
            next.count = static_cast<std::uint8_t>(c + 1);
            // Slots are 100 pixels apart, counted from the right: the third guest, with `c` at 2,
            // slides from 640 to 340 in steps of -10.
            co_await bar::slide_guest(engine, next.sprites[c], 640, 540 - 100 * static_cast<std::int32_t>(c), -10);
            engine.bar().guests = next;
        }
        vars.set(name, 0);
    } else if (name == "subguest") {
        auto& guests = engine.bar().guests;
        for (std::size_t i = 0; i < guests.present(); ++i) {
            if (guests.ids[i] != v)
                continue;
            std::uint8_t const s = guests.sprites[i];
            // The slot is emptied before the slide, which carries the sprite out to 640 on its
            // own.
            guests.sprites[i] = bar::kNoSprite;
            co_await bar::slide_guest(engine, s, 540 - 100 * static_cast<std::int32_t>(i), 640, 10);
            // Later guests move down one slot to close the gap: removing 7 from 5, 7, 9 leaves 5,
            // 9. The count drops after the move, whose bound is the old number of guests.
            for (std::size_t k = i; k + 1 < guests.present(); ++k) {
                guests.ids[k] = guests.ids[k + 1];
                guests.sprites[k] = guests.sprites[k + 1];
            }
            --guests.count;
        }
        vars.set(name, 0);
    } else if (name == "arcmagique") {
        std::optional<engine::ByteVec> bytes = co_await engine.read("SPRITE\\2D\\ARCANIM.SPR");
        std::vector<quelvara_data::sprite::SprSprite> frames;
        if (bytes) {
            if (auto bank = quelvara_data::sprite::read_spr_file(*bytes, 640, 480))
                frames = std::move(*bank);
        }
        // A sprite file that is absent or cannot be decoded skips the animation, but the variable
        // is still set at the end.
        if (!frames.empty()) {
            engine.view().pointer.refresh(engine.sys_pointer(), engine.sys().pointer_locked);
            // The loop lasts 20 frames whatever the bank holds: with 12 sprites, the last 8 frames
            // show the view without an arc.
            for (std::int32_t f = 0; f < kArcFrames; ++f) {
                if (engine.stop_requested() || engine.flow().state != engine::kNoExit || !engine.place_view().loaded())
                    break;
                engine.animate_sprites();
                engine.render_view();
                auto& frame = engine.sys().frame;
                auto const k = static_cast<std::size_t>(f);
                // The arc is drawn after the view, which would otherwise cover it, and before the
                // cursor step.
                if (k < frames.size() && frame.size() >= 640 * 480)
                    frames[k].draw(frame, 640, 480, engine.view().pointer.current.x, engine.view().pointer.current.y);
                engine.still_frame_cursor_step();
                co_await engine.sys().next_frame();
            }
        }
        vars.set("arcmagique", v);
    }
}

} // namespace quelvara_engine::scripts
