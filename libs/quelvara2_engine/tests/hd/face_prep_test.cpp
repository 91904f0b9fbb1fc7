// The HD panorama's default face preparation: the same prepared faces as the
// shared panorama preparation given the padded faces directly, its change
// report, faces that do not bleed into each other, uniform faces that stay
// uniform, and pinned prepared and drawn pictures.
#include "quelvara2_engine/hd/face_prep.h"
#include "quelvara2_engine/hd/panorama.h"

#include "quelvara2_engine/camera/camera.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_codecs/panorama_prep.h"

#include "noise_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hd_face_prep_test {

namespace {

using namespace quelvara2_engine;
using hd::HdPanorama;
using namespace hd::testing;

using Options = std::array<std::uint8_t, 6>;

// The six faces stacked, each framed by 4 copies of its edge pixels.
std::vector<std::uint16_t> padded(Faces const& faces, std::size_t b)
{
    std::size_t const p = b + 8;
    std::vector<std::uint16_t> out(6 * p * p);
    for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t r = 0; r < p; ++r)
            for (std::size_t c = 0; c < p; ++c) {
                std::size_t const fr = std::clamp<std::size_t>(r, 4, b + 3) - 4, fc = std::clamp<std::size_t>(c, 4, b + 3) - 4;
                out[(k * p + r) * p + c] = faces[k][fr * b + fc];
            }
    return out;
}

Options options_of(bool bicubic, bool sharpen)
{
    Options options {};
    options[0] = bicubic;
    options[1] = sharpen;
    return options;
}

} // namespace

TEST(HdFacePrep, TheSharedPreparationOfThePaddedFaces)
{
    // 57: a padded side of 65, whose last tile column is 1 pixel wide.
    for (std::size_t b : { std::size_t(512), std::size_t(57) }) {
        for (int k = 0; k < 4; ++k) {
            bool const bicubic = k & 1, sharpen = k & 2;
            SCOPED_TRACE(testing::Message() << "face " << b << " bicubic " << bicubic << " sharpen " << sharpen);
            auto faces = noise_faces(b, static_cast<std::uint32_t>(b + 1));
            HdPanorama pano(b);
            quelvara_codecs::PanoramaPrep direct;
            ASSERT_EQ(pano.update(spans(faces), options_of(bicubic, sharpen)), true);
            ASSERT_GT(direct.update(padded(faces, b), b + 8, sharpen, bicubic), 0u);
            ASSERT_TRUE(std::ranges::equal(pano.padded_faces(), padded(faces, b)));
            ASSERT_TRUE(std::ranges::equal(pano.prepared(), direct.out()));
            EXPECT_EQ(pano.prepared().size(), 6 * (b + 8) * (b + 8) * (bicubic ? 4 : 1));
            // Unchanged faces and options: no new preparation.
            EXPECT_EQ(pano.update(spans(faces), options_of(bicubic, sharpen)), false);
            // Pixels at face edges and corners change: the refreshed tiles
            // give what a preparation of the new faces gives.
            faces[0][0] ^= 0x5555;
            faces[3][b - 1] ^= 0x0F0F;
            faces[5][b * b - 1] ^= 0xFFFF;
            faces[2][(b / 2) * b] ^= 0x1234;
            ASSERT_EQ(pano.update(spans(faces), options_of(bicubic, sharpen)), true);
            quelvara_codecs::PanoramaPrep fresh;
            fresh.update(padded(faces, b), b + 8, sharpen, bicubic);
            ASSERT_TRUE(std::ranges::equal(pano.prepared(), fresh.out()));
        }
    }
}

TEST(HdFacePrep, OptionChangesPrepareAgain)
{
    auto faces = noise_faces(24, 9);
    HdPanorama pano(24);
    Options const sequence[] = { options_of(false, false), options_of(false, true), options_of(true, true), options_of(true, false) };
    for (auto const& options : sequence) {
        EXPECT_EQ(pano.update(spans(faces), options), true);
        EXPECT_EQ(pano.update(spans(faces), options), false);
        EXPECT_EQ(pano.doubled(), options[0] != 0);
    }
    // Option bytes past the first two do not concern the preparation.
    Options other = options_of(true, false);
    other[4] = 7;
    EXPECT_EQ(pano.update(spans(faces), other), false);
}

// A new face 2 leaves every texel the renderer can read of the other faces
// as it was: the apron is wider than the sharpening and filter reach.
TEST(HdFacePrep, FacesDoNotBleedIntoEachOther)
{
    std::size_t const b = 64, p = b + 8;
    for (bool bicubic : { false, true }) {
        auto faces = noise_faces(b, 5);
        HdPanorama pano(b);
        ASSERT_TRUE(pano.update(spans(faces), options_of(bicubic, true)));
        std::vector<std::uint32_t> const before(pano.prepared().begin(), pano.prepared().end());
        faces[2] = noise_faces(b, 77)[2];
        ASSERT_TRUE(pano.update(spans(faces), options_of(bicubic, true)));
        std::size_t const g = bicubic ? 2 : 1, s = p * g;
        std::size_t changed_elsewhere = 0, changed_face2 = 0;
        for (std::size_t k = 0; k < 6; ++k)
            for (std::size_t r = 4 * g; r < (b + 4) * g; ++r)
                for (std::size_t c = 4 * g; c < (b + 4) * g; ++c) {
                    std::size_t const i = (k * s + r) * s + c;
                    (k == 2 ? changed_face2 : changed_elsewhere) += pano.prepared()[i] != before[i];
                }
        EXPECT_EQ(changed_elsewhere, 0u) << bicubic;
        EXPECT_GT(changed_face2, 0u) << bicubic;
    }
}

// Faces of one colour each stay that colour through the sharpening and the
// doubling, so every drawn pixel shows the colour of the face its ray meets.
TEST(HdFacePrep, UniformFacesStayUniform)
{
    std::array<std::uint16_t, 6> const colour { 0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F };
    Faces faces;
    for (std::size_t f = 0; f < 6; ++f)
        faces[f].assign(32 * 32, colour[f]);
    for (int k = 0; k < 4; ++k) {
        HdPanorama pano(32);
        ASSERT_TRUE(pano.update(spans(faces), options_of(k & 1, k & 2)));
        std::size_t const s = 40 * ((k & 1) ? 2 : 1);
        for (std::size_t f = 0; f < 6; ++f) {
            std::uint32_t const r = colour[f] >> 11, g = colour[f] >> 5 & 63, b = colour[f] & 31;
            std::uint32_t const wide = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
            // Every texel of the face's square but the outer apron rows,
            // which read the neighbouring faces.
            for (std::size_t i = (f * s + 3 * s / 40) * s; i < (f * s + 37 * s / 40) * s; ++i)
                ASSERT_EQ(pano.prepared()[i], wide) << f << " " << i << " options " << k;
        }
        camera::Camera cam(0, 640, 480);
        cam.enter(1.1f, -0.7f);
        std::vector<std::uint32_t> out(160 * 120);
        ASSERT_TRUE(pano.render(hd::hd_view(cam, 0.25, 0), 160, 120, out));
        std::vector<std::uint32_t> plain(160 * 120);
        HdPanorama widened(32, std::make_unique<hd::WidenPrep>());
        ASSERT_TRUE(widened.update(spans(faces), options_of(k & 1, false)));
        ASSERT_TRUE(widened.render(hd::hd_view(cam, 0.25, 0), 160, 120, plain));
        EXPECT_EQ(out, plain) << k;
    }
}

// Game 2's 512-pixel faces prepared with each option pair and drawn at HD
// sizes with one and many workers; the pictures are pinned.
TEST(HdFacePrep, PinnedPreparedAndDrawnPictures)
{
    auto faces = noise_faces(512, 21);
    camera::Camera cam(0, 640, 480);
    cam.enter(-0.52f, 0.33f);
    struct {
        bool bicubic, sharpen;
        std::uint64_t prepared, drawn;
    } const cases[] = {
        { false, false, 0x7812a3691b395561ull, 0xce4bf1851082ba2dull },
        { false, true, 0x27c188123be1ed80ull, 0xf7f902dd41c4b9a9ull },
        { true, false, 0x4cfb1b3ccf17e7d7ull, 0x137e02221b550c85ull },
        { true, true, 0xf9949d4070c5bf46ull, 0xa059869178da8f59ull },
    };
    for (auto const& c : cases) {
        HdPanorama pano;
        ASSERT_TRUE(pano.update(spans(faces), options_of(c.bicubic, c.sharpen)));
        EXPECT_EQ(fnv(pano.prepared()), c.prepared) << c.bicubic << c.sharpen << " prepared " << std::hex << fnv(pano.prepared());
        auto const view = hd::hd_view(cam, 1.5, 160);
        std::vector<std::uint64_t> hashes;
        for (std::optional<std::size_t> threads : { std::optional<std::size_t>(1), std::optional<std::size_t>(2), std::optional<std::size_t>(7) }) {
            quelvara_base::ParallelismOverride use(threads);
            std::vector<std::uint32_t> out(1280 * 720);
            ASSERT_TRUE(pano.render(view, 1280, 720, out));
            hashes.push_back(fnv(out));
        }
        EXPECT_EQ(hashes[0], hashes[1]);
        EXPECT_EQ(hashes[0], hashes[2]);
        EXPECT_EQ(hashes[0], c.drawn) << c.bicubic << c.sharpen << " drawn " << std::hex << hashes[0];
    }
}

} // namespace hd_face_prep_test
