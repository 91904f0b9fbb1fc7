// Place animations drawn onto a cube: 40 face sprites of 128 × 96 pixels,
// half from a palette bank (kind 120) and half from a direct-colour bank
// (kind 304), drawn into six 512 × 512 XRGB faces. Each row holds every run
// kind (transparent, colour, blended, shade). The goal is 2 ms for the 40
// sprites (`goal_ratio` is the time over it).
#include "quelvara3_data/spr.h"

#include "quelvara_test_support/q3_spr_writer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

namespace spr = quelvara3_data::spr;
namespace w = quelvara_test_support::q3spr;

constexpr std::size_t kEdge = 512;
// Entries per bank; two banks of 20 give the 40 sprites.
constexpr std::uint32_t kEntries = 20;

// The six runs of a row must add up to `width`: 10 + 30 + 20 + 8 + 32 + 28 = 128.
w::Sprite face_sprite(bool direct, std::uint32_t seed)
{
    auto colours = [&](std::uint32_t n, std::uint32_t salt) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < n; ++i) {
            // 37 is odd, so the values within one run never repeat modulo 256. With i = 1 and salt
            // and seed 0, v is 37: the palette index 37, or as direct colour 0x25DA7F.
            std::uint32_t const v = (i * 37 + salt * 11 + seed * 5) & 0xFF;
            out.push_back(direct ? (v << 16 | (255 - v) << 8 | (v ^ 0x5A)) : v);
        }
        return out;
    };
    w::Sprite s;
    s.width = 128;
    s.hot_x = 64;
    s.hot_y = 48;
    for (std::uint32_t row = 0; row < 96; ++row) {
        // One level for each of the 20 blended pixels, kept within 0 to 31; in row 15 they run
        // from 15 to 31 and wrap to 0, 1, 2.
        std::vector<std::uint8_t> levels(20);
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = std::uint8_t((i + row) & 31);
        s.rows.push_back({ w::transparent(10), w::colour(colours(30, row)), w::blended(colours(20, row + 1), levels),
            w::shade(8, std::uint8_t(row & 31)), w::colour(colours(32, row + 2)), w::transparent(28) });
    }
    return s;
}

spr::Bank face_bank(bool direct)
{
    w::BankSpec spec;
    spec.flags = (direct ? 304u : 120u) | spr::kFlagFaces;
    for (std::uint32_t i = 0; i < 256; ++i)
        spec.palette32[i] = i * 0x010307u;
    spec.faces.resize(kEntries);
    // Each entry fills just one of its six faces, e % 6, so a lookup has to ask for that same
    // face.
    for (std::uint32_t e = 0; e < kEntries; ++e)
        spec.faces[e][e % 6] = face_sprite(direct, e);
    return *spr::Bank::parse(w::write_bank(spec), true);
}

void face_sprites(benchmark::State& state)
{
    std::array<spr::Bank, 2> const banks = { face_bank(false), face_bank(true) };
    std::array<std::vector<std::uint32_t>, 6> faces;
    for (auto& face : faces)
        face.assign(kEdge * kEdge, 0x00406080);
    struct Draw {
        // Points into `banks`, which therefore has to outlive the draws.
        spr::Bank const* bank;
        std::size_t face;
        std::size_t position;
        spr::SprInfo info;
        std::int32_t x, y;
    };
    std::vector<Draw> draws;
    for (auto const& bank : banks)
        for (std::uint32_t e = 0; e < kEntries; ++e) {
            // Has to match the face filled in `face_bank`, as the position is dereferenced
            // unchecked. Faces 0 and 1 get 8 sprites, the others 6.
            std::size_t const face = e % 6;
            auto at = bank.face_at(e, std::uint32_t(face));
            // The positions keep the sprites inside the 512-pixel face, except entry 0: at x = 60
            // its left edge is -4, which cuts off only transparent pixels.
            draws.push_back({ &bank, face, *at, *bank.info_at(*at), std::int32_t(60 + (e * 97) % 400), std::int32_t(50 + (e * 53) % 420) });
        }
    // Both banks must draw: a kind that the depth ignored would time nothing.
    for (auto const& d : draws) {
        spr::BlitTarget<std::uint32_t> target { faces[d.face], kEdge, 0, std::int32_t(kEdge), 0, std::int32_t(kEdge) };
        // The probe is column 12 of the sprite's row 48, inside the first colour run (columns 10
        // to 39). It is read right before each blit because both banks draw at the same places.
        std::uint32_t const before = faces[d.face][std::size_t(d.y) * kEdge + std::size_t(d.x - 64 + 12)];
        (void)d.bank->blit(target, d.position, d.info, d.x, d.y);
        if (faces[d.face][std::size_t(d.y) * kEdge + std::size_t(d.x - 64 + 12)] == before) {
            state.SkipWithError("a face sprite drew nothing");
            return;
        }
    }
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (auto const& d : draws) {
            spr::BlitTarget<std::uint32_t> target { faces[d.face], kEdge, 0, std::int32_t(kEdge), 0, std::int32_t(kEdge) };
            benchmark::DoNotOptimize(d.bank->blit(target, d.position, d.info, d.x, d.y));
        }
        benchmark::ClobberMemory();
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Below 1 meets the goal: 300 ms over 100 iterations is 3 ms a pass, a ratio of 1.5.
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations()) / 2.0;
    state.counters["sprites"] = static_cast<double>(draws.size());
}
BENCHMARK(face_sprites);

} // namespace
