// Writer-made Bink films of every block kind and revision decode to the
// planes the writer meant, and to what ffmpeg decodes from the same files.
#include "quelvara3_data/bink/file.h"

#include "quelvara_test_support/bink_writer.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace bink_film_test {

namespace {

using namespace quelvara3_data::bink;
namespace bw = bink_writer;
using Planes = std::array<std::vector<std::uint8_t>, 4>;

// The reader takes shared, constant bytes. Moving the parameter in means a caller that hands over
// a temporary pays for no copy.
std::shared_ptr<const std::vector<std::uint8_t>> share(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Decodes every frame, copying its planes (alpha empty without the flag).
std::vector<Planes> decode_all(std::vector<std::uint8_t> bytes, Error* error = nullptr)
{
    // A film that will not open, or a frame that fails, is recorded as a test failure here. The
    // frames decoded so far are still returned, so callers must check the number of frames before
    // indexing.
    auto film = BinkVideo::open(share(std::move(bytes)));
    EXPECT_TRUE(film.has_value()) << (film ? "" : message(film.error()));
    std::vector<Planes> out;
    if (!film)
        return out;
    while (auto frame = film->next_frame()) {
        if (!*frame) {
            ADD_FAILURE() << "frame " << film->failed_frame() << ": " << message(frame->error());
            if (error)
                *error = frame->error();
            break;
        }
        Frame const& f = **frame;
        // The planes are copied whole, with the padding up to full blocks, because the writer's
        // planned planes have the same extent.
        out.push_back({std::vector(f.y.begin(), f.y.end()), std::vector(f.u.begin(), f.u.end()),
                       std::vector(f.v.begin(), f.v.end()), std::vector(f.alpha.begin(), f.alpha.end())});
    }
    return out;
}

struct FilmCase {
    char revision;
    bool alpha;
    std::uint32_t width, height;
};

// Test names may hold only letters, digits and underscores and must differ within the suite. Every
// field goes in, so a case such as rev_h_alpha_64x48 stays unique.
std::string case_name(FilmCase const& c)
{
    return fmt::format("rev_{}_{}_{}x{}", c.revision, c.alpha ? "alpha" : "plain", c.width, c.height);
}

// Has no state of its own; it ties the two tests below to the same list of film cases.
class WriterFilm : public ::testing::TestWithParam<FilmCase> {};

// Every block kind but the DCT ones, whose pixels the writer does not model.
TEST_P(WriterFilm, DecodesToThePlannedPlanes)
{
    FilmCase const c = GetParam();
    // The numbers for Style and Random are worked out from the case, so films differ from each
    // other yet repeat on every run: for 48×40 without alpha the generator starts from 40 × 7 =
    // 280.
    bw::FilmWriter writer(c.width, c.height, c.revision, c.alpha, {}, bw::Style{c.width * 31 + c.revision, true});
    bw::Random r{c.height * 7 + (c.alpha ? 1u : 0u)};
    std::vector<Planes> expected;
    // The first frame leaves out skip, motion and residue blocks, which come in only once there is
    // an earlier picture.
    std::vector<int> const first_kinds = {bw::kFill, bw::kRaw, bw::kPattern, bw::kRun, bw::kLarge};
    std::vector<int> const later_kinds = {bw::kSkip, bw::kMotion, bw::kRun, bw::kResidue, bw::kFill,
                                          bw::kPattern, bw::kRaw, bw::kLarge};
    for (int f = 0; f < 5; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, f == 0 ? first_kinds : later_kinds);
        // Frame 3 carries one chroma plane and frame 4 none, so the comparison also covers planes
        // kept from older pictures.
        plan.chroma_planes = f == 3 ? 1 : f == 4 ? 0 : 2;
        auto planes = writer.add_frame(plan);
        ASSERT_TRUE(planes.has_value());
        expected.push_back(*planes);
    }
    auto decoded = decode_all(writer.bytes());
    // Must stop the test on a mismatch, since the loop indexes expected by the decoded count.
    ASSERT_EQ(decoded.size(), expected.size());
    for (std::size_t f = 0; f < decoded.size(); ++f) {
        for (unsigned p = 0; p < 3; ++p)
            EXPECT_EQ(decoded[f][p], expected[f][p]) << "frame " << f << " plane " << p;
        if (c.alpha)
            EXPECT_EQ(decoded[f][3], expected[f][3]) << "frame " << f << " alpha";
        else
            EXPECT_TRUE(decoded[f][3].empty());
    }
}

// The pictures of every frame, cropped to width × height (chroma rounded
// up), Y U V then alpha: the layout of ffmpeg's raw yuv420p and yuva420p.
std::vector<std::uint8_t> cropped(std::vector<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height)
{
    auto film = BinkVideo::open(share(std::move(bytes)));
    std::vector<std::uint8_t> out;
    // Gives back nothing without recording a failure; the caller's size comparison is what reports
    // it.
    if (!film)
        return out;
    while (auto frame = film->next_frame()) {
        if (!*frame) {
            ADD_FAILURE() << message(frame->error());
            break;
        }
        Frame const& f = **frame;
        // Appends the first w bytes of each of h rows and steps by the stride, which drops the
        // padding on the right and below.
        auto copy = [&](std::span<const std::uint8_t> plane, std::size_t stride, std::size_t w, std::size_t h) {
            for (std::size_t y = 0; y < h; ++y)
                out.insert(out.end(), plane.begin() + std::ptrdiff_t(y * stride), plane.begin() + std::ptrdiff_t(y * stride + w));
        };
        copy(f.y, f.luma_stride, width, height);
        // Rounding up matters for odd sizes: 37×21 has chroma of 19×11, giving 777 + 2 × 209 =
        // 1195 bytes a frame without alpha.
        copy(f.u, f.chroma_stride, (width + 1) / 2, (height + 1) / 2);
        copy(f.v, f.chroma_stride, (width + 1) / 2, (height + 1) / 2);
        if (!f.alpha.empty())
            copy(f.alpha, f.luma_stride, width, height);
    }
    return out;
}

// Films of every block kind, the DCT ones included, decode byte for byte as
// ffmpeg decodes them. The first frame avoids copies from the previous
// picture, which ffmpeg starts differently (alpha 0, and no motion there).
TEST_P(WriterFilm, MatchesFfmpeg)
{
    if (!quelvara_testing::have_tool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    FilmCase const c = GetParam();
    bw::FilmWriter writer(c.width, c.height, c.revision, c.alpha, {}, bw::Style{c.width * 17 + c.revision, true});
    bw::Random r{c.height * 5 + 11};
    std::vector<int> const first_kinds = {bw::kFill, bw::kRaw, bw::kPattern, bw::kRun, bw::kLarge, bw::kIntra};
    std::vector<int> const later_kinds = {bw::kSkip, bw::kMotion, bw::kRun, bw::kResidue, bw::kIntra, bw::kFill,
                                          bw::kInter, bw::kPattern, bw::kRaw, bw::kLarge};
    // The kinds allowed inside a 16×16 block. Inter is absent because the reader refuses it there.
    std::vector<int> const subs = {bw::kRun, bw::kIntra, bw::kFill, bw::kPattern, bw::kRaw};
    for (int f = 0; f < 4; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, f == 0 ? first_kinds : later_kinds, subs);
        writer.add_frame(plan);
    }
    auto bytes = writer.bytes();
    quelvara_testing::TempDir dir;
    auto film = dir.path() / "film.bik";
    auto raw = dir.path() / "film.yuv";
    quelvara_testing::write_file(film, bytes);
    // Only errors are printed, and they are joined to the captured output so a failed run can
    // explain itself. Standard input is closed off so ffmpeg cannot consume the test's own. The
    // pixel format has to match the plane order that cropped produces.
    auto result = quelvara_testing::run(fmt::format("ffmpeg -v error -nostdin -y -i {} -f rawvideo -pix_fmt {} {} 2>&1",
                                                    quelvara_testing::shell_quote(film.string()),
                                                    c.alpha ? "yuva420p" : "yuv420p",
                                                    quelvara_testing::shell_quote(raw.string())));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    auto theirs = quelvara_testing::read_file(raw);
    auto ours = cropped(bytes, c.width, c.height);
    // Equal sizes are required before the loop, which reads both buffers with one index.
    ASSERT_EQ(ours.size(), theirs.size());
    // Differences are counted so that a mismatch prints one number and not two whole films.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        differ += ours[i] != theirs[i];
    EXPECT_EQ(differ, 0u) << "bytes differing from ffmpeg's planes";
}

// The sizes mix whole blocks with awkward ones: 37×21, 40×33 and 130×18 do not fill their last
// blocks, and 8×8 is smaller than a single 16×16 block. Each revision from f to i appears with and
// without alpha.
INSTANTIATE_TEST_SUITE_P(Films, WriterFilm,
                         ::testing::Values(FilmCase{'f', false, 48, 40}, FilmCase{'g', true, 48, 40},
                                           FilmCase{'h', false, 37, 21}, FilmCase{'h', true, 64, 48},
                                           FilmCase{'i', false, 40, 33}, FilmCase{'i', true, 48, 40},
                                           FilmCase{'f', true, 8, 8}, FilmCase{'g', false, 130, 18}),
                         [](auto const& info) { return case_name(info.param); });

} // namespace

} // namespace bink_film_test
