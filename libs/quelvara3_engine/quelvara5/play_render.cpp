// Game 5's play loop drawing its picture: the layers in their order, and the
// cache that leaves a still full-screen menu page or still view undrawn.
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_impl.h"

#include <algorithm>

namespace quelvara3_engine::quelvara5_play {

namespace {

constexpr std::uint8_t kSubjectRequested = 0;
constexpr std::uint8_t kSubjectShown = 2;

// The rows a drawing of the still view `after` over one of `before` (the
// same view, darkened alike, with the cursor drawn in both) must put back
// and draw again: those of each part of the cursor that changed, before and
// after. None when more than the cursor changed; empty when what changed
// draws nothing.
std::optional<std::pair<std::size_t, std::size_t>> changed_band(PictureCache::Still const& before, CursorRows const& rows_before,
    PictureCache::Still const& after, CursorRows const& rows_after)
{
    if (before.drawing != after.drawing || before.darkness != after.darkness || !before.cursor || !after.cursor)
        return std::nullopt;
    bool const pointer = before.kind != after.kind || before.frame != after.frame || rows_before.pointer != rows_after.pointer;
    bool const hand = before.hand != after.hand || rows_before.hand != rows_after.hand;
    bool const followers = before.followers != after.followers || rows_before.followers != rows_after.followers;
    std::optional<std::pair<std::size_t, std::size_t>> band;
    auto const add = [&](CursorRows::Band const& rows) {
        if (rows)
            band = band ? std::pair { std::min(band->first, rows->first), std::max(band->second, rows->second) } : *rows;
    };
    if (pointer) {
        add(rows_before.pointer);
        add(rows_after.pointer);
    }
    if (hand) {
        add(rows_before.hand);
        add(rows_after.hand);
    }
    if (followers) {
        add(rows_before.followers);
        add(rows_after.followers);
    }
    return band.value_or(std::pair<std::size_t, std::size_t> { 0, 0 });
}

} // namespace

// A frame in which the menu state hands over to something not yet shown: the
// previous picture stays.
bool Play::Impl::hand_over_frame() const
{
    if (game->state() != kStateMenu || busy() || menus->menu() || poker)
        return false;
    auto s = stage();
    auto const& subject = s->subject_menu();
    if (subject)
        return subject->state == kSubjectRequested;
    return !menus->requests().empty() && !s->inventory();
}

// A page is open over a background that fills the picture.
bool Play::Impl::full_page() const
{
    auto const* page = menus->menu();
    return page && page->background && page->background->size() == kPicturePixels;
}

bool Play::Impl::cursor_drawn(Stage const& s) const
{
    if (game->state() != kStatePlaying || !cursor.visible || s.film().film || s.dialog())
        return false;
    auto const& transitions = game->transitions();
    return transitions.empty() ? (game->runs().empty() || s.camera_state().look_wait)
                               : transitions.back().fx != quelvara5_script::engine::Fx::ZoomAndFade;
}

std::optional<PictureCache::Still> Play::Impl::still() const
{
    if (game->state() != kStatePlaying)
        return std::nullopt;
    auto s = stage();
    auto const stage_key = s->still_key();
    if (!stage_key)
        return std::nullopt;
    PictureCache::Still key;
    key.drawing = stage_key->drawing;
    key.darkness = stage_key->darkness;
    if (cursor_drawn(*s)) {
        key.cursor = true;
        key.aim = s->options().display_crosshair;
        key.kind = cursor.kind;
        key.frame = cursor.frame;
        key.hand = cursor.hand ? cursor.hand->first : std::string();
        key.followers = cursor.followers;
    }
    return key;
}

void Play::Impl::render_layers(std::span<std::uint32_t> picture) const
{
    if (picture.size() != kPicturePixels || hand_over_frame())
        return;
    std::uint32_t const state = game->state();
    if (state == kStateMenu && full_page()) {
        menus->render(picture, *fonts);
        return;
    }
    bool const quiet = !busy();
    auto s = stage();
    s->render_with(picture, quiet);
    if (cursor_drawn(*s))
        cursor.draw(picture, s->options().display_crosshair);
    if (state != kStateMenu)
        return;
    if (menus->menu()) {
        menus->render(picture, *fonts);
    } else if (!poker) {
        auto const& subject = s->subject_menu();
        if (quiet && (s->inventory() || (subject && subject->state == kSubjectShown))) {
            menus->draw_cursor(picture);
            s->draw_inventory_over_cursor(picture);
        }
    } else if (quiet) {
        poker->draw(picture, *fonts);
        // The table always shows the pointer its choices are made with.
        auto const [cx, cy] = menus->cursor();
        auto const at = poker->pointer().value_or(quelvara5_poker::Point { cx, cy });
        menus->draw_cursor_at(picture, at.x, at.y);
    }
}

void Play::render(std::span<std::uint32_t> picture) { m_impl->render_layers(picture); }

bool Play::render_cached(std::span<std::uint32_t> picture, PictureCache& cache)
{
    Impl& p = *m_impl;
    if (picture.size() != kPicturePixels)
        return false;
    std::optional<quelvara5_menu::MenuPicture> key;
    if (p.game->state() == kStateMenu) {
        if (p.hand_over_frame())
            return false;
        if (p.full_page()) {
            key = p.menus->picture_key();
            if (cache.m_key == key)
                return false;
        }
    }
    // A view in play drawn from the same things as the last picture: the
    // picture holds it already.
    auto still = p.still();
    if (still && cache.m_still == still)
        return false;
    cache.m_rows.reset();
    // Only the cursor changed over a still view that this picture holds:
    // the rows of what changed (the pointer's last and next frame, the
    // object in hand or the followers when they changed) are put back from
    // the kept view and the cursor drawn again in them.
    if (still && cache.m_still) {
        auto const rows = p.cursor.rows(still->aim);
        if (auto const band = changed_band(*cache.m_still, cache.m_cursor_rows, *still, rows)) {
            if (band->first == band->second) {
                // What changed draws nothing either way (the aim hidden, or
                // the crosshair option over another pointer).
                cache.m_key.reset();
                cache.m_still = std::move(still);
                cache.m_cursor_rows = rows;
                return false;
            }
            if (p.stage()->render_still_rows(picture, band->first, band->second)) {
                p.cursor.draw_rows(picture, still->aim, band->first, band->second);
                cache.m_key.reset();
                cache.m_still = std::move(still);
                cache.m_rows = band;
                cache.m_cursor_rows = rows;
                return true;
            }
        }
    }
    p.render_layers(picture);
    cache.m_cursor_rows = still && still->cursor ? p.cursor.rows(still->aim) : CursorRows {};
    cache.m_key = std::move(key);
    cache.m_still = std::move(still);
    return true;
}

} // namespace quelvara3_engine::quelvara5_play
