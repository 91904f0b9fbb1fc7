// The zoom seams' softening against a pixel-by-pixel reading of its rule:
// seams well inside the span (whole boxes), seams whose boxes the span's
// edges cut, seams beyond the span and two seams whose reaches overlap.
#include "quelvara_engine/hd/video_sides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hd_zoom_seams_test {

using namespace quelvara_engine::hd;

namespace {

struct SeamCase {
    std::size_t width, rows;
    float left, right, radius;
    std::int32_t half_box;
    std::size_t span_begin, span_end;
};

std::uint32_t to_byte(float v)
{
    float const c = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
    auto const whole = static_cast<std::int32_t>(c);
    return static_cast<std::uint32_t>(whole + (c - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// Every written pixel from the row as it was before either seam.
std::vector<std::uint32_t> by_the_rule(std::vector<std::uint32_t> const& picture, SeamCase const& k)
{
    std::vector<std::uint32_t> out = picture;
    auto const V = static_cast<std::int64_t>(k.span_begin), E = static_cast<std::int64_t>(k.span_end);
    for (std::size_t r = 0; r < k.rows; ++r) {
        std::uint32_t const* const before = &picture[r * k.width];
        for (float const at : { k.left, k.right }) {
            auto const from = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(at - k.radius)), V);
            auto const to = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(at + k.radius)), E);
            for (std::int64_t c = from; c < to; ++c) {
                float const weight = 1.0f - std::min(std::abs(static_cast<float>(c) + 0.5f - at) / k.radius, 1.0f);
                if (weight <= 0.0f)
                    continue;
                std::int64_t const lo = std::max<std::int64_t>(c - k.half_box, V);
                std::int64_t const hi = std::min<std::int64_t>(c + k.half_box + 1, E);
                std::uint32_t const old = before[c];
                std::uint32_t pixel = old & 0xFF000000u;
                for (unsigned shift : { 16u, 8u, 0u }) {
                    std::int32_t sum = 0;
                    for (std::int64_t b = lo; b < hi; ++b)
                        sum += static_cast<std::int32_t>((before[b] >> shift) & 255);
                    float const o = static_cast<float>((old >> shift) & 255);
                    float const mixed = o + (static_cast<float>(sum) / static_cast<float>(hi - lo) - o) * weight;
                    pixel |= to_byte(mixed) << shift;
                }
                out[r * k.width + static_cast<std::size_t>(c)] = pixel;
            }
        }
    }
    return out;
}

} // namespace

TEST(ZoomSeams, EveryRowFollowsTheRule)
{
    SeamCase const cases[] = {
        { 300, 5, 80.3f, 220.7f, 18.0f, 8, 0, 300 },   // whole boxes
        { 300, 5, 3.5f, 296.2f, 10.0f, 4, 0, 300 },    // boxes cut by both edges
        { 300, 4, 52.0f, 250.0f, 18.0f, 8, 40, 260 },  // a span inside the row
        { 300, 3, 100.0f, 400.0f, 6.0f, 2, 0, 300 },   // the right seam beyond the span
        { 300, 3, 140.0f, 150.0f, 12.0f, 5, 0, 300 },  // overlapping reaches
        { 64, 2, 31.9f, 32.1f, 1.0f, 1, 0, 64 },       // radius one
    };
    std::minstd_rand rng(62);
    for (auto const& k : cases) {
        std::vector<std::uint32_t> picture(k.width * k.rows);
        for (auto& p : picture)
            p = static_cast<std::uint32_t>(rng()) | (static_cast<std::uint32_t>(rng()) << 24);
        auto const expected = by_the_rule(picture, k);
        auto whole = picture;
        blur_zoom_seams(whole, k.width, k.rows, k.left, k.right, k.radius, k.half_box, k.span_begin, k.span_end);
        EXPECT_TRUE(whole == expected) << "seams at " << k.left << " and " << k.right;
        // Row by row with one scratch, as the zoom pass does it.
        ZoomSeams const seams(k.width, k.left, k.right, k.radius, k.half_box, k.span_begin, k.span_end);
        ZoomSeams::Scratch scratch;
        auto rows = picture;
        for (std::size_t r = 0; r < k.rows; ++r)
            seams.row(std::span<std::uint32_t>(rows).subspan(r * k.width, k.width), scratch);
        EXPECT_TRUE(rows == expected) << "row by row, seams at " << k.left << " and " << k.right;
    }
}

// The seams of whole boxes mixed eight columns at a time give the bytes of
// the column-by-column loop, for reaches that are and are not a multiple of
// eight, on random, black, white and half-way rows, and both follow the rule.
TEST(ZoomSeams, LanesMatchThePlainLoop)
{
    SeamCase const cases[] = {
        { 2560, 6, 237.04f, 2322.96f, 18.0f, 8, 0, 2560 }, // a 2560x1440 transition's seams
        { 400, 6, 100.5f, 300.25f, 4.0f, 8, 0, 400 },      // eight columns
        { 400, 6, 120.0f, 280.0f, 13.0f, 3, 0, 400 },      // 26 columns
        { 400, 6, 100.0f, 300.0f, 2.5f, 1, 0, 400 },       // fewer than eight
    };
    std::minstd_rand rng(7);
    for (auto const& k : cases) {
        for (int fill = 0; fill < 4; ++fill) {
            std::vector<std::uint32_t> picture(k.width * k.rows);
            for (std::size_t i = 0; i < picture.size(); ++i) {
                std::uint32_t const noise = static_cast<std::uint32_t>(rng()) | (static_cast<std::uint32_t>(rng()) << 24);
                picture[i] = fill == 0 ? noise : fill == 1 ? (noise & 0xFF000000u) : fill == 2 ? (noise | 0xFFFFFFu) : 0x7F80817Fu;
            }
            auto const expected = by_the_rule(picture, k);
            std::vector<std::uint32_t> results[2] = { picture, picture };
            for (bool const lanes : { false, true }) {
                ZoomSeams seams(k.width, k.left, k.right, k.radius, k.half_box, k.span_begin, k.span_end);
                seams.use_lanes(lanes);
                ZoomSeams::Scratch scratch;
                auto& rows = results[lanes ? 1 : 0];
                for (std::size_t r = 0; r < k.rows; ++r)
                    seams.row(std::span<std::uint32_t>(rows).subspan(r * k.width, k.width), scratch);
            }
            EXPECT_TRUE(results[0] == expected) << "plain, seams at " << k.left << ", fill " << fill;
            EXPECT_TRUE(results[1] == results[0]) << "lanes, seams at " << k.left << ", fill " << fill;
        }
    }
}

// The bands of a zoom transition, where the strips show alone and the blur
// beyond them is made eight columns at a time, give the bytes of the
// column-by-column loop: strips narrower than the bands on both sides, with
// and without the columns the zoom reads, departure and arrival strips.
TEST(VideoBars, BlurLanesMatchThePlainLoop)
{
    struct BarsCase {
        std::size_t width, height, tile;
        float progress;
        bool only_wanted;
    };
    BarsCase const cases[] = {
        { 2560, 1440, 48, 0.05f, true },
        { 2560, 1440, 48, 0.7f, false },
        { 1920, 1080, 48, 0.2f, false },  // strip columns not consecutive
        { 1000, 480, 16, 0.1f, true },
    };
    std::minstd_rand rng(11);
    for (auto const& k : cases) {
        std::vector<std::uint16_t> frame(kFramePixels);
        for (auto& p : frame)
            p = static_cast<std::uint16_t>(rng());
        VideoPanorama video;
        video.tile = k.tile;
        video.strip_width = 2 * k.tile;
        video.strip_rows = 30 * k.tile;
        video.from_strips.resize(2 * video.strip_width * video.strip_rows);
        video.to_strips.resize(video.from_strips.size());
        for (std::size_t i = 0; i < video.from_strips.size(); ++i) {
            video.from_strips[i] = static_cast<std::uint32_t>(rng());
            video.to_strips[i] = static_cast<std::uint32_t>(rng());
        }
        video.active = true;
        video.progress = k.progress;
        std::size_t const w = k.height * 4 / 3;
        PictureRect const rect { static_cast<std::int32_t>((k.width - w) / 2), 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(k.height) };
        std::vector<std::uint8_t> wanted;
        if (k.only_wanted) {
            wanted.assign(k.width, 0);
            for (std::size_t c = k.width / 20; c < k.width / 7; ++c)
                wanted[c] = wanted[k.width - 1 - c] = 1;
        }
        std::vector<std::uint32_t> results[2];
        for (bool const lanes : { false, true }) {
            auto& target = results[lanes ? 1 : 0];
            target.assign(k.width * k.height, 0xDEADBEEFu);
            fill_video_bars(quelvara_engine::VideoSides::Panorama, &video, frame, target, k.width, rect, true, wanted, lanes);
        }
        EXPECT_TRUE(results[1] == results[0]) << k.width << "x" << k.height << " at " << k.progress;
        // The blur reached the outer columns and the strips the inner ones.
        std::size_t const mid = k.height / 2 * k.width;
        std::size_t const outer = k.only_wanted ? k.width / 20 : 0;
        EXPECT_NE(results[0][mid + outer], 0xDEADBEEFu);
        EXPECT_NE(results[0][mid + static_cast<std::size_t>(rect.x) - 1], 0xDEADBEEFu);
    }
}

// The blurred sides of a film without strips give the same bytes on the
// lanes as column by column, both bands whole and only some columns.
TEST(VideoBars, BlurSidesOnLanesMatchThePlainLoop)
{
    std::minstd_rand rng(23);
    std::vector<std::uint16_t> frame(kFramePixels);
    for (auto& p : frame)
        p = static_cast<std::uint16_t>(rng());
    struct Window {
        std::size_t width, height;
    };
    for (auto const& k : { Window { 2560, 1440 }, Window { 1366, 768 }, Window { 1001, 480 } }) {
        std::size_t const w = k.height * 4 / 3;
        PictureRect const rect { static_cast<std::int32_t>((k.width - w) / 2), 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(k.height) };
        for (bool const some : { false, true }) {
            std::vector<std::uint8_t> wanted;
            if (some) {
                wanted.assign(k.width, 0);
                for (std::size_t c = k.width / 13; c < k.width / 5; ++c)
                    wanted[c] = wanted[k.width - 1 - c] = 1;
            }
            std::vector<std::uint32_t> results[2];
            for (bool const lanes : { false, true }) {
                auto& target = results[lanes ? 1 : 0];
                target.assign(k.width * k.height, 0xDEADBEEFu);
                fill_video_bars(quelvara_engine::VideoSides::Blur, nullptr, frame, target, k.width, rect, false, wanted, lanes);
            }
            EXPECT_TRUE(results[1] == results[0]) << k.width << "x" << k.height << (some ? " some columns" : "");
            EXPECT_NE(results[0][k.height / 2 * k.width + static_cast<std::size_t>(rect.x) - 1], 0xDEADBEEFu);
        }
    }
}

// The strips cross-faded through the blur beside a film, and those of a zoom
// transition whose arrival is not known, give the bytes of the column by
// column loop on eight lanes and on sixteen, at the fade's ends and between,
// in bands of odd widths, in spans of columns that start and end inside a
// band, with strip columns that skip, and with strips too short for their
// last rows (whose pixels are then gathered).
TEST(VideoBars, StripRunsOnEitherLaneWidthMatchThePlainLoop)
{
    std::minstd_rand rng(31);
    std::vector<std::uint16_t> frame(kFramePixels);
    for (auto& p : frame)
        p = static_cast<std::uint16_t>(rng());
    struct RunCase {
        std::size_t width, height, tile;
        float progress;
        bool hard_cut, arrival_known;
        std::size_t short_by;            // strip pixels missing at the end
        std::size_t wanted_from, wanted_to; // columns wanted on each side, 0 0 for all
    };
    RunCase const cases[] = {
        { 2560, 1440, 48, 0.0f, false, true, 0, 0, 0 },    // the departure alone
        { 2560, 1440, 48, 1.0f, false, true, 0, 0, 0 },    // the arrival alone
        { 2560, 1440, 48, 0.3f, false, true, 0, 0, 0 },
        { 1001, 480, 16, 0.5f, false, true, 0, 0, 0 },
        { 1367, 769, 26, 0.37f, false, true, 0, 0, 0 },    // strip columns skip
        { 1367, 769, 26, 0.37f, false, false, 0, 0, 0 },
        { 2560, 1440, 48, 0.6f, false, true, 700, 0, 0 },  // the right band's last rows out of the strips
        { 2561, 1441, 48, 0.45f, false, true, 0, 13, 301 },
        { 1919, 1080, 36, 0.2f, false, true, 0, 7, 190 },
        { 2560, 1440, 48, 0.6f, true, false, 0, 0, 0 },    // a cut without arrival: the blur
        { 2560, 1440, 48, 0.3f, true, true, 0, 0, 0 },
        { 1920, 1080, 36, 0.8f, false, true, 0, 0, 0 },
        { 1366, 768, 26, 0.5f, false, false, 0, 0, 0 },
        { 2560, 1440, 48, 0.7f, true, false, 0, 0, 0 },
        { 1001, 480, 16, 0.1f, false, true, 0, 0, 0 },
    };
    for (auto const& k : cases) {
        VideoPanorama video;
        video.tile = k.tile;
        video.strip_width = 3 * k.tile;
        video.strip_rows = 30 * k.tile;
        video.from_strips.resize(2 * video.strip_width * video.strip_rows - k.short_by);
        for (auto& p : video.from_strips)
            p = static_cast<std::uint32_t>(rng());
        if (k.arrival_known) {
            video.to_strips.resize(video.from_strips.size());
            for (auto& p : video.to_strips)
                p = static_cast<std::uint32_t>(rng());
        }
        video.active = true;
        video.progress = k.progress;
        std::size_t const w = k.height * 4 / 3;
        PictureRect const rect { static_cast<std::int32_t>((k.width - w) / 2), 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(k.height) };
        std::vector<std::uint8_t> wanted;
        if (k.wanted_to != 0) {
            wanted.assign(k.width, 0);
            for (std::size_t c = k.wanted_from; c < k.wanted_to; ++c)
                wanted[c] = wanted[k.width - 1 - c] = 1;
        }
        // Column by column, eight lanes, sixteen where the processor has them.
        std::vector<std::uint32_t> results[3];
        for (std::size_t form = 0; form < 3; ++form) {
            auto& target = results[form];
            target.assign(k.width * k.height, 0xDEADBEEFu);
            fill_video_bars(quelvara_engine::VideoSides::Panorama, &video, frame, target, k.width, rect, k.hard_cut, wanted, form != 0, form == 2);
        }
        std::string const name = std::to_string(k.width) + "x" + std::to_string(k.height) + " at " + std::to_string(k.progress);
        EXPECT_TRUE(results[1] == results[0]) << "eight lanes, " << name;
        EXPECT_TRUE(results[2] == results[0]) << "sixteen lanes, " << name;
        // At the fade's ends the strips show alone: the inner column of the
        // left band is the last column of the left strip row.
        if (k.progress == 0.0f || k.progress == 1.0f) {
            auto const& strips = k.progress == 0.0f ? video.from_strips : video.to_strips;
            for (std::size_t r : { std::size_t { 0 }, k.height / 3, k.height - 1 }) {
                std::size_t const strip_y = video.strip_rows * r / k.height;
                EXPECT_EQ(results[0][r * k.width + static_cast<std::size_t>(rect.x) - 1],
                    strips[video.strip_width * strip_y + video.strip_width - 1] & 0xFFFFFFu) << name << " row " << r;
            }
        }
        std::size_t const outer = k.wanted_to != 0 ? k.wanted_from : 0;
        EXPECT_NE(results[0][k.height / 2 * k.width + outer], 0xDEADBEEFu) << name;
    }
}

} // namespace hd_zoom_seams_test
