// Fuzz target: game 2 booted over hostile files and run for 8 frames. The
// input is the installation's text and data files, cut at the separator in
// this order: definitions, first chapter, the worlds "tibet.wam" and
// "chine.wam", the interface and objects banks, "Messages.txt", two
// animations and a transition bank. The panorama films are one well-made
// film under the names the generated worlds use. Every run must end: the
// boot's error, or the frames with a click, pointer moves and a turn.
#include "fuzz_input.h"

#include "quelvara2_engine/engine/engine.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 10> kPieces = { "scenar/defnames.con", "scenar/chapi000.con", "wam/tibet.wam", "wam/chine.wam",
    "spr/interfac.spr", "spr/objtibet.spr", "loc/Messages.txt", "datas_q2/spw/MOINA1001000.SPW", "datas_q2/spw/CHEVA1001001.SPW",
    "datas_q2/spf/MOIN001002.spr" };

constexpr std::array<std::string_view, 4> kFilms = { "tib001.hnm", "tib002.hnm", "tib003.hnm", "chi010.hnm" };

constexpr double kFramePeriod = 0.016683217477656404;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using quelvara2_engine::engine::Engine;
    quelvara_fuzz::quiet_logs();
    if (size > 256 * 1024)
        return 0;
    static auto const film = quelvara_test_support::q2::warp_film();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    auto install = std::make_shared<quelvara_data::MemFiles>();
    for (std::size_t i = 0; i < pieces.size() && i < kPieces.size(); ++i)
        if (!pieces[i].empty())
            install->insert(kPieces[i], pieces[i]);
    auto disc = std::make_shared<quelvara_data::MemFiles>();
    disc->insert(quelvara2_data::disc_marker(1), { 'd', 'i', 's', 'c' });
    for (auto name : kFilms)
        disc->insert(std::string("datas_q2/warp/") + std::string(name), film);
    quelvara2_data::Q2Files files(install, { { "disc1", disc } });
    auto booted = Engine::boot(std::move(files), 0, 640, 480);
    if (!booted)
        return 0;
    auto& e = **booted;
    (void)e.start_new_game();
    std::vector<std::uint16_t> frame(800 * 600);
    // Each frame draws the whole view: few frames, each with its event.
    for (int i = 0; i < 8 && !e.quit_requested(); ++i) {
        e.set_clock(static_cast<double>(i) * kFramePeriod);
        if (i == 1)
            e.mouse_motion(40, -10);
        if (i == 2 || i == 3)
            e.click(e.clock().clock);
        if (i == 4)
            e.release();
        if (i == 5)
            e.right_click();
        if (i == 6)
            e.right_release();
        e.pass(std::span(frame).first(static_cast<std::size_t>(e.screen_w() * e.screen_h())));
    }
    return 0;
}
