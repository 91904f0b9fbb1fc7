// The running scene: entries by name, the frame rule, layers, markers and
// pick triangles.
#include "quelvara4_engine/scene/warp.h"

#include "quelvara4_engine/draw/render.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara4_engine::warp {

namespace {

constexpr std::string_view kBackground = "background";

std::string target_of(std::string_view linked_warp) { return fmt::format("3D\\{}", linked_warp); }

// The corner `index` of a list, the origin past its end.
camera::Vec3 corner(std::vector<quelvara4_data::anim::Vec3> const& points, std::uint32_t index)
{
    // Indices come from the package's data and may point past the list, so each is checked here
    // instead of by the callers.
    return index < points.size() ? points[index] : camera::Vec3 { 0, 0, 0 };
}

// The last item whose first frame is at most `frame`; the last item when
// there is no current frame.
template<class T>
T const* by_frame(std::vector<T> const& items, std::uint32_t frame)
{
    // Null means that there are no items or that each one starts after `frame`; callers must test
    // for it.
    if (items.empty())
        return nullptr;
    if (frame == kNoFrame)
        return &items.back();
    T const* found = nullptr;
    // Runs to the end because the last match in list order wins. With first frames 0, 10 and 20,
    // frame 12 gives the item at 10.
    for (auto const& item : items)
        if (item.value <= frame)
            found = &item;
    return found;
}

// Appends one hidden marker per point; gives the index of the first.
std::size_t add_markers(std::vector<WarpMarker>& markers, std::vector<quelvara4_data::scene::Point> const& points)
{
    // Taken before anything is added. For an empty list the index belongs to no marker of the
    // caller, which is why WarpExit also keeps has_marker.
    std::size_t first = markers.size();
    for (auto const& p : points) {
        WarpMarker m;
        m.position = p;
        markers.push_back(m);
    }
    return first;
}

} // namespace

std::string message(WarpError const& error)
{
    switch (error.kind) {
    case WarpError::Kind::NoPackage:
        return fmt::format("no package for {}: {}", error.name, error.text);
    case WarpError::Kind::NoTarget:
        return fmt::format("no exit or object {}", error.name);
    case WarpError::Kind::NoMarker:
        return fmt::format("{} has no marker {}", error.name, error.index);
    }
    return "warp error";
}

FrameAt frame_at(Play const& play, double t)
{
    std::uint32_t const n = play.frame_count;
    // A part that starts past the last frame is pulled back to n and so becomes empty.
    std::uint32_t const f0 = std::min(play.part_first, n);
    // A part reaching past the last representable frame ends at the last
    // frame, never wraps back before its start.
    std::uint64_t const reach = std::uint64_t(f0) + play.part_length;
    // With 100 frames, a part from 90 of length 2,000,000,000 ends at 100, which leaves a span of
    // 10.
    std::uint32_t const end = static_cast<std::uint32_t>(std::min<std::uint64_t>(reach, n));
    std::uint32_t const span = end - f0;
    FrameAt at;
    // Also keeps the divisions by span below from dividing by zero. The pass is the highest value
    // there is, so an empty part is over for any finite number of repeats, while an endless one
    // stays at frame 0.
    if (span == 0) {
        at.pass = 0xFFFFFFFF;
        at.frame = 0;
    } else {
        // A time before the start counts as the start, so the play shows its first frame.
        double const elapsed = std::max(t, play.start) - play.start;
        // At 25 frames a second, 1000 ms give k = 25. With a span of 10 from frame 90 that is pass
        // 2, frame 95; a play of 2 repeats is then over, one of 3 is not.
        auto const k = static_cast<std::uint32_t>(quelvara_base::to_i64(elapsed / 1000.0 * double(play.frame_rate)));
        at.pass = k / span;
        at.frame = f0 + k % span;
    }
    at.over = !(play.repeats == kEndless || at.pass < play.repeats);
    return at;
}

std::size_t register_entry(std::vector<Animation>& animations, std::string_view name)
{
    // The search keeps names unique among the entries registered here. Appending may move the
    // entries in memory, so pointers taken earlier do not survive a new name.
    for (std::size_t i = 0; i < animations.size(); ++i)
        if (animations[i].name == name)
            return i;
    Animation entry;
    entry.name = std::string(name);
    animations.push_back(std::move(entry));
    return animations.size() - 1;
}

Warp Warp::from_node(node::Node node)
{
    // The node moves in first; `scene` then refers to the warp's own copy, not to the emptied
    // parameter.
    Warp warp(std::move(node));
    auto const& scene = warp.m_node.scene;
    auto add_entry = [&](std::string const& name, std::vector<quelvara4_data::scene::Point> const& points) {
        // The background gets no entry, and its markers are not added either.
        if (name == kBackground)
            return;
        // An object and an animation of the same name share one entry, and the markers of the
        // second follow those of the first.
        std::size_t i = register_entry(warp.m_animations, name);
        // The indices are worked out from the size before add_markers appends the points. With 3
        // markers present, two points get 3 and 4. Swapping the two steps would shift each index
        // past its marker.
        for (std::size_t k = 0; k < points.size(); ++k)
            warp.m_animations[i].markers.push_back(warp.m_markers.size() + k);
        add_markers(warp.m_markers, points);
    };
    for (auto const& object : scene.objects)
        add_entry(object.name, object.markers);
    for (auto const& animation : scene.animations)
        add_entry(animation.name, animation.markers);
    for (auto const& exit : scene.exits) {
        WarpExit out;
        // Must be kept beside first_marker, which is set even for an exit without markers.
        out.has_marker = !exit.markers.empty();
        out.first_marker = add_markers(warp.m_markers, exit.markers);
        // Stored in the full form that set_marker builds from its name when it looks for an exit.
        out.target = target_of(exit.linked_warp);
        warp.m_exits.push_back(std::move(out));
    }
    warp.m_markers_shown = true;
    return warp;
}

Animation* Warp::find(std::string_view name)
{
    // The pointer is good only until an entry is added or bring_last reorders the list.
    for (auto& entry : m_animations)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::expected<Animation*, WarpError> Warp::bring_last(quelvara4_data::files::Q4Files const& files, std::string_view name)
{
    std::size_t i = register_entry(m_animations, name);
    // Moves one entry to the end and keeps the order of the others: bringing A last in A, B, C
    // gives B, C, A. The end is drawn last and is the first that pick::click tries.
    std::rotate(m_animations.begin() + std::ptrdiff_t(i), m_animations.begin() + std::ptrdiff_t(i) + 1, m_animations.end());
    Animation& entry = m_animations.back();
    // A package still held is used again; only a new entry, or one emptied by remove_object,
    // loads. If loading fails, the entry stays registered at the end without a package, and
    // drawing and picking pass over it.
    if (!entry.package) {
        auto loaded = package::Package::load(files, m_node.path, name);
        if (!loaded)
            return std::unexpected(WarpError { WarpError::Kind::NoPackage, std::string(name), node::message(loaded.error()), 0, loaded.error() });
        entry.package = std::move(*loaded);
    }
    // Set on each call, since frame_at needs the count and `start` uses it to resolve a negative
    // first frame.
    entry.play.frame_count = entry.package->frame_count;
    entry.play.frame_rate = entry.package->frame_rate;
    return &entry;
}

std::expected<void, WarpError> Warp::put_object(quelvara4_data::files::Q4Files const& files, std::string_view name,
    bool pickable, double now)
{
    auto entry = bring_last(files, name);
    if (!entry)
        return std::unexpected(entry.error());
    Animation& a = **entry;
    a.pickable = pickable;
    // A part of one frame repeated without end always gives frame 0, so `update` leaves the object
    // playing and never reports it as finished.
    a.play.part_first = 0;
    a.play.part_length = 1;
    a.play.repeats = kEndless;
    a.playing = true;
    a.play.start = now;
    a.current_frame = 0;
    return {};
}

std::expected<Animation*, WarpError> Warp::start(quelvara4_data::files::Q4Files const& files, std::string_view name,
    std::optional<std::pair<std::int32_t, std::int32_t>> part, std::uint32_t repeats, bool pickable, double now)
{
    auto entry = bring_last(files, name);
    if (!entry)
        return entry;
    Animation& a = **entry;
    if (part) {
        auto const [first, last] = *part;
        auto const ufirst = static_cast<std::uint32_t>(first);
        // Unsigned arithmetic wraps to the right place: with 100 frames and first −10 the sum is
        // 90. The length is last − first, so −10 to −5 covers five frames, 90 to 94.
        a.play.part_first = first < 0 ? a.play.frame_count + ufirst : ufirst;
        a.play.part_length = static_cast<std::uint32_t>(last) - ufirst;
    } else {
        a.play.part_first = 0;
        // Stands for the whole package; frame_at cuts it down to the frames there are.
        a.play.part_length = 2000000000;
    }
    a.pickable = pickable;
    a.play.repeats = repeats;
    a.playing = true;
    a.play.start = now;
    // No time has passed yet, so the play can be over only when repeats is 0 or a finite play has
    // no frames. It then stops here with its old current frame, and `update` will not name it as
    // finished.
    auto at = frame_at(a.play, now);
    if (at.over)
        a.playing = false;
    else
        a.current_frame = at.frame;
    return entry;
}

std::expected<void, WarpError> Warp::start_animation(quelvara4_data::files::Q4Files const& files, std::string_view name,
    std::uint32_t repeats, bool pickable, double now)
{
    auto entry = start(files, name, std::nullopt, repeats, pickable, now);
    if (!entry)
        return std::unexpected(entry.error());
    return {};
}

std::expected<void, WarpError> Warp::start_animation_part(quelvara4_data::files::Q4Files const& files,
    std::string_view name, std::int32_t first, std::int32_t last, std::uint32_t repeats, bool pickable, double now)
{
    auto entry = start(files, name, std::pair { first, last }, repeats, pickable, now);
    if (!entry)
        return std::unexpected(entry.error());
    return {};
}

void Warp::remove_object(std::string_view name)
{
    // An unknown name is ignored. Without a package the entry is neither drawn nor picked, and the
    // next start loads it afresh through bring_last.
    if (Animation* entry = find(name)) {
        entry->playing = false;
        entry->package.reset();
    }
}

std::expected<void, WarpError> Warp::set_marker(std::string_view name, std::int32_t state, std::uint32_t index, double now)
{
    std::optional<std::size_t> chosen;
    std::string const target = target_of(name);
    // Exits come first, so an exit hides an entry of the same name. Of several exits to one warp,
    // the first is taken.
    auto exit = std::find_if(m_exits.begin(), m_exits.end(), [&](WarpExit const& e) { return e.target == target; });
    if (exit != m_exits.end()) {
        if (!exit->has_marker)
            return std::unexpected(WarpError { WarpError::Kind::NoMarker, std::string(name), {}, index });
        // An exit uses its first marker whatever `index` says; the index matters only for entries.
        chosen = exit->first_marker;
    } else if (Animation* entry = find(name)) {
        if (index >= entry->markers.size())
            return std::unexpected(WarpError { WarpError::Kind::NoMarker, std::string(name), {}, index });
        chosen = entry->markers[index];
    } else {
        return std::unexpected(WarpError { WarpError::Kind::NoTarget, std::string(name), {}, 0 });
    }
    if (*chosen >= m_markers.size())
        return std::unexpected(WarpError { WarpError::Kind::NoMarker, std::string(name), {}, index });
    WarpMarker& marker = m_markers[*chosen];
    marker.shown = state != -1;
    // The blinking is counted from this time, so setting a marker again restarts it at its first
    // step.
    marker.time = now;
    marker.state = state;
    return {};
}

std::vector<std::string> Warp::update(double now)
{
    std::vector<std::string> finished;
    for (auto& entry : m_animations) {
        if (!entry.playing)
            continue;
        auto at = frame_at(entry.play, now);
        // The current frame is left as it was, so a finished entry stays on screen until it is
        // removed or started again. With `playing` cleared, its name is reported once for each
        // play.
        if (at.over) {
            entry.playing = false;
            finished.push_back(entry.name);
        } else {
            entry.current_frame = at.frame;
        }
    }
    return finished;
}

void Warp::draw_layers(camera::Camera const& camera, quelvara4_data::video::rgb::RgbTable const* colours,
    canvas::Canvas& canvas)
{
    for (auto& entry : m_animations) {
        // `playing` is not asked: an entry that has ended still shows its current frame.
        if (!entry.package)
            continue;
        for (auto& tile : entry.package->tiles) {
            auto const* range = by_frame(tile.ranges, entry.current_frame);
            if (!range || range->indices.size() < 3)
                continue;
            // Looks for one triangle that reaches the frame, then draws the whole mesh once and
            // leaves the loop. Without the break the mesh would be drawn again for each further
            // visible triangle. Up to two leftover indices are ignored.
            for (std::size_t i = 0; i + 2 < range->indices.size(); i += 3) {
                std::array<camera::Vec3, 3> const corners { corner(range->points, range->indices[i]),
                    corner(range->points, range->indices[i + 1]), corner(range->points, range->indices[i + 2]) };
                if (!render::triangle_box(camera, corners))
                    continue;
                auto const* picture = tile.codec.picture(tile.name, static_cast<std::int32_t>(entry.current_frame), colours);
                if (picture)
                    canvas.mesh(camera, canvas::Mesh { range->points, range->coords, range->indices }, *picture);
                break;
            }
        }
    }
}

namespace {

// Where a marker's picture goes: its top-left corner in the frame, and the
// height of one of its eight blinking steps.
struct MarkerPlace {
    double x = 0;
    double y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The marker's place in a W × H frame, snapped to a 480 × 320 grid; none
// when it projects behind the far plane.
std::optional<MarkerPlace> place_marker(WarpMarker const& marker, package::Picture const& picture,
    camera::Camera const& camera, std::uint32_t W, std::uint32_t H)
{
    auto const projected = camera.project(marker.position);
    // Written as a negated test so that a NaN depth is turned away too.
    if (!(projected[2] <= 1.0f))
        return std::nullopt;
    std::uint32_t const w = picture.width;
    // The picture holds the eight steps one above the other, so a 256-pixel-high picture has steps
    // of 32.
    std::uint32_t const h = picture.height / 8;
    float const kx = 480.0f / float(W);
    float const ky = 320.0f / float(H);
    float const fw = float(w);
    float const fh = float(h);
    // For W = 960, a width of 32 and a projected x of 101, kx is 0.5, the snapped value is
    // floor(50.5 + 8) = 58 and x is 2 × 58 − 16 = 100. At W = 480 the added term is 0.
    float const snapped_x = std::floor(projected[0] * kx + (fw - kx * fw) * 0.5f);
    float const snapped_y = std::floor((fh - ky * fh) * 0.5f + ky * projected[1]);
    double const x = double(W) / 480.0 * double(snapped_x) - double(w) * 0.5;
    // The projected y counts from the bottom, while the result counts from the top, hence the
    // subtraction from H.
    double const y = double(H) - double(H) / 320.0 * double(snapped_y) - double(h) * 0.5;
    return MarkerPlace { x, y, w, h };
}

} // namespace

bool Warp::in_view(Animation const& entry, camera::Camera const& camera) const
{
    if (!entry.package)
        return false;
    for (auto const& tile : entry.package->tiles) {
        // The choice of range and the walk over triangles match draw_layers and must change
        // together with it, or an entry could be judged out of view while it is still drawn.
        auto const* range = by_frame(tile.ranges, entry.current_frame);
        if (!range || range->indices.size() < 3)
            continue;
        for (std::size_t i = 0; i + 2 < range->indices.size(); i += 3) {
            std::array<camera::Vec3, 3> const corners { corner(range->points, range->indices[i]),
                corner(range->points, range->indices[i + 1]), corner(range->points, range->indices[i + 2]) };
            if (render::triangle_shows(camera, corners))
                return true;
        }
    }
    return false;
}

bool Warp::marker_in_view(WarpMarker const& marker, package::Picture const& picture, camera::Camera const& camera,
    std::uint32_t width, std::uint32_t height) const
{
    // A zero size has to stop here, because place_marker divides by both width and height.
    if (!m_markers_shown || !marker.shown || width == 0 || height == 0)
        return false;
    auto const place = place_marker(marker, picture, camera, width, height);
    if (!place)
        return false;
    // A pixel's margin on every side, so that rounding in the sprite's
    // drawing can never reach a pixel this leaves out.
    return place->x < double(width) + 1.0 && place->x + double(place->width) > -1.0 && place->y < double(height) + 1.0
        && place->y + double(place->height) > -1.0;
}

void Warp::draw_markers(camera::Camera const& camera, canvas::Canvas& canvas, PictureTable const& pictures, double now) const
{
    if (!m_markers_shown)
        return;
    auto const [W, H] = canvas.size();
    // The same guard for place_marker's divisions as in marker_in_view.
    if (W == 0 || H == 0)
        return;
    for (auto const& marker : m_markers) {
        if (!marker.shown)
            continue;
        // The state picks the picture: state 3 uses Marker_3.png. The −1 that hides a marker does
        // not get this far, as set_marker clears `shown` for it.
        auto found = pictures.find(fmt::format("2D/Menus/InGame/Marker_{}.png", static_cast<std::uint32_t>(marker.state)));
        if (found == pictures.end() || !found->second)
            continue;
        package::Picture const& picture = *found->second;
        auto const place = place_marker(marker, picture, camera, W, H);
        if (!place)
            continue;
        // A `now` before the marker's time counts as 0, which keeps the step from going negative.
        double const micros = std::max(std::floor((now - marker.time) * 1000.0), 0.0);
        // Eight steps a second, starting over each second: 300 ms give 2.4, so step 2, whose rows
        // start at 2 × the step's height.
        std::uint64_t const k = static_cast<std::uint64_t>(quelvara_base::to_i64(micros * 8.0 / 1000000.0)) % 8;
        canvas.sprite(picture, canvas::Region { 0, static_cast<std::uint32_t>(k) * place->height, place->width, place->height },
            place->x, place->y);
    }
}

std::vector<pick::AnimPick> Warp::picks() const
{
    std::vector<pick::AnimPick> out;
    // Keeps the drawing order, which pick::click relies on when it walks the list from the back.
    for (auto const& entry : m_animations) {
        if (!entry.package || entry.package->picks.empty())
            continue;
        auto const* mesh = by_frame(entry.package->picks, entry.current_frame);
        // No pick mesh has begun by this frame, so the entry cannot be hit yet.
        if (!mesh)
            continue;
        pick::AnimPick pick;
        pick.name = entry.name;
        // Entries that cannot be picked are listed as well; click reads this flag and skips them.
        pick.pickable = entry.pickable;
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
            pick.triangles.push_back({ corner(mesh->points, mesh->indices[i]), corner(mesh->points, mesh->indices[i + 1]),
                corner(mesh->points, mesh->indices[i + 2]) });
        out.push_back(std::move(pick));
    }
    return out;
}

} // namespace quelvara4_engine::warp
