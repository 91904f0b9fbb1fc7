// The film module of game 2: a film read whole (and refused when it is too
// long to hold), a frame copied into the picture centred or clipped, and the
// own copies of three film sound tracks with the limits of their fit.
#include "quelvara2_engine/film/film_file.h"
#include "quelvara2_engine/film/film_tracks.h"

#include "quelvara2_data/files.h"
#include "quelvara_test_support/hnm6_films.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace film_film_test {

namespace {

namespace film_file = quelvara2_engine::film_file;
namespace film_tracks = quelvara2_engine::film_tracks;
using quelvara_data::ByteVec;
using quelvara_data::MemFiles;

// ---- Reading a film ----

// A source that says it holds a file of any length but reads nothing.
class HugeFile final : public quelvara_data::FileSource {
public:
    explicit HugeFile(std::uint64_t size)
        : m_size(size)
    {
    }
    // The same length is reported for any name, while read_at fails for any range, so a test can
    // go past the size limit without holding a gigabyte.
    std::optional<std::uint64_t> size(std::string_view) const override { return m_size; }
    std::optional<ByteVec> read_at(std::string_view, std::uint64_t, std::uint64_t) const override { return std::nullopt; }
    bool has_dir(std::string_view) const override { return false; }
    std::vector<std::string> list(std::string_view) const override { return {}; }

private:
    std::uint64_t m_size;
};

// The expected bytes come from a second call of the same writer, so the comparison covers the
// whole file; opening it as a video then shows that the bytes kept are enough for the codec. A
// missing name and a null source both give an empty result.
TEST(Q2FilmFile, ReadsAWholeFilmAndPlaysIt)
{
    auto files = std::make_shared<MemFiles>();
    files->insert("datas_q2/hnm/a.hnm", hnm6_writer::flat_film(3, 16, 8));
    auto source = film_file::open(files, "datas_q2/hnm/a.hnm");
    ASSERT_TRUE(source);
    EXPECT_EQ(*source->bytes, hnm6_writer::flat_film(3, 16, 8));
    auto video = quelvara_codecs::hnm::HnmVideo<std::uint16_t>::open(source->data(), {}, false);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frame_count(), 3u);
    EXPECT_FALSE(film_file::open(files, "datas_q2/hnm/b.hnm"));
    EXPECT_FALSE(film_file::open(nullptr, "datas_q2/hnm/a.hnm"));
}

TEST(Q2FilmFile, RefusesAFilmTooLongToHold)
{
    // Past the limit nothing is read, so nothing of that size is allocated.
    std::string const logged = quelvara_testing::warnings_while([] {
        EXPECT_FALSE(film_file::open(std::make_shared<HugeFile>(film_file::kMaxFilmBytes + 1), "x.hnm"));
    });
    // HugeFile gives an empty result at any length, so the result alone cannot show why the film
    // was refused; the warning can. The number in it is kMaxFilmBytes + 1, which pins the limit at
    // 1073741824 bytes.
    EXPECT_NE(logged.find("x.hnm: 1073741825 bytes, more than a film may hold"), std::string::npos) << logged;
    // At the limit the source is asked, and here it reads nothing.
    EXPECT_FALSE(film_file::open(std::make_shared<HugeFile>(film_file::kMaxFilmBytes), "x.hnm"));
}

// ---- Drawing a frame ----

TEST(Q2FilmFile, FrameCentredOrClippedAtTheTopLeft)
{
    // The two values differ, so each pixel of the picture tells whether it was written or left
    // alone.
    constexpr std::uint16_t kFilm = 0x07E0;
    constexpr std::uint16_t kKept = 0xF81F;
    struct Case {
        std::string_view what;
        std::uint32_t w, h;       // the film
        std::uint64_t pw, ph;     // the picture
        // The pixel counts are kept apart from the sizes so that a row can pass a buffer shorter
        // than its width and height claim.
        std::size_t frame_pixels; // what the frame holds
        std::size_t picture_pixels;
        std::uint64_t top, left, rows, columns; // the rectangle drawn
    };
    // The rectangle is worked out by hand. For 3x3 in 8x6 the margins are 5 and 3, halved to left
    // 2 and top 1. A 16 wide frame of 83 pixels has five whole rows, and the three pixels left
    // over are not drawn. A 64 wide picture of 1280 pixels ends after row 19, so a film starting
    // at row 16 gets 4 rows.
    Case const cases[] = {
        { "320x240 in 640x480", 320, 240, 640, 480, 320 * 240, 640 * 480, 120, 160, 240, 320 },
        { "the same size", 64, 48, 64, 48, 64 * 48, 64 * 48, 0, 0, 48, 64 },
        { "odd halves round down", 3, 3, 8, 6, 9, 48, 1, 2, 3, 3 },
        { "wider than the picture", 80, 10, 64, 48, 800, 64 * 48, 0, 0, 10, 64 },
        { "taller than the picture", 10, 60, 64, 48, 600, 64 * 48, 0, 0, 48, 10 },
        { "a frame shorter than its size", 16, 16, 64, 48, 16 * 5 + 3, 64 * 48, 16, 24, 5, 16 },
        { "a picture shorter than its size", 16, 16, 64, 48, 256, 64 * 20, 16, 24, 4, 16 },
        { "an empty film", 0, 0, 64, 48, 0, 64 * 48, 0, 0, 0, 0 },
        { "an empty picture", 16, 16, 0, 0, 256, 0, 0, 0, 0, 0 },
    };
    for (auto const& c : cases) {
        std::vector<std::uint16_t> frame(c.frame_pixels, kFilm);
        std::vector<std::uint16_t> picture(c.picture_pixels, kKept);
        film_file::draw_frame(frame, c.w, c.h, picture, c.pw, c.ph);
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) {
            // The empty picture has a width of 0, but it also has no pixels, so the loop body
            // never runs and nothing is divided by zero.
            std::uint64_t const y = i / c.pw;
            std::uint64_t const x = i % c.pw;
            bool const inside = y >= c.top && y < c.top + c.rows && x >= c.left && x < c.left + c.columns;
            ASSERT_EQ(picture[i], inside ? kFilm : kKept) << c.what << " at " << x << "," << y;
            drawn += inside;
        }
        // The loop visits only pixels the picture holds, so a rectangle in the table that reached
        // outside it would go unnoticed without this count.
        EXPECT_EQ(drawn, c.rows * c.columns) << c.what;
    }
}

// ---- Own copies of film tracks ----

constexpr std::uint32_t kRate = 22050;
constexpr std::uint32_t kSamples = 22050;

// An APC file whose header says `samples` a channel and which holds `data`
// bytes after it.
ByteVec apc(std::uint32_t samples, std::uint32_t rate, bool stereo, std::size_t data)
{
    // The data length is independent of the sample count in the header, which lets a test build a
    // file that is shorter than it claims.
    auto out = hnm6_writer::apc_header(samples, rate, 0, 0, stereo);
    out.resize(out.size() + data, 0x17);
    return out;
}

// Two samples share a byte, and stereo doubles the samples: 22050 mono samples take 11025 bytes,
// 1000 stereo ones take 1000.
std::size_t data_for(std::uint32_t samples, bool stereo) { return (std::size_t(samples) << (stereo ? 1 : 0)) / 2; }

// Both tracks lie on disc 1 under the same name, the film's in apc and the copy in apc/dial, and
// the install stays empty. A nullopt leaves that file out.
quelvara2_data::Q2Files files_with(std::optional<ByteVec> film, std::optional<ByteVec> copy, std::string_view name = "cine019.apc")
{
    auto install = std::make_shared<MemFiles>();
    auto disc = std::make_shared<MemFiles>();
    disc->insert(quelvara2_data::disc_marker(1), ByteVec { 'm' });
    if (film)
        disc->insert("datas_q2/apc/" + std::string(name), *film);
    if (copy)
        disc->insert("datas_q2/apc/dial/" + std::string(name), *copy);
    quelvara2_data::Q2Files files(install, { { "disc1", disc } });
    files.set_disc(1);
    return files;
}

TEST(Q2FilmTracks, OwnCopiesWithinOneTickOfTheFilm)
{
    ByteVec const film = apc(kSamples, kRate, false, data_for(kSamples, false));
    auto copy_of = [](std::uint32_t samples) { return apc(samples, kRate, false, data_for(samples, false)); };
    // The tick itself is still allowed on both sides: copies of 20580 to 23520 samples fit a film
    // of 22050, while 20579 and 23521 do not.
    constexpr std::uint32_t kTick = kRate / 15; // 1470 samples
    struct Case {
        std::string_view what;
        std::string name;
        std::optional<ByteVec> film;
        std::optional<ByteVec> copy;
        // No row sets both flags. Neither set means the copy is passed over silently; a warning is
        // expected only where a copy is there but does not fit.
        bool given;
        bool warned;
    };
    // The files are stored under the name of the row, so the trailing blank and cine020 rows do
    // have a fitting copy on the disc and are turned down for their name alone. In the row without
    // samples both lengths are 0, which shows that equal lengths are not enough.
    Case const cases[] = {
        { "the same length", "cine019.apc", film, copy_of(kSamples), true, false },
        { "the other two names", "cine055.apc", film, copy_of(kSamples), true, false },
        { "", "cine066.apc", film, copy_of(kSamples), true, false },
        { "the name in capitals", "CINE019.APC", film, copy_of(kSamples), true, false },
        { "a trailing blank", "cine019.apc ", film, copy_of(kSamples), false, false },
        { "a film without a copy of its own", "cine020.apc", film, copy_of(kSamples), false, false },
        { "one tick longer", "cine019.apc", film, copy_of(kSamples + kTick), true, false },
        { "one sample more", "cine019.apc", film, copy_of(kSamples + kTick + 1), false, true },
        { "one tick shorter", "cine019.apc", film, copy_of(kSamples - kTick), true, false },
        { "one sample less", "cine019.apc", film, copy_of(kSamples - kTick - 1), false, true },
        { "another rate", "cine019.apc", film, apc(kSamples, 11025, false, data_for(kSamples, false)), false, true },
        { "stereo for mono", "cine019.apc", film, apc(kSamples, kRate, true, data_for(kSamples, true)), false, true },
        { "no samples", "cine019.apc", apc(0, kRate, false, 0), apc(0, kRate, false, 0), false, true },
        { "one byte short of its samples", "cine019.apc", film, apc(kSamples, kRate, false, data_for(kSamples, false) - 1), false, true },
        { "not an APC file", "cine019.apc", film, ByteVec(64, 'x'), false, true },
        { "no copy", "cine019.apc", film, std::nullopt, false, false },
        { "no film track", "cine019.apc", std::nullopt, copy_of(kSamples), false, false },
    };
    for (auto const& c : cases) {
        auto files = files_with(c.film, c.copy, c.name);
        std::optional<ByteVec> got;
        std::string const logged = quelvara_testing::warnings_while([&] { got = film_tracks::own_track(files, c.name); });
        EXPECT_EQ(got.has_value(), c.given) << c.what << " " << c.name;
        if (c.given) {
            EXPECT_EQ(*got, *c.copy) << c.what;
        }
        // Only this message counts as the warning, and it has to carry the name as the caller
        // passed it.
        bool const warned = logged.find(c.name + ": the track of apc\\dial does not fit its film") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.what << ": " << logged;
    }
}

// A check that forgot the second channel would ask for only 500 bytes and accept the copy of 999,
// so that length tells the two apart.
TEST(Q2FilmTracks, StereoCopiesNeedTwoSamplesAFrame)
{
    ByteVec const film = apc(1000, kRate, true, data_for(1000, true));
    for (auto [data, given] : { std::pair<std::size_t, bool> { 1000, true }, { 999, false } }) {
        auto files = files_with(film, apc(1000, kRate, true, data), "cine055.apc");
        EXPECT_EQ(film_tracks::own_track(files, "cine055.apc").has_value(), given) << data;
    }
}

} // namespace

} // namespace film_film_test
