// Fuzz target: game 4's folder files: "lang.ini" and what the player is told
// of it, the warp paths of the 3D edition, the identification of both
// editions' programs (the 3D edition's checked as damaged too), and the 2004
// edition's mapping of game paths into its installed tree.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004.h"
#include "quelvara4_data/exe.h"
#include "quelvara4_data/files.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace files = quelvara4_data::files;
    namespace tidefall = quelvara3_data::tidefall2004;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto text = quelvara_fuzz::text_of(data, size);
    quelvara_data::ByteVec copy(bytes.begin(), bytes.end());

    (void)files::parse_lang_ini(copy);
    if (auto warp = files::WarpPath::parse(text)) {
        (void)warp->xml();
        (void)warp->package("background");
    }
    (void)quelvara4_data::exe::identify(bytes);
    (void)tidefall::identify(bytes);
    (void)tidefall::folder_of(text);
    (void)tidefall::map_path(text, 2);

    auto folder = std::make_shared<quelvara_data::MemFiles>();
    folder->insert("lang.ini", copy);
    folder->insert("Texts/de.xml", {});
    files::Q4Files q4(folder);
    (void)q4.language();
    (void)q4.lang_ini_notice();
    // The same bytes as the folder's program: its checks of a damaged one.
    folder->insert(std::string(files::kProgramName), copy);
    folder->insert("3D/OnGameEnter.lua", {});
    if (auto built = q4.build(); !built)
        (void)files::message(built.error());
    return 0;
}
