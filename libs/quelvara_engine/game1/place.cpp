// Place panoramas and their sprites: loading a place's cyclo and sprite
// files, the sprite layer, the place animation and the rendered view.
#include "quelvara_engine/game1/place.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_codecs/hnm.h"
#include "quelvara_data/files.h"
#include "quelvara_data/sprite.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace quelvara_engine::place {

namespace {

// Builds the picture of a place and turns it into the view on screen. A panorama is read and
// decoded into a base image, the sprites are composed over a copy of it (the layer), and the warp
// projects that layer into the frame. A generation number links these steps: a change to the layer
// raises it and records the changed rectangle, so that drawing can project just the blocks that
// read those pixels. Until a panorama is installed, composing, animating and drawing do nothing.
// One-shot sprites that have hidden themselves are painted into the base, so their last picture
// outlives their rows.
constexpr char kPlaceLog[] = "quelvara_engine::place";

} // namespace

// Cuts at the last dot alone: "A.B.TGA" with "hnm" gives "A.B.hnm".
std::string with_ext(std::string_view name, std::string_view extension)
{
    auto dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    return std::string(stem) + "." + std::string(extension);
}

// The ending is compared without regard to case, and `exists` is asked just for names that lack
// it. "ROOM.TGA" stays "CYCLO\ROOM.TGA" when that file exists and becomes "CYCLO\ROOM.hnm" when it
// does not. The replaced path is not looked up here, so a missing file shows when it is read.
std::string cyclo_path(std::string_view name, std::function<bool(std::string_view)> const& exists)
{
    std::string path = "CYCLO\\" + std::string(name);
    if (!quelvara_base::ascii_lowercase(name).ends_with(".hnm") && !exists(path))
        path = "CYCLO\\" + with_ext(name, "hnm");
    return path;
}

// ---------------------------------------------------------------- the sprite layer

void PlaceView::install(std::vector<std::uint16_t> pixels, std::uint32_t height)
{
    m_height = height;
    // The copy has to come before `pixels` is moved into the base below.
    m_layer.assign(pixels.begin(), pixels.end()); // into the layer's own memory when it is large enough
    ++m_generation;
    // With no rectangle recorded, changed_since answers "not known" for older generations, and a
    // view kept from the earlier panorama is projected whole.
    record_change(std::nullopt);
    m_composed.clear();
    m_compose_whole = true;
    // The outgoing base is handed on before the new picture replaces it; its memory then serves
    // the next decode.
    m_memory.pixels = std::move(m_base);
    m_base = std::move(pixels);
    m_loaded = true;
}

// The file test also guards the callers: recomposite and paint_finished_oneshots fetch the file
// with at(), which throws on a missing key.
bool PlaceView::is_drawn(quelvara_data::sprite_list::SpritePlaceEntry const& row, std::int16_t place) const
{
    return row.place == place && row.shown && (!m_dialogue_limit || row.id < kDialogueIdLimit) && !m_files.empty()
        && m_files.count(row.file) != 0;
}

namespace {

using LayerRect = PlaceView::LayerRect;

// The smallest rectangle around both. Rows 10..20, columns 5..9 united with rows 15..30, columns
// 0..6 give rows 10..30, columns 0..9. An empty side (row_first equal to row_end) is left out,
// since its zeros would otherwise pull the result to the top left corner.
LayerRect unite(LayerRect const& a, LayerRect const& b)
{
    if (a.row_first == a.row_end)
        return b;
    if (b.row_first == b.row_end)
        return a;
    return { std::min(a.row_first, b.row_first), std::max(a.row_end, b.row_end), std::min(a.column_first, b.column_first),
        std::max(a.column_end, b.column_end) };
}

} // namespace

// Call it after m_generation was raised, once for each raise: changed_since needs an unbroken run
// of generations. The oldest entry goes when kChangesKept are held.
void PlaceView::record_change(std::optional<LayerRect> rect)
{
    if (m_changes.size() == kChangesKept)
        m_changes.erase(m_changes.begin());
    m_changes.emplace_back(m_generation, rect);
}

std::optional<PlaceView::LayerRect> PlaceView::changed_since(std::uint64_t since) const
{
    if (since == m_generation)
        return LayerRect {};
    if (since > m_generation)
        return std::nullopt;
    // Every generation after `since` must be known, each with its pixels.
    LayerRect all;
    // With generation 12 and entries 5 to 12, `since` 9 unites the rectangles of 10, 11 and 12.
    // `since` 3 would need generation 4, which is gone, so the first entry fails the test below
    // and the answer is "not known".
    std::uint64_t next = since + 1;
    for (auto const& [generation, rect] : m_changes) {
        if (generation < next)
            continue;
        if (generation != next || !rect)
            return std::nullopt;
        all = unite(all, *rect);
        ++next;
    }
    // The run must also reach the current generation, not just be free of gaps.
    if (next != m_generation + 1)
        return std::nullopt;
    return all;
}

// Lists the sprites to draw now, compares them with the list of the last composition, and rewrites
// either the whole layer or just the band of rows where the two differ.
void PlaceView::recomposite(SpriteRows const& rows, std::int16_t place)
{
    if (!m_loaded)
        return;
    m_dirty = false;
    std::vector<Composed> now;
    now.reserve(m_composed.size());
    for (auto const& row : rows) {
        if (!is_drawn(row, place))
            continue;
        auto const& file = *m_files.at(row.file);
        // A negative frame number counts as frame 0; the cast would make it a huge one.
        auto const frame = static_cast<std::uint32_t>(std::max(row.frame, 0));
        now.push_back({ &file, frame, quelvara_data::sprite::spw_frame_extent(file, m_layer.size(), kPanoramaWidth, m_height, frame) });
    }
    // A pixel outside every sprite that differs (by its place in the
    // drawing order, its file or its frame) sees the same writes in the same
    // order as before: only the rows such sprites cover change. Each pixel's
    // decoding reads that pixel alone, so those rows composed again over the
    // base come out as a whole composition gives them.
    bool const whole = m_compose_whole || m_layer.size() != m_base.size();
    LayerRect changed;
    if (!whole) {
        // Lists of different length are not matched up: every old and new sprite then counts as
        // changed. The flag also keeps the indexing in `same` within both lists.
        bool const aligned = now.size() == m_composed.size();
        for (std::size_t i = 0; i < std::max(now.size(), m_composed.size()); ++i) {
            bool const same = aligned && now[i].file == m_composed[i].file && now[i].frame == m_composed[i].frame;
            if (same)
                continue;
            // Both extents count: the new sprite's pixels appear, and those the old one covered
            // must show what lies beneath again.
            if (i < now.size())
                changed = unite(changed, now[i].extent);
            if (i < m_composed.size())
                changed = unite(changed, m_composed[i].extent);
        }
    }
    m_composed = std::move(now);
    m_compose_whole = false;
    if (whole) {
        m_layer.assign(m_base.begin(), m_base.end());
        ++m_generation;
        record_change(std::nullopt);
        for (auto const& sprite : m_composed)
            quelvara_data::sprite::decode_spw_pixels(*sprite.file, m_layer, kPanoramaWidth, m_height, sprite.frame);
        return;
    }
    // Nothing drawn differs, so the layer and its generation stay and a kept view remains usable.
    if (changed.row_first == changed.row_end)
        return;
    // Rows become pixel offsets: rows 10..12 are pixels 20480..24576 at 2048 columns. The end is
    // held to the size of the base so the copy cannot run past it.
    auto const first = static_cast<std::ptrdiff_t>(changed.row_first * kPanoramaWidth);
    auto const end = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(changed.row_end * kPanoramaWidth, m_base.size()));
    std::copy(m_base.begin() + first, m_base.begin() + end, m_layer.begin() + first);
    ++m_generation;
    record_change(changed);
    // All sprites are decoded again within the band, not just the changed ones, because the base
    // copy wiped them there and overlaps depend on the drawing order.
    for (auto const& sprite : m_composed)
        quelvara_data::sprite::decode_spw_rows(
            *sprite.file, m_layer, kPanoramaWidth, m_height, sprite.frame, changed.row_first, changed.row_end);
}

// Works in this order: compose what the last call left dirty, note the drawn rows, step the clock,
// then paint ended one-shots. A change made by these steps reaches the layer at the next
// composition, not in this call.
void PlaceView::animate(SpriteRows& rows, std::int16_t place, std::size_t wsprframe_row, std::uint64_t now_ms,
    std::int32_t& wsprframe)
{
    auto now = static_cast<std::uint32_t>(now_ms / kTickMs);
    // After tick 100, a call at 104 steps 101 to 104; a call at 115 or later steps its own tick
    // alone. A clock that went back wraps to a large difference and also steps one tick. A second
    // call within the same tick gives first = now + 1, and the loop is skipped.
    std::uint32_t first = (m_last_tick != 0 && now - m_last_tick < kMaxCatchUpTicks) ? m_last_tick + 1 : now;
    if (m_dirty)
        recomposite(rows, place);

    // The drawn rows with their frames before the steps.
    std::vector<std::pair<std::size_t, std::int32_t>> drawn;
    bool any_oneshot = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (is_drawn(rows[i], place)) {
            drawn.emplace_back(i, rows[i].frame);
            any_oneshot = any_oneshot || rows[i].kind == 2;
        }
    }

    bool changed = false;
    if (now >= first) {
        // The end is tested inside the loop, so the tick count may reach the largest 32-bit value
        // without wrapping past `now`.
        for (std::uint32_t t = first;; ++t) {
            changed |= quelvara_data::sprite_anim::animate_place_sprites(rows, place, wsprframe_row, t, m_slots,
                wsprframe, m_dialogue_limit);
            if (t == now)
                break;
        }
    }
    m_last_tick = now;

    bool finished = false;
    if (any_oneshot) {
        // A one-shot (kind 2) has ended when it was drawn before the steps and is no longer shown
        // after them.
        for (auto const& [index, frame] : drawn)
            finished = finished || (rows[index].kind == 2 && !rows[index].shown);
    }
    if (finished)
        paint_finished_oneshots(rows, drawn);
    if (changed)
        m_dirty = true;
}

void PlaceView::paint_finished_oneshots(SpriteRows const& rows, std::vector<std::pair<std::size_t, std::int32_t>> const& drawn)
{
    // Each drawn row's opaque pixels (those that decode alike over black and
    // over white) go into the base; the rows still shown are then taken out
    // again in reverse order, so only the rows that hid themselves stay.
    std::vector<std::uint16_t> painted = m_base;
    std::size_t const size = m_base.size();
    std::vector<std::uint16_t> black(size);
    std::vector<std::uint16_t> white(size);
    // For each drawn row, the pixels it overwrote and their values before that: an undo list.
    std::vector<std::vector<std::pair<std::size_t, std::uint16_t>>> previous(drawn.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        auto const& row = rows[drawn[k].first];
        auto const& file = *m_files.at(row.file);
        auto frame = static_cast<std::uint32_t>(std::max(drawn[k].second, 0));
        std::fill(black.begin(), black.end(), std::uint16_t(0));
        std::fill(white.begin(), white.end(), std::uint16_t(0xFFFF));
        quelvara_data::sprite::decode_spw_pixels(file, black, kPanoramaWidth, m_height, frame);
        quelvara_data::sprite::decode_spw_pixels(file, white, kPanoramaWidth, m_height, frame);
        for (std::size_t i = 0; i < size; ++i) {
            // A pixel the sprite leaves alone stays 0 on black and 0xFFFF on white, and one mixed
            // with its background differs as well, so equal values mean the sprite alone set it.
            if (black[i] == white[i]) {
                previous[k].emplace_back(i, painted[i]);
                painted[i] = black[i];
            }
        }
    }
    // Undone last to first: where two shown rows overlap, the later one gives back the earlier
    // one's pixel, and the earlier one then gives back what lay under both.
    for (std::size_t k = drawn.size(); k-- > 0;) {
        if (!rows[drawn[k].first].shown)
            continue;
        for (auto const& [i, value] : previous[k])
            painted[i] = value;
    }
    m_base = std::move(painted);
    // The sprite list may look unchanged while the base under it is new, so comparing lists would
    // miss this change.
    m_compose_whole = true;
    m_dirty = true;
}

} // namespace quelvara_engine::place

namespace quelvara_engine::engine {

namespace {

constexpr char kPlaceTarget[] = "quelvara_engine::place";

} // namespace

// The first place with this number wins; when there is none, cyclo_to_load keeps its value.
void Engine::look_up_place_cyclo(std::uint16_t number)
{
    for (auto const& p : m_world.wam.places) {
        if (p.number == number) {
            m_location.cyclo_to_load = p.name;
            return;
        }
    }
}

// Reads, decodes and checks the picture before install is reached, so a failed load leaves the
// current base and layer in place. The cause is left in m_location.cyclo_failure, which is cleared
// at the start and thus empty after a success. `name` is taken by value because the coroutine may
// outlive the caller's string.
Task<bool> Engine::load_cyclo_with(std::string name, bool recentre)
{
    using quelvara_base::Trouble;
    std::string path = place::cyclo_path(name, [this](std::string_view p) { return m_game->contains(p); });
    auto& failure = m_location.cyclo_failure;
    failure.reset();
    std::optional<ByteVec> bytes = co_await read(path);
    if (!bytes) {
        failure = std::pair { unread_trouble(path), std::string() };
        co_return false;
    }
    if (bytes->empty()) {
        failure = std::pair { Trouble::Empty, std::string() };
        co_return false;
    }
    auto picture = decode_panorama_of(path, *bytes);
    if (!picture) {
        quelvara_base::log::warn(kPlaceTarget, "{}: {}", path, picture.error().message());
        bool const cut = picture.error().kind == quelvara_codecs::DecodeErrorKind::Truncated;
        failure = std::pair { cut ? Trouble::Cut : Trouble::NotValid, picture.error().message() };
        co_return false;
    }
    // Layer offsets are computed with kPanoramaWidth throughout, so a picture of another width
    // must not be installed.
    if (picture->width != place::kPanoramaWidth) {
        quelvara_base::log::warn(kPlaceTarget, "{}: {}x{} is not a panorama", path, picture->width, picture->height);
        failure = std::pair { Trouble::NotValid, fmt::format("{}x{} is not a panorama", picture->width, picture->height) };
        co_return false;
    }
    m_place_view.install(std::move(picture->pixels), picture->height);
    m_view.warp.set_hfov(Warp::default_hfov);
    if (recentre) {
        m_view.pointer.current = { 320, 320 };
        m_view.pointer.last_seen = sys_pointer();
    }
    co_return true;
}

void Engine::set_work_ahead(std::shared_ptr<ahead::Thread> thread, std::optional<PanoramaAhead> first_place)
{
    m_ahead = std::move(thread);
    m_panorama_ahead = std::move(first_place);
}

std::expected<quelvara_codecs::hnm::Picture, quelvara_codecs::DecodeError> Engine::decode_panorama_of(
    std::string const& path, ByteVec const& bytes)
{
    // Only the first panorama loaded may be the one decoded ahead; the same
    // bytes decode to the same picture wherever they are decoded.
    if (auto first = std::exchange(m_panorama_ahead, std::nullopt)) {
        if (first->path == path && first->bytes == bytes) {
            auto& memory = m_place_view.panorama_memory();
            if (memory.frame_buffer.empty())
                memory.frame_buffer = std::move(first->memory.frame_buffer);
            return std::move(first->picture);
        }
        // Another picture: it decodes in the memory written for the first.
        auto& memory = m_place_view.panorama_memory();
        // Its buffer is taken over just when it is larger than the one already kept.
        if (first->picture && memory.pixels.capacity() < first->picture->pixels.capacity())
            memory.pixels = std::move(first->picture->pixels);
    }
    return quelvara_codecs::hnm::decode_panorama(bytes, m_place_view.panorama_memory());
}

void Engine::tell_sprite_damage(std::string_view path, std::span<const std::uint8_t> spw)
{
    if (spw.empty())
        (void)file_notice(path, quelvara_base::Trouble::Empty);
    else if (quelvara_data::sprite::spw_cut(spw))
        (void)file_notice(path, quelvara_base::Trouble::Cut, "its frames lie past its end");
}

// Collects the sprite files of the current place, sets the rows' frame counts, hands the files and
// click rectangles to the view and composes the layer at once.
Task<void> Engine::composite_npc_sprites()
{
    auto number = m_location.number;
    if (!number)
        co_return;
    auto const place = static_cast<std::int16_t>(*number);
    quelvara_data::sprite_list::enter_place(m_world.place_sprites, place);

    // The set names each file once, including those of characters' rows that belong to other
    // places.
    std::set<std::string> names;
    for (auto const& row : m_world.place_sprites) {
        if (row.place == place || quelvara_data::sprite_list::npc_row_matches(m_world.wam.npcs, row))
            names.insert("SPRITE\\CYCLO\\" + row.file);
    }
    co_await prefetch(std::vector<std::string>(names.begin(), names.end()));

    // A failed read is kept too, as an empty entry. Three rows sharing one file cause one read and
    // at most one notice, while each row still gets its frame count.
    std::map<std::string, std::optional<place::SpriteFile>> cache;
    for (auto& row : m_world.place_sprites) {
        if (row.place != place)
            continue;
        row.frame_count = 0;
        auto [it, fresh] = cache.try_emplace(row.file);
        if (fresh) {
            if (auto bytes = m_game->read("SPRITE\\CYCLO\\" + row.file))
                it->second = std::make_shared<const ByteVec>(std::move(*bytes));
        }
        if (it->second)
            row.frame_count = quelvara_data::sprite::spw_frame_count(**it->second);
        else if (fresh)
            tell_unread("SPRITE\\CYCLO\\" + row.file);
        if (fresh && it->second)
            tell_sprite_damage("SPRITE\\CYCLO\\" + row.file, **it->second);
    }
    // Unreadable files are left out, and is_drawn then rejects their rows.
    std::map<std::string, place::SpriteFile> found;
    for (auto& [file, bytes] : cache) {
        if (bytes)
            found.emplace(file, std::move(*bytes));
    }
    m_place_view.set_sprite_files(std::move(found));
    m_place_view.set_click_rects(quelvara_data::sprite_list::npc_click_rects(m_world.wam.npcs, m_world.place_sprites,
        [this](std::string const& file) {
            // A character's sprite gives its click rectangle; one that is
            // there but cannot be used is told as the place's sprites are.
            auto bytes = m_game->read(file);
            if (!bytes)
                tell_unread(file);
            else
                tell_sprite_damage(file, *bytes);
            return bytes;
        }));
    recomposite_sprite_layer();
}

void Engine::recomposite_sprite_layer()
{
    if (!m_place_view.loaded() || !m_location.number)
        return;
    if (m_views_drawn_whole)
        m_place_view.forget_composition();
    m_place_view.recomposite(m_world.place_sprites, static_cast<std::int16_t>(*m_location.number));
}

// Carries the story variable "wsprframe" through the animation and back. A place number without an
// entry in wsprframe_rows is not animated.
void Engine::animate_sprites()
{
    auto number = m_location.number;
    if (!number || !m_place_view.loaded() || *number >= m_world.wsprframe_rows.size())
        return;
    std::int32_t wsprframe = m_story.vars.get("wsprframe");
    if (m_views_drawn_whole)
        m_place_view.forget_composition();
    // A negative row index becomes 0 before the cast, which would otherwise turn it into a huge
    // index.
    m_place_view.animate(m_world.place_sprites, static_cast<std::int16_t>(*number),
        static_cast<std::size_t>(std::max(m_world.wsprframe_rows[*number], 0)), m_sys->time, wsprframe);
    m_last_wsprframe = wsprframe;
    m_story.vars.set("wsprframe", wsprframe);
}

void Engine::render_view(bool hd_in_steps)
{
    // Whatever is drawn over this view is not the place loop's to know.
    m_warp_left.reset();
    draw_view(hd_in_steps, std::nullopt);
}

sys::FrameRows Engine::render_warp_view()
{
    std::optional<sys::FrameRows> over;
    auto const left = std::exchange(m_warp_left, std::nullopt);
    // The kept rows hold for one call, and just while the frame count and view serial are those
    // they were noted under. Otherwise `over` stays empty and the frame is written in full.
    if (left && left->frame == m_sys->frame_count && left->view_serial == m_view_serial && !m_views_drawn_whole)
        over = left->overlays;
    return draw_view(true, over);
}

// Takes one of three ways: put back just the rows that differ, copy the whole kept view, or
// project everything anew. Returns the frame rows it wrote, none when no panorama is loaded.
sys::FrameRows Engine::draw_view(bool hd_in_steps, std::optional<sys::FrameRows> over)
{
    sys::FrameRows written { 0, sys::kHeight };
    if (!m_place_view.loaded())
        return {};
    // The panorama rows the layer holds are all the warp samples; rows
    // outside it read black. The same layer under the same grid gives the
    // same view: it is copied from the last one drawn.
    m_view.warp.update_coords();
    auto const layer = m_place_view.layer();
    std::size_t const pixels = std::size_t(Warp::view_width) * Warp::view_height;
    auto& drawn = m_view_drawn;
    if (m_views_drawn_whole)
        drawn.reset();
    bool const same_grid = drawn && drawn->layer.data() == layer.data() && drawn->layer.size() == layer.size()
        && drawn->coords == m_view.warp.coords && drawn->pixels.size() == pixels && m_sys->frame.size() >= pixels;
    // Under the same grid only the blocks that can read the layer's changed
    // pixels are projected again over the last view (a sprite's step).
    std::optional<place::PlaceView::LayerRect> changed;
    if (same_grid)
        changed = m_place_view.changed_since(drawn->generation);
    sys::FrameRows projected;
    std::uint64_t const serial_before = m_view_serial;
    if (changed && changed->row_first != changed->row_end) {
        auto const only = m_view.warp.view_blocks_reading(
            { changed->column_first, changed->column_end, changed->row_first, changed->row_end });
        constexpr std::size_t kBlocksARow = Warp::view_width / 16;
        // Blocks are 16 pixels square and numbered row by row. With a 640-wide view there are 40
        // in a row, so block 85 lies in block row 2, frame rows 32..48.
        for (std::size_t k = 0; k < only.size(); ++k) {
            if (only[k] != 0)
                projected.add({ 16 * (k / kBlocksARow), 16 * (k / kBlocksARow + 1) });
        }
        if (!projected.empty()) {
            ++m_view_serial;
            if (auto done = m_view.warp.render_blocks(layer, drawn->pixels, only); !done) {
                quelvara_base::log::error(kPlaceTarget, "render_view: {}", done.error().text());
                // The kept view may be half written now; clearing `changed` sends the code to the
                // full projection below.
                changed.reset();
            }
        }
    }
    if (changed && over) {
        // Only what differs from the kept view goes back: the blocks just
        // projected and the overlays of the last frame.
        drawn->generation = m_place_view.generation();
        written = *over;
        written.add(projected);
        // Overlay rows may reach below the view, where the kept pixels end.
        written.end = std::min<std::size_t>(written.end, Warp::view_height);
        std::size_t const width = Warp::view_width;
        if (!written.empty())
            std::copy(drawn->pixels.begin() + static_cast<std::ptrdiff_t>(written.first * width),
                drawn->pixels.begin() + static_cast<std::ptrdiff_t>(written.end * width),
                m_sys->frame.begin() + static_cast<std::ptrdiff_t>(written.first * width));
    } else if (changed) {
        drawn->generation = m_place_view.generation();
        std::copy_n(drawn->pixels.begin(), pixels, m_sys->frame.begin());
    } else {
        ++m_view_serial;
        auto done = m_view.warp.render(layer, m_sys->frame);
        if (!done) {
            quelvara_base::log::error(kPlaceTarget, "render_view: {}", done.error().text());
            // A failed projection must not be kept as a view to copy from later; without it no key
            // is passed on either.
            drawn.reset();
        } else {
            if (!drawn) {
                drawn = ViewDrawn {};
                drawn->pixels = std::exchange(m_sys->first_place_memory.view, {});
            }
            drawn->generation = m_place_view.generation();
            drawn->layer = layer;
            drawn->coords = m_view.warp.coords;
            drawn->pixels.assign(m_sys->frame.begin(), m_sys->frame.begin() + static_cast<std::ptrdiff_t>(pixels));
        }
    }
    // The frame now holds the kept view's pixels, named by the serial; over
    // the same grid they differ from the kept view before only in the rows
    // of the blocks projected again.
    std::optional<std::uint64_t> const key = drawn && !m_views_drawn_whole ? std::optional(m_view_serial) : std::nullopt;
    std::optional<hd::HdView::BaseChange> base_change;
    // If the serial went from 7 to 8 for blocks in rows 32..48, this says that view 8 is view 7
    // with just those rows changed. After a full projection no such statement is made.
    if (key && changed && !projected.empty())
        base_change = hd::HdView::BaseChange { serial_before, projected.first, projected.end };
    if (hd_in_steps)
        hd_show_view_in_steps(key, base_change);
    else
        hd_show_view_over(std::nullopt, key, base_change);
    return written;
}

} // namespace quelvara_engine::engine
