// The game-1 host's own window-free decisions: HD tile, widescreen columns,
// placeholder frame, pacing, key rules and relative motion.
#include "quelvara_app/game1/game1_rules.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quelvara_app::host {

// ---------------------------------------------------------------- picture

std::optional<std::size_t> hd_tile(std::size_t w, std::size_t h)
{
    // The side is the width of a 4:3 picture fitted into the window, and the tile is a 40th of it,
    // rounded up: 1920x1080 gives min(1920, 1440) = 1440, then 1479 / 40 = 36.
    std::size_t const side = std::min(w, h * 4 / 3);
    std::size_t const tile = (side + 39) / 40;
    // A side of 640 gives 16 and so no tile; 641 is the first to give 17.
    if (tile < 17)
        return std::nullopt;
    return std::min<std::size_t>(tile, 64);
}

std::size_t side_columns(std::size_t left, std::size_t out_width)
{
    if (out_width == 0)
        return 0;
    // Rounds up so that a partly filled column counts: 100 pixels left and an output 1440 wide
    // give 5439 / 1440 = 3.
    return std::min<std::size_t>((left * 40 + out_width - 1) / out_width, 16);
}

std::vector<std::uint16_t> placeholder_frame()
{
    std::vector<std::uint16_t> frame(quelvara_engine::sys::kFramePixels);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        std::size_t const x = i % 640;
        std::size_t const y = i / 640;
        frame[i] = static_cast<std::uint16_t>(((x * 31 / 640) << 11) | ((y * 63 / 480) << 5));
    }
    return frame;
}

// ---------------------------------------------------------------- pacing

bool FramePacer::take(Clock::time_point now)
{
    if (now < m_next)
        return false;
    // Counts from the due time, not from now, so a slightly late call does not delay the steps
    // after it.
    m_next += kFramePeriod;
    if (m_next < now)
        m_next = now + kFramePeriod;
    return true;
}

std::uint64_t engine_ms(Clock::time_point start, Clock::time_point now)
{
    if (now <= start)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

// ---------------------------------------------------------------- keys

bool read_lately(std::optional<std::uint64_t> at, std::uint64_t now)
{
    if (!at)
        return false;
    // A reading stamped later than now counts as 0 ms old; the plain unsigned difference would
    // wrap to a huge age.
    std::uint64_t const since = now > *at ? now - *at : 0;
    return since <= 250;
}

namespace {

bool is_char(std::optional<Key> const& key, char lower)
{
    return key && key->tag == Key::Tag::Char && (key->value == std::uint32_t(lower) || key->value == std::uint32_t(lower - 'a' + 'A'));
}

KeyAction as_switch(KeyEvent const& event)
{
    // Holding the key switches once: its repeats and its release are dropped.
    return event.down && !event.repeat ? KeyAction::ToggleFullscreen : KeyAction::Drop;
}

} // namespace

KeyAction key_action(KeyEvent const& event, KeyContext const& context)
{
    auto const& key = event.key;
    bool const menus_lately = read_lately(context.menus_read_at, context.engine_time);
    // 1, 2, 3: full screen.
    if (key == Key::function(11))
        return as_switch(event);
    if (key == Key::of(Key::Tag::Enter) && context.alt_held)
        return as_switch(event);
    // With the overlay open, 'f' is not a switch and goes on to the overlay like other keys.
    if (is_char(key, 'f') && !context.alt_held && !context.overlay_open && !menus_lately)
        return as_switch(event);
    // 4: the overlay takes every key-down.
    if (context.overlay_open)
        return key && event.down ? KeyAction::ToOverlay : KeyAction::Drop;
    // The lines below read key->tag, so an unmapped key has to leave here.
    if (!key)
        return KeyAction::Drop;
    // 5a: repeats only for typing on the player screen.
    if (event.repeat) {
        bool const typing = key->tag == Key::Tag::Escape || key->tag == Key::Tag::Enter || key->tag == Key::Tag::Space
            || key->tag == Key::Tag::Backspace || key->tag == Key::Tag::Char;
        if (!typing || !read_lately(context.player_screen_read_at, context.engine_time))
            return KeyAction::Drop;
    }
    // 5b, 5c: the overlay.
    if ((is_char(key, 'o') && !context.alt_held && !menus_lately) || key == Key::function(10))
        return event.down ? KeyAction::OpenMenu : KeyAction::Drop;
    return event.down ? KeyAction::KeyDown : KeyAction::KeyUp;
}

// ---------------------------------------------------------------- motion

std::optional<std::pair<std::int32_t, std::int32_t>> RelativeMotion::add(double dx, double dy)
{
    m_x += dx;
    m_y += dy;
    // Truncation is toward zero, so both directions behave alike: -1.5 sends -1 and keeps -0.5 for
    // the next call.
    double const wx = std::trunc(m_x);
    double const wy = std::trunc(m_y);
    m_x -= wx;
    m_y -= wy;
    if (wx == 0.0 && wy == 0.0)
        return std::nullopt;
    return std::pair { quelvara_base::to_i32(wx), quelvara_base::to_i32(wy) };
}

} // namespace quelvara_app::host
