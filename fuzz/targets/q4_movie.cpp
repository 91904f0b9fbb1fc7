// Fuzz target: a 3D-edition film from hostile videos in memory. The input
// is cut into the film's video and its alpha companion; the film starts,
// steps through a few game times (once without the colour table) and draws
// its screen with and without the skip button on a small frame.
#include "fuzz_input.h"

#include "quelvara4_data/files.h"
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/draw/movie.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    namespace engine = quelvara4_engine;
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(2);
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("Videos/PC-MacOSX/F.ogv", std::move(pieces[0]));
    if (!pieces[1].empty())
        files->insert("Videos/PC-MacOSX/F.alpha.ogv", std::move(pieces[1]));
    quelvara4_data::files::Q4Files game(files);

    // Keep the frames small enough for the fuzzer's memory.
    if (auto probe = engine::movie::VideoSprite::open(game, "Videos/F.ogv")) {
        if (std::uint64_t(probe->width()) * probe->height() > (std::uint64_t(1) << 20))
            return 0;
    } else {
        (void)engine::movie::message(probe.error());
    }

    std::array<std::uint32_t, 768> entries {};
    for (std::uint32_t i = 0; i < 768; ++i)
        entries[i] = i * 0x00100401u;
    auto table = quelvara4_data::video::rgb::RgbTable::from_entries(entries);
    auto film = engine::movie::Movie::start(game, "Videos/F.ogv", &table, 10.0);
    int ends = 0;
    for (double t : { 10.0, 50.0, 49.0, 400.0, 1e4, 1e9 })
        ends += film.update(t == 400.0 ? nullptr : &table, t);
    if (ends > 1)
        std::abort(); // a film ends once
    if (auto const* sprite = film.sprite()) {
        if (auto const& picture = sprite->picture()) {
            if (picture->texels.size() != std::size_t(picture->width) * picture->height * 4)
                std::abort(); // a frame holds its texels
        }
    }

    constexpr std::uint32_t W = 40, H = 30;
    std::vector<std::uint32_t> pixels(W * H);
    engine::canvas::CpuCache cache;
    auto canvas = engine::canvas::CpuCanvas::create(pixels, W, H, cache);
    if (!canvas)
        std::abort();
    engine::package::Picture button;
    button.width = 3;
    button.height = 2;
    button.texels.assign(24, 0x80);
    film.draw_on(*canvas, nullptr, nullptr, nullptr);
    film.button_shown = true;
    film.button_pressed = true;
    film.draw_on(*canvas, &button, &button, nullptr);
    for (auto p : pixels)
        if (p >> 24)
            std::abort(); // the canvas writes no top byte
    return 0;
}
