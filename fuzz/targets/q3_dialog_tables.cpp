// Fuzz target: game 3's dialogue tables. The input's pieces are info.txt,
// com.txt, dial.txt and two head scenes; every character of info.txt gets
// the scenes as its stands 1 and 2 and two body films of stand 1. The table
// is built, every dialogue started and every line's cameras looked up.
#include "fuzz_input.h"

#include "quelvara3_data/dialog.h"
#include "quelvara3_data/files.h"
#include "quelvara3_engine/dialog/tables.h"

#include "quelvara_data/files.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace dialog = quelvara3_engine::dialog;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(5);
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    mem->insert("Datas/scenar/info.txt", pieces[0]);
    mem->insert("Datas/scenar/com.txt", pieces[1]);
    mem->insert("Datas/loc/text/eng/dial.txt", pieces[2]);
    if (auto persos = quelvara3_data::dialog::parse_info(pieces[0])) {
        for (auto const& p : *persos) {
            mem->insert("Datas/" + dialog::head_mesh_path(p.mesh, 1), pieces[3]);
            mem->insert("Datas/" + dialog::head_mesh_path(p.mesh, 2), pieces[4]);
            for (std::int32_t clip : { 1, 2 })
                mem->insert("Datas/" + dialog::body_film_path("HNM640", "hoggar", p.mesh, 1, clip), pieces[4]);
        }
    }
    quelvara3_data::Q3Files const files(mem);
    std::uint32_t seed = size == 0 ? 0 : data[0];
    auto table = dialog::Dialogs::load_in(files, { .video_folder = "HNM640", .world = "hoggar", .subtitle_language = "eng" }, seed);
    auto const entries = table.entries();
    for (auto const& [number, lines] : entries) {
        table.open(number, false, seed);
        table.open(number, true, seed);
        for (auto const& [line, entry] : lines) {
            (void)dialog::Dialogs::is_player(entry.perso);
            (void)table.camera_count(entry.perso, entry.stand);
            for (std::int32_t k = -1; k <= 3; ++k)
                (void)table.head_camera(entry.perso, entry.stand, k);
        }
    }
    return 0;
}
