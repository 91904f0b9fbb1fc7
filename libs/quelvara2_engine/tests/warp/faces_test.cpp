// Panorama faces from warp films written by the test: frame-to-face order,
// the size check, short films and the reader's own errors.
#include "quelvara2_engine/warp/faces.h"

#include "quelvara_codecs/hnm.h"
#include "quelvara_test_support/hnm6_writer.h"
#include "quelvara_test_support/q3_cube_files.h"

#include <gtest/gtest.h>

namespace warp_faces_test {

namespace {

using namespace quelvara2_engine::warp;
using quelvara_codecs::DecodeErrorKind;
using namespace hnm6_writer;

std::vector<std::uint8_t> warp_frame(int side, int dc) { return quelvara_test_support::q3cube::flat_warp_frame(side, dc); }
std::vector<std::uint8_t> warp_film(int side, int frames) { return quelvara_test_support::q3cube::hnm_cube(side, frames); }

TEST(WarpFaces, FramesGoToTheirFaces)
{
    auto film = warp_film(512, 7);
    auto faces = faces_from_hnm(film);
    ASSERT_TRUE(faces) << int(faces.error().kind);
    // Frame i has its own grey (the codec's first frame of a film that
    // starts with it); the table says where it lands.
    std::array<std::uint16_t, 6> grey_of_frame {};
    for (std::size_t i = 0; i < 6; ++i) {
        FileWriter w;
        w.width = w.height = 512;
        w.frame_count = 1;
        w.superchunks.push_back({ { "IW", warp_frame(512, 10 * int(i) - 30) } });
        auto first = quelvara_codecs::hnm::decode_panorama(w.finish());
        ASSERT_TRUE(first);
        grey_of_frame[i] = first->pixels[0];
    }
    EXPECT_EQ(kFrameFace, (std::array<std::size_t, 6> { 1, 3, 0, 4, 5, 2 }));
    for (std::size_t i = 0; i < 6; ++i) {
        auto const& face = (*faces)[kFrameFace[i]];
        ASSERT_EQ(face.size(), 512u * 512u);
        EXPECT_EQ(face[0], grey_of_frame[i]);
        EXPECT_EQ(face[512 * 512 - 1], grey_of_frame[i]);
    }
    // Six different greys, so every face came from its own frame.
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = i + 1; j < 6; ++j)
            EXPECT_NE(grey_of_frame[i], grey_of_frame[j]);
}

TEST(WarpFaces, Refusals)
{
    EXPECT_EQ(faces_from_hnm(warp_film(512, 5)).error().kind, DecodeErrorKind::NoVideo);
    EXPECT_EQ(faces_from_hnm(warp_film(64, 6)).error().kind, DecodeErrorKind::InvalidFileHeader);
    std::vector<std::uint8_t> short_bytes(40, 0);
    EXPECT_EQ(faces_from_hnm(short_bytes).error().kind, DecodeErrorKind::Truncated);
    auto not_hnm = warp_film(512, 6);
    not_hnm[3] = 'X';
    EXPECT_EQ(faces_from_hnm(not_hnm).error().kind, DecodeErrorKind::NotHnm6);
}

} // namespace

} // namespace warp_faces_test
