// Fuzz target: talking heads of games 2 and 3 built from a hostile scene
// database and texture, animated, drawn through both geometry paths into
// 16-bit and 32-bit views, and lip synced on hostile speech. The first byte
// picks the game (bit 0), the C path (bit 1) and the precision mode (bits 2
// and 3); the rest is the scene, the texture and the speech, split apart.
#include "fuzz_input.h"

#include "quelvara2_data/db.h"
#include "quelvara2_data/tga.h"
#include "quelvara2_engine/head/head.h"
#include "quelvara2_engine/head/lipsync.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace db = quelvara2_data::db;
    namespace tga = quelvara2_data::tga;
    namespace head = quelvara2_engine::head;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    std::uint8_t const mode = data[0];
    bool const game3 = (mode & 1) != 0;
    bool const c_path = (mode & 2) != 0;
    auto const fpu = static_cast<std::uint8_t>((mode >> 2) & 3);
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data + 1, size - 1));
    pieces.resize(std::max<std::size_t>(pieces.size(), 3));

    // The speech: 16-bit samples, with the line's count taken from its head.
    {
        std::vector<std::int16_t> samples(pieces[2].size() / 2);
        if (!samples.empty())
            std::memcpy(samples.data(), pieces[2].data(), 2 * samples.size());
        std::array<float, 70> params {};
        for (std::size_t i = 0; i < params.size(); ++i)
            params[i] = static_cast<float>(i % 7) / 8.0f;
        std::uint32_t count = samples.empty() ? 0 : static_cast<std::uint16_t>(samples[0]) * 97u;
        quelvara2_engine::lipsync::LipSync sync(fpu, params, samples, count, 0.5f);
        for (float t : { 0.0f, 0.3f, 1.0f, -1.0f, 1e30f })
            (void)sync.eval(t);
    }

    auto scene = db::Scene::parse_len_as(pieces[0], game3);
    if (!scene)
        return 0;
    auto texture = tga::Tga::parse(pieces[1]);
    if (!texture) {
        texture = tga::Tga {};
        texture->width = texture->height = 8;
        texture->pixels.assign(64, 0x1234);
    }
    // Views small enough to keep each input fast.
    constexpr std::uint32_t kW = 160, kH = 120;
    std::expected<head::Head, head::HeadError> built = game3
        ? head::Head::create_q3(fpu, scene->first, "hero", kW, kH, *texture, { *texture, *texture, *texture, *texture })
        : head::Head::create(fpu, c_path, scene->first, *texture, *texture, *texture);
    if (!built) {
        (void)head::message(built.error());
        return 0;
    }
    head::Head& h = *built;
    h.c_path = c_path ? 1 : 0;
    std::uint32_t random = 1;
    if (game3) {
        tga::Tga32 t32;
        t32.width = texture->width;
        t32.height = texture->height;
        t32.pixels.assign(texture->pixels.begin(), texture->pixels.end());
        h.set_x888_maps(t32, {});
        for (std::int32_t frame : { 0, 5, 1000 }) {
            h.pose(frame);
            h.eyes_q3(random);
            h.mouth_q3(frame % 3, std::array<float, 9> { 1, 0, 1, 0, 0, 0, 0, 0, 1 }, std::array<float, 9> { 0.5f, 0, 0.5f, 0, 0, 0, 0, 0, 1 });
            std::vector<std::uint16_t> px(kW * kH);
            std::vector<std::uint32_t> px32(kW * kH), z(kW * kH);
            (void)h.display_q3(1, px, z, kW, kH);
            (void)h.display_q3_x888(1, px32, z, kW, kH);
        }
        return 0;
    }
    std::vector<std::uint16_t> px(640 * 480);
    std::vector<std::uint32_t> z(640 * 480);
    for (int frame = 0; frame < 3; ++frame) {
        h.blink = frame == 0 ? 3 : h.blink;
        h.mouth(static_cast<std::uint32_t>(frame), { 0.5f, 0, 1, 0, 0, 0.25f, 0 });
        h.idle_mouth(1, random);
        (void)h.display(0, random, px, z);
    }
    std::vector<std::uint16_t> big(kW * kH);
    std::vector<std::uint32_t> bigz(kW * kH);
    (void)h.draw_scaled(0, fpu, 4, big, bigz, kW, kH);
    return 0;
}
