// The credits of game 1: their events, their playing, and the two readers
// of files from the disc in the drive that the credits and the load list use.
#include "quelvara_engine/game1/credits.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cstdint>

namespace quelvara_engine::ui {

namespace {

// A number as the game reads one: blanks, an optional sign, digits.
std::int32_t read_int(std::span<const std::uint8_t> text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Capping at each digit keeps the 64-bit product far from overflow however many digits
        // follow; without digits the result is 0.
        v = std::min<std::int64_t>(v * 10 + (text[pos] - '0'), 0x7FFFFFFF);
        ++pos;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

} // namespace

// Walks the text once with a pen position, a page clock and a colour flag. Printing bytes become
// Letter events, and markup bytes move the pen, switch the colour or close a page. The events are
// in playing order, and play_credits depends on that: letters are drawn onto the picture loaded
// before them.
std::vector<CreditEvent> credits_events(std::span<const std::uint8_t> text, std::array<std::uint8_t, 256> const& widths)
{
    // Kept in 64 bits and saturated into the events: a long text may run
    // the place and the page time past 32 bits.
    auto i32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    std::vector<CreditEvent> events { CreditEvent::picture(1) };
    std::int64_t x = 320;
    std::int64_t y = 0;
    // The first page falls due almost at once: -1340 + 1366 = 26 units, or 130 ms; the second
    // follows at 1392 units, 6960 ms.
    std::int64_t t = -1340;
    bool blue = false;
    std::size_t pos = 3;
    while (pos < text.size()) {
        std::uint8_t c = text[pos];
        if (c == '<') {
            std::size_t start = pos + 2;
            if (pos + 2 < text.size() && text[pos + 2] == '\\') {
                blue = true;
                start = pos + 3;
            }
            std::int64_t width = 0;
            for (std::size_t i = start; i < text.size() && text[i] != '\r'; ++i)
                width += text[i] == ' ' ? 6 : widths[text[i]];
            x = (960 - width) / 2;
            pos = start;
            continue;
        }
        // The step of two also passes the line feed after the carriage return. Blue lasts to the
        // end of its line at most.
        if (c == '\r') {
            y += 16;
            blue = false;
            pos += 2;
            x = 326;
            continue;
        }
        if (c == ' ') {
            x += 6;
            ++pos;
            continue;
        }
        if (c == '\\') {
            blue = true;
            // The backslash itself is not drawn; the pen moves by the difference between a blank's
            // 6 and the backslash's own width, so a width of 8 moves it 2 to the left.
            x += 6 - widths['\\'];
            ++pos;
            continue;
        }
        // The Page event goes before the Picture event, so the finished page is shown before its
        // background is replaced. "$12" closes the page and asks for picture 12; the step of three
        // covers '$' and two digits.
        if (c == '$') {
            t += kCreditPageTime;
            events.push_back(CreditEvent::page(i32(t)));
            events.push_back(CreditEvent::picture(read_int(text, pos + 1)));
            pos += 3;
            y = 0;
            x = 326;
            continue;
        }
        events.push_back(CreditEvent::letter(blue, i32(x), i32(y), static_cast<std::int32_t>(c) - 33));
        x += widths[c];
        ++pos;
    }
    // End lies one page time after the last page, which gives that page its full stay on the
    // screen.
    events.push_back(CreditEvent::end(i32(t + kCreditPageTime)));
    return events;
}

bool credits_input_ends(CreditFlags& flags, bool bow_mode, CreditInput input)
{
    // The bar is switched before Escape is looked at: with both in one frame, an open bar closes
    // and the credits end, while a closed bar opens and holds Escape back.
    if (input.right && !flags.menu_request && !flags.script_running)
        flags.bar = !flags.bar;
    if (input.escape && !flags.escape_off && !bow_mode && !flags.bar && !flags.blocked) {
        flags.menu_request = true;
        return true;
    }
    return false;
}

} // namespace quelvara_engine::ui

namespace quelvara_engine::engine {

namespace {
constexpr char kCreditsLog[] = "quelvara_engine::engine";
constexpr std::int32_t kCreditsTrack = 26;
}

Task<std::optional<ByteVec>> Engine::read_from_current_disc(std::string name)
{
    // Decided once, so that the disc copy chosen before the read is given back after it. With the
    // fix on, this is a plain read.
    bool const select = !fix(static_cast<unsigned>(BugFix::DiscRevision));
    if (select)
        m_game->set_disc_copy(true, m_world.current_disc);
    auto bytes = co_await read(std::move(name));
    if (select)
        m_game->set_disc_copy(false, m_world.current_disc);
    co_return bytes;
}

Task<void> Engine::load_fontmin_from_current_disc()
{
    std::string const place = "SPRITE\\2D\\FONTMIN.SPR@" + std::to_string(m_world.current_disc);
    // The place carries the disc number, so the fonts are read again after a disc change and not
    // before.
    if (!m_game->contains("SPRITE\\2D\\FONTMIN.SPR") || ui_assets().small_font_place == place)
        co_return;
    // The disc holds its own copy: the small fonts come from it.
    auto copy = std::make_shared<ui::UiAssets>(ui_assets());
    copy->small_font = ui::parse_bank(co_await read_from_current_disc("SPRITE\\2D\\FONTMIN.SPR"));
    copy->small_font_lit = ui::parse_bank(co_await read_from_current_disc("SPRITE\\2D\\FONTMIN2.SPR"));
    copy->small_font_place = place;
    // The new set replaces the old one only when both banks are in, so no one sees a half-changed
    // set.
    m_ui.ui_assets = std::move(copy);
}

// Gives the voice's number so that play_credits can stop it, or none on failure, in which case the
// credits run without music.
Task<std::optional<std::uint64_t>> Engine::start_credits_music()
{
    std::optional<std::string> name = music_track_name(kCreditsTrack);
    if (!name) {
        quelvara_base::log::warn(kCreditsLog, "credits: no music track {}", kCreditsTrack);
        co_return std::nullopt;
    }
    std::optional<ByteVec> bytes = co_await read("WAV\\" + *name);
    if (!bytes) {
        quelvara_base::log::warn(kCreditsLog, "credits: cannot open music track {} '{}'", kCreditsTrack, *name);
        co_return std::nullopt;
    }
    // The credits' own voice, at the music volume from its first sample: the
    // music player, its track and its fades stay as they are.
    std::uint8_t const volume = std::min<std::uint8_t>(m_settings.music_full_level, 127);
    auto track = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    // If the ring does not start, the track is still held here and is decoded whole below.
    if (music_through_ring()) {
        auto ring = music::MusicRing::wine(track);
        if (ring.start()) {
            auto source = std::make_unique<music::MusicRingSource>(std::move(ring));
            source->held_by(m_mixer.held()).held_by(m_mixer.refill_hold());
            co_return m_mixer.play_source(std::move(source), volume, 0);
        }
    }
    std::optional<audio::Pcm> pcm = music::apc_pcm(*track);
    if (!pcm) {
        quelvara_base::log::warn(kCreditsLog, "credits: music track {} '{}' is not an APC file", kCreditsTrack, *name);
        co_return std::nullopt;
    }
    // Looping like the ring, which replays its track for ever.
    co_return m_mixer.play(std::move(*pcm), true, volume, 0);
}

Task<void> Engine::play_credits(std::optional<ui::CreditFlags> caller)
{
    m_story.vars.set("objetenmain", 0);
    stop_ambient();
    stop_sound_command();
    co_await music_fade_out_and_halt();
    std::optional<std::uint64_t> const credits_music = co_await start_credits_music();

    // A missing text becomes an empty one, which leaves two events: the first picture and an end
    // at 26 units.
    auto text = co_await read_from_current_disc("SPRLIST\\CREDITS.TXT");
    std::string spelled = ui::spell_sharp_s(text ? std::string(text->begin(), text->end()) : std::string(), sharp_s_as_ss());
    auto events = ui::credits_events(
        std::span(reinterpret_cast<std::uint8_t const*>(spelled.data()), spelled.size()), m_game->build().width_table);
    ui::SpriteBank white = ui::parse_bank(co_await read_from_current_disc("SPRITE\\2D\\CREDBLAN.SPR"));
    ui::SpriteBank blue = ui::parse_bank(co_await read_from_current_disc("SPRITE\\2D\\CREDBLEU.SPR"));

    ui::Picture background(sys::kFramePixels, 0);
    // Taken after the text and the letter banks are loaded, so their loading does not shorten the
    // first page.
    std::uint64_t const start = m_sys->time;
    drain_menu_input();
    // A local copy: what the player does to the bar and menu flags here does not reach the
    // caller's.
    ui::CreditFlags flags = caller.value_or(ui::CreditFlags {});
    bool const bow = m_media.bow_mode;
    bool ended = false;
    for (auto const& event : events) {
        if (ended || m_sys->stop)
            break;
        switch (event.kind) {
        case ui::CreditEvent::Kind::Picture:
            background = co_await load_picture("CREDIT" + std::to_string(event.value) + ".TGA");
            break;
        case ui::CreditEvent::Kind::Letter:
            // Letters go into the background in memory and become visible at the next Page event.
            ui::draw_bank_sprite(background, event.blue ? blue : white, event.value, event.x, event.y);
            break;
        case ui::CreditEvent::Kind::Page:
        case ui::CreditEvent::Kind::End: {
            // Due times count from the common start, so a slow picture load uses up its own page's
            // wait and does not push back the later pages.
            std::uint64_t const due = start + 5 * static_cast<std::uint64_t>(std::max(event.value, 0));
            while (!m_sys->stop && m_sys->time < due) {
                auto in = poll_menu_input();
                if (ui::credits_input_ends(flags, bow, { in.right, in.escape })) {
                    ended = true;
                    break;
                }
                co_await m_sys->next_frame();
            }
            // A page appears when its wait is over, and the page before it stays up until then.
            // End waits the same way but shows nothing new.
            if (!ended && !m_sys->stop && event.kind == ui::CreditEvent::Kind::Page)
                co_await present(background, false);
            break;
        }
        }
    }
    if (credits_music)
        m_mixer.stop(*credits_music);
    co_await music_fade_out_and_halt();
    input_flags_reset();
    if (!m_sys->stop)
        co_await present(ui::Picture(sys::kFramePixels, 0), false);
}

} // namespace quelvara_engine::engine
