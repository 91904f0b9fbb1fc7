// Fuzz target: game 2's dialogues over hostile files: the world's dialogue
// script loaded and a dialogue built from it, its heads, films and voices,
// then stepped, drawn and ended. The first byte picks the precision mode
// (bits 0-1) and the dialogue number (the rest); then, split apart: the
// subtitle, command and character files, a head scene, its texture, a
// dialogue film and a voice, put under every name the dialogue asks for.
#include "fuzz_input.h"

#include "quelvara2_data/db.h"
#include "quelvara2_engine/dialog/dialog.h"
#include "quelvara2_engine/head/head.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace dl = quelvara2_engine::dialog;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto const fpu = static_cast<std::uint8_t>(data[0] & 3);
    std::uint32_t const number = data[0] >> 2;
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data + 1, size - 1));
    pieces.resize(std::max<std::size_t>(pieces.size(), 7));

    auto install = std::make_shared<quelvara_data::MemFiles>();
    auto disc = std::make_shared<quelvara_data::MemFiles>();
    disc->insert(std::string(quelvara2_data::disc_marker(1)), std::vector<std::uint8_t> { 'm' });
    install->insert("loc/dialTI.txt", pieces[0]);
    install->insert("scenar/comTI.txt", pieces[1]);
    install->insert("scenar/infoTI.txt", pieces[2]);
    // The head scene under the first characters' names, its texture under
    // the name the scene gives.
    auto const characters = quelvara2_data::dialog::parse_info_rounding(pieces[2], fpu == 2);
    for (std::size_t c = 0; c < std::min<std::size_t>(characters.size(), 4); ++c)
        for (int stand = 1; stand <= 2; ++stand)
            disc->insert(fmt::format("datas_q2/3d/dial/{}s{}.db", characters[c].mesh, stand), pieces[3]);
    if (auto scene = quelvara2_data::db::Scene::parse(pieces[3]))
        if (auto texture = quelvara2_engine::head::Head::texture_name(*scene))
            disc->insert("datas_q2/3d/dial/" + std::string(*texture), pieces[4]);
    quelvara2_data::Q2Files files(install, { { "disc", disc } });

    auto script = dl::DialogScript::load(files, dl::DialogWorld { "TI", static_cast<std::uint8_t>(number % 6) }, fpu);
    if (!script) {
        (void)dl::message(script.error());
        return 0;
    }
    std::uint32_t seed = 7;
    auto dialog = dl::Dialog::initialise(number, *script, files, seed, fpu);
    if (!dialog) {
        (void)dl::message(dialog.error());
        return 0;
    }
    for (auto const& line : dialog->lines()) {
        if (line.film)
            disc->insert("datas_q2/hnm/" + *line.film, pieces[5]);
        disc->insert("datas_q2/apc/dial/" + line.voice, pieces[6]);
    }
    quelvara2_engine::sound::Voices voices;
    quelvara2_engine::camera::Camera camera(fpu, 640, 480);
    std::vector<std::uint16_t> picture(640 * 480);
    std::vector<std::uint32_t> depth(640 * 480);
    dl::DialogHd hd;
    hd.scale = 1;
    for (int step = 0; step < 12; ++step) {
        double const clock = step * 0.4;
        dl::SequencerContext const context { files, camera, voices, clock, 640, 480, 127, 256 };
        dialog->set_skip(step % 3 == 2);
        if (!dialog->tick(context))
            break;
        (void)dialog->lip_time(clock);
        dl::DialogDraw const draw { 640, 480, clock, nullptr, step % 2 ? &hd : nullptr, nullptr, camera.fpu, true };
        dialog->draw(picture, depth, draw, seed);
    }
    dialog->end(camera, voices, 640, 480);
    return 0;
}
