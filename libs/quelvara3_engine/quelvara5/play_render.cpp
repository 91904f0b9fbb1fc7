// Game 5's play loop drawing its picture: the layers in their order, and the
// cache that leaves a still full-screen menu page or still view undrawn.
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_impl.h"

namespace quelvara3_engine::quelvara5_play {

namespace {

constexpr std::uint8_t kSubjectRequested = 0;
constexpr std::uint8_t kSubjectShown = 2;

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
    // Only the pointer's animation moved over a still view that this
    // picture holds: the rows of its last and next frame (with what it
    // carries) are put back from the kept view and the pointer drawn again.
    if (still && cache.m_still && still->cursor && cache.m_still->frame != still->frame) {
        auto old_frame = *cache.m_still;
        old_frame.frame = still->frame;
        auto const before = p.cursor.rows_of(cache.m_still->frame);
        auto const after = p.cursor.rows_of(still->frame);
        if (old_frame == *still && before && after) {
            auto const first = static_cast<std::size_t>(std::min(before->first, after->first));
            auto const end = static_cast<std::size_t>(std::max(before->second, after->second));
            if (p.stage()->render_still_rows(picture, first, end)) {
                p.cursor.draw(picture, still->aim);
                cache.m_key.reset();
                cache.m_still = std::move(still);
                cache.m_rows = std::pair { first, end };
                return true;
            }
        }
    }
    p.render_layers(picture);
    cache.m_key = std::move(key);
    cache.m_still = std::move(still);
    return true;
}

} // namespace quelvara3_engine::quelvara5_play
