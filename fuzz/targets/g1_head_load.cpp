// Fuzz target: a whole talking head built from hostile files, posed, lip
// synced, transformed and drawn at two sizes. The input is split into the
// model, tracks, mouth shapes, scene, lip-sync and texture files.
#include "fuzz_input.h"

#include "quelvara_engine/game1/head_model.h"

#include <map>

// Files the input's pieces in memory under the paths the engine forms, so the loader reads them
// through a callback as it would from disk. A head that loads is posed and drawn at four times
// into one picture, then a reduced copy is rasterised. No result is compared.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace head = quelvara_engine::head;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    // The loop below indexes five pieces; only the sixth, the texture, is optional.
    if (pieces.size() < 5)
        return 0;
    std::array<std::string, 4> const names { "M", "T", "U", "S" };
    auto const paths = head::head_paths(names[3], names[0], names[1], names[2], "L.SYC");
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (std::size_t i = 0; i < 5; ++i)
        files[paths[i]] = std::vector<std::uint8_t>(pieces[i].begin(), pieces[i].end());
    // Texture paths come from the model, so it is parsed here before the load; each path gets the
    // same sixth piece.
    if (pieces.size() > 5)
        if (auto model = quelvara_data::head::F3dc::parse(files[paths[0]]))
            for (auto const& path : head::texture_paths(*model))
                files[path] = std::vector<std::uint8_t>(pieces[5].begin(), pieces[5].end());
    auto get = [&](std::string const& path) -> std::optional<std::vector<std::uint8_t>> {
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    };
    auto dialog_head = head::DialogHead::load(get, names, "L.SYC", 2);
    if (!dialog_head)
        return 0;
    std::vector<std::uint16_t> picture(640 * 480);
    // Integer division gives frames 0, 0, 5 and 50.
    for (std::int32_t t : { 0, 40, 400, 4000 }) {
        dialog_head->anim_frame = t / 80;
        // A negative result means no lip-synced pose, so the neutral one is used.
        if (dialog_head->lipsync(t) < 0)
            dialog_head->neutral();
        dialog_head->transform();
        dialog_head->render(picture, 640);
    }
    auto small = dialog_head->scaled(4);
    std::vector<std::uint16_t> little(160 * 120);
    std::vector<std::uint8_t> mask(160 * 120);
    small.transform();
    small.build_lists();
    small.rasterise(little, 160, mask);
    return 0;
}
