// Fuzz target: game 2's full-screen films and film tracks. The input holds
// up to three files split by the separator: a film, read whole through a
// file source and played frame by frame into pictures larger and smaller
// than its frames; a film's sound track; and the copy that may replace it.
#include "fuzz_input.h"

#include "quelvara2_engine/film/film_file.h"
#include "quelvara2_engine/film/film_tracks.h"

#include "quelvara2_data/files.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace film_file = quelvara2_engine::film_file;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(3);

    auto disc = std::make_shared<quelvara_data::MemFiles>();
    disc->insert(quelvara2_data::disc_marker(1), { 'm' });
    disc->insert("datas_q2/hnm/f.hnm", pieces[0]);
    disc->insert("datas_q2/apc/cine066.apc", pieces[1]);
    disc->insert("datas_q2/apc/dial/cine066.apc", pieces[2]);

    if (auto source = film_file::open(disc, "datas_q2/hnm/f.hnm")) {
        auto video = quelvara_codecs::hnm::HnmVideo<std::uint16_t>::open(source->data(), {}, false);
        if (video) {
            std::vector<std::uint16_t> large(640 * 480);
            std::vector<std::uint16_t> small(40 * 30);
            for (int i = 0; i < 32; ++i) {
                auto frame = video->next_frame();
                if (!frame || !*frame)
                    break;
                film_file::draw_frame(**frame, video->width(), video->height(), large, 640, 480);
                film_file::draw_frame(**frame, video->width(), video->height(), small, 40, 30);
                // A picture shorter than its sizes say.
                film_file::draw_frame(**frame, video->width(), video->height(), std::span(small).first(33), 40, 30);
                if (auto& track = video->sound_track())
                    track->samples.clear();
            }
        }
    }

    quelvara2_data::Q2Files files(std::make_shared<quelvara_data::MemFiles>(), { { "disc1", disc } });
    files.set_disc(1);
    if (auto copy = quelvara2_engine::film_tracks::own_track(files, "CINE066.apc"); copy && *copy != pieces[2])
        __builtin_trap();
    return 0;
}
