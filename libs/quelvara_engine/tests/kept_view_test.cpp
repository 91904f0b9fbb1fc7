// The view kept between frames: a place's frames drawn over the last view,
// where only what changed is projected and composed again, are the bytes
// of frames drawn whole each time, through still views, a turn, the
// place's animated flame and the pointer's motion.
#include "walk_fixture.h"

namespace kept_view_test {

using namespace walk_fixture;

namespace {

// Two runs of the generated game fed the same input at the same times: one
// keeping its view, one drawing every frame whole.
struct Pair {
    Walk kept { "normal", true };
    Walk whole { "normal", true };
    std::size_t steps = 0, changed = 0;
    std::vector<std::uint16_t> last = kept.f.sys->frame;
    // The frames of the kept run whose changed rows its frame's end knew,
    // the frames whose picture key moved, and the told rows' sum.
    std::size_t rows_known = 0, keyed = 0, rows_told = 0;
    bool hd = false;
    // The HD layer of the last frame, and how many frames' writes of it
    // were named.
    std::uint64_t last_revision = 0;
    std::vector<std::uint32_t> last_pixels;
    std::vector<std::uint16_t> last_base;
    std::size_t writes_named = 0;

    // With `hd_tile`, the HD view on at that tile from the first step on.
    explicit Pair(std::size_t hd_tile = 0)
    {
        whole.f.engine.set_views_drawn_whole(true);
        hd = hd_tile != 0;
        if (hd_tile != 0)
            both([&](Walk& w) { w.f.sys->set_hd_tile(true, hd_tile); });
    }

    void both(std::function<void(Walk&)> const& change)
    {
        change(kept);
        change(whole);
    }
    void input(sys::Input const& in)
    {
        both([&](Walk& w) { w.f.sys->push_input(in); });
    }
    // Steps both and compares their frames; false at the first difference.
    bool step(char const* what)
    {
        auto const seen = kept.f.sys->frame_count;
        auto const key = kept.f.sys->picture_key();
        kept.step();
        whole.step();
        ++steps;
        auto const& a = kept.f.sys->frame;
        auto const& b = whole.f.sys->frame;
        if (a != b) {
            std::size_t i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i])
                ++i;
            ADD_FAILURE() << what << ": frame " << steps << " differs first at pixel (" << i % 640 << ", " << i / 640 << ")";
            return false;
        }
        auto const& hd_a = kept.f.sys->hd_view;
        auto const& hd_b = whole.f.sys->hd_view;
        if (kept.f.sys->hd_shown() != whole.f.sys->hd_shown() || hd_a.pixels != hd_b.pixels || hd_a.base != hd_b.base
            || hd_a.width != hd_b.width || hd_a.height != hd_b.height || hd_a.side != hd_b.side) {
            ADD_FAILURE() << what << ": the HD layer of frame " << steps << " differs";
            return false;
        }
        // The rows the frame's end told changed hold every changed pixel,
        // and the host is handed a picture only when a pixel changed (the
        // HD layer moves the key too).
        if (auto const rows = kept.f.sys->rows_changed_since(seen)) {
            ++rows_known;
            rows_told += rows->end - rows->first;
            for (std::size_t i = 0; i < a.size() && i < last.size(); ++i) {
                if (a[i] != last[i] && (i / 640 < rows->first || i / 640 >= rows->end)) {
                    ADD_FAILURE() << what << ": frame " << steps << " changed at (" << i % 640 << ", " << i / 640
                                  << ") outside its rows " << rows->first << " to " << rows->end;
                    return false;
                }
            }
        }
        // What the HD view says it wrote of the layer since the last frame
        // holds every changed row of its pixels and of its base.
        if (hd) {
            auto const& write = kept.f.sys->hd_view_write;
            if (write && write->to == hd_a.revision && write->from == last_revision && last_pixels.size() == hd_a.pixels.size()) {
                ++writes_named;
                std::size_t const w = hd_a.width;
                for (std::size_t i = 0; i < hd_a.pixels.size(); ++i) {
                    if (hd_a.pixels[i] != last_pixels[i] && (i / w < write->rows_first || i / w >= write->rows_end)) {
                        ADD_FAILURE() << what << ": frame " << steps << " changed layer row " << i / w << " outside the rows written";
                        return false;
                    }
                }
                for (std::size_t i = 0; i < hd_a.base.size() && i < last_base.size(); ++i) {
                    if (hd_a.base[i] != last_base[i] && (i / 640 < write->base_first || i / 640 >= write->base_end)) {
                        ADD_FAILURE() << what << ": frame " << steps << " changed base row " << i / 640 << " outside the rows written";
                        return false;
                    }
                }
            }
            last_revision = hd_a.revision;
            last_pixels = hd_a.pixels;
            last_base = hd_a.base;
        }
        bool const key_moved = kept.f.sys->picture_key() != key;
        keyed += key_moved ? 1 : 0;
        if (!hd && key_moved != (a != last)) {
            ADD_FAILURE() << what << ": frame " << steps << (key_moved ? " unchanged moved" : " changed kept") << " the picture key";
            return false;
        }
        if (a != last)
            ++changed;
        last = a;
        return true;
    }
    bool steps_of(int n, char const* what)
    {
        for (int i = 0; i < n; ++i)
            if (!step(what))
                return false;
        return true;
    }
};

} // namespace

// Still, a turn, still, the flame, the pointer, a view pitched up.
void play_the_sequence(Pair& p)
{
    ASSERT_EQ(p.kept.f.sys->frame, p.whole.f.sys->frame) << "the first place's entry";

    // Still, turned away from the flame: after the turn's own frame every
    // frame's changed rows are known, and few (the pointer's at most).
    p.both([](Walk& w) { w.f.engine.set_view(3.0f, 0.0f); });
    ASSERT_TRUE(p.step("turned away"));
    auto const known_before = p.rows_known, told_before = p.rows_told;
    ASSERT_TRUE(p.steps_of(29, "still"));
    std::size_t const changed_still = p.changed;
    // In HD too: only the pointer's rows are put back and compared.
    EXPECT_EQ(p.rows_known - known_before, 29u) << "a still frame's changed rows were not known";
    EXPECT_LE(p.rows_told - told_before, 29u * 48) << "the still frames told more rows than the pointer's";

    // A turn with F5, then still again.
    p.input(sys::Input::key_down(sys::Key::function(5)));
    ASSERT_TRUE(p.steps_of(12, "turning"));
    p.input(sys::Input::key_up(sys::Key::function(5)));
    ASSERT_TRUE(p.steps_of(20, "still after the turn"));
    EXPECT_GT(p.changed, changed_still + 5) << "the turn changed nothing";

    // Facing the flame: its square blinks in the middle of the view.
    p.both([](Walk& w) { w.f.engine.set_view(0.0f, 0.0f); });
    ASSERT_TRUE(p.step("back to the flame"));
    std::size_t const before_flame = p.changed;
    auto const told_before_flame = p.rows_told;
    ASSERT_TRUE(p.steps_of(60, "the flame"));
    EXPECT_GT(p.changed, before_flame + 3) << "the flame does not blink in the view";
    EXPECT_LT(p.rows_told - told_before_flame, 60u * 240) << "the flame's frames told more rows than half the view's";

    // The pointer's motion, held in the view: it turns the view a little
    // at each step, with the flame still in it.
    for (int i = 0; i < 12; ++i) {
        p.input(sys::Input::motion(i % 2 == 0 ? 7 : -5, i % 3 == 0 ? 3 : -2));
        ASSERT_TRUE(p.step("the pointer"));
    }
    ASSERT_TRUE(p.steps_of(20, "still after the pointer"));
    // A view pitched up: the top rows read outside the panorama.
    p.both([](Walk& w) { w.f.engine.set_view(0.1f, 0.7f); });
    ASSERT_TRUE(p.steps_of(30, "pitched up"));
}

TEST(KeptView, FramesEqualThoseDrawnWholeEachTime)
{
    Pair p;
    play_the_sequence(p);
}

// The same with the HD view on: its layer and the frame it stands for too.
TEST(KeptView, HdFramesEqualThoseDrawnWholeEachTime)
{
    Pair p(32);
    play_the_sequence(p);
    EXPECT_TRUE(p.kept.f.sys->hd_shown());
    EXPECT_GT(p.writes_named, 100u) << "the HD view's writes of the layer were not named";
}

} // namespace kept_view_test

namespace kept_view_test {

namespace {

using quelvara_engine::place::PlaceView;
using quelvara_engine::place::SpriteRows;

void put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An SPW file of frames each a box of a 2,048-wide panorama: (left, top,
// width, height, shaded). Layout: frame count at 4, one u32 entry a frame
// from 20; each frame 24 bytes of header (its length at 20), a palette of
// two colours, then a skip to each row and a literal (or shaded) run.
std::vector<std::uint8_t> box_frames(std::vector<std::array<std::uint32_t, 5>> const& frames)
{
    std::vector<std::uint8_t> b(20 + 4 * frames.size(), 0);
    set32(b, 4, static_cast<std::uint32_t>(frames.size()));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        auto const [left, top, width, height, shaded] = frames[k];
        b.resize((b.size() + 3) & ~std::size_t(3), 0);
        set32(b, 20 + 4 * k, static_cast<std::uint32_t>(b.size()));
        std::size_t const at = b.size();
        b.resize(at + 24, 0);
        set32(b, at + 20, 24 + 4);
        put16(b, static_cast<std::uint16_t>(0x1000 + 0x0841 * k));
        put16(b, 0x0821);
        std::uint64_t o = 0;
        for (std::uint32_t y = top; y < top + height; ++y) {
            std::uint64_t const skip = std::uint64_t(y) * 2048 + left - o;
            put16(b, static_cast<std::uint16_t>(0xC000 | (skip >> 16)));
            put16(b, static_cast<std::uint16_t>(skip & 0xFFFF));
            put16(b, static_cast<std::uint16_t>((shaded ? 0x4000 : 0) | width));
            for (std::uint32_t x = 0; x < width; ++x) {
                b.push_back(static_cast<std::uint8_t>((x + y) % 2));
                if (shaded)
                    b.push_back(static_cast<std::uint8_t>((x * 7 + y) % 32));
            }
            o = std::uint64_t(y) * 2048 + left + width;
        }
        put16(b, 0x8000);
    }
    return b;
}

} // namespace

// The sprite layer composed again only where sprites changed is the layer
// composed whole, through overlapping and shaded sprites that change frame,
// hide, show and change places in the drawing order; each generation's
// changed rectangle holds every pixel that changed, and a composition that
// changes nothing keeps the generation.
TEST(KeptView, LayerComposedInPartsEqualsTheWholeComposition)
{
    constexpr std::uint32_t kRows = 96;
    std::vector<std::uint16_t> base(2048 * kRows);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<std::uint16_t>(i * 2654435761u >> 13);
    std::map<std::string, quelvara_engine::place::SpriteFile> files {
        { "A.SPW", std::make_shared<std::vector<std::uint8_t> const>(box_frames({ { 10, 10, 30, 20, 0 }, { 14, 12, 30, 20, 0 }, { 2040, 40, 8, 8, 0 } })) },
        { "B.SPW", std::make_shared<std::vector<std::uint8_t> const>(box_frames({ { 20, 15, 40, 30, 1 }, { 25, 20, 40, 30, 1 } })) },
        { "C.SPW", std::make_shared<std::vector<std::uint8_t> const>(box_frames({ { 1000, 0, 2, 96, 1 }, { 1000, 80, 500, 16, 0 } })) },
    };
    auto row = [](std::string file, std::int32_t frame) {
        quelvara_data::sprite_list::SpritePlaceEntry e;
        e.file = std::move(file);
        e.place = 1;
        e.shown = true;
        e.frame = frame;
        return e;
    };
    SpriteRows rows { row("A.SPW", 0), row("B.SPW", 0), row("C.SPW", 0) };
    PlaceView kept, whole;
    for (auto* v : { &kept, &whole }) {
        v->install(base, kRows);
        v->set_sprite_files(files);
        v->recomposite(rows, 1);
    }
    ASSERT_TRUE(std::ranges::equal(kept.layer(), whole.layer()));

    struct Change {
        char const* what;
        std::function<void(SpriteRows&)> change;
        bool changes_pixels;
    };
    Change const changes[] = {
        { "nothing", [](SpriteRows&) {}, false },
        { "the shaded sprite's step", [](SpriteRows& r) { r[1].frame = 1; }, true },
        { "the first sprite's step under it", [](SpriteRows& r) { r[0].frame = 1; }, true },
        { "the first sprite across column 0", [](SpriteRows& r) { r[0].frame = 2; }, true },
        { "the shaded sprite hidden", [](SpriteRows& r) { r[1].shown = false; }, true },
        { "shown again", [](SpriteRows& r) { r[1].shown = true; }, true },
        { "the tall shaded sprite's step", [](SpriteRows& r) { r[2].frame = 1; }, true },
        { "the order changed", [](SpriteRows& r) { std::swap(r[0], r[1]); }, true },
        { "the same again", [](SpriteRows&) {}, false },
        { "a frame past the file's", [](SpriteRows& r) { r[2].frame = 9; }, true },
    };
    for (auto const& c : changes) {
        c.change(rows);
        std::vector<std::uint16_t> const before(kept.layer().begin(), kept.layer().end());
        auto const generation = kept.generation();
        kept.recomposite(rows, 1);
        whole.forget_composition();
        whole.recomposite(rows, 1);
        ASSERT_TRUE(std::ranges::equal(kept.layer(), whole.layer())) << c.what;
        EXPECT_EQ(kept.generation() != generation, c.changes_pixels) << c.what;
        auto const rect = kept.changed_since(generation);
        ASSERT_TRUE(rect.has_value()) << c.what;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == kept.layer()[i])
                continue;
            std::size_t const y = i / 2048, x = i % 2048;
            ASSERT_TRUE(y >= rect->row_first && y < rect->row_end && x >= rect->column_first && x < rect->column_end)
                << c.what << ": pixel (" << x << ", " << y << ") changed outside the rectangle";
        }
    }
    // Older generations than those kept, or a new panorama: not known.
    EXPECT_FALSE(kept.changed_since(0).has_value());
    auto const generation = kept.generation();
    kept.install(base, kRows);
    EXPECT_FALSE(kept.changed_since(generation).has_value());
    EXPECT_EQ(kept.changed_since(kept.generation()), PlaceView::LayerRect {});
}

} // namespace kept_view_test
