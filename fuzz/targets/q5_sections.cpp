// Fuzz target: game 5's stage save sections read from a save file
// (`Stage::load_sections`), the stage's camera stepped after it, and its
// sections written again: the written file must parse, and loading it into
// a fresh stage must give the same sections.
#include "fuzz_input.h"

#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara5_script/save.h"
#include "quelvara_data/files.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::vector<std::uint8_t> written(std::vector<quelvara4_data::xml::Element> sections)
{
    namespace save = quelvara5_script::save;
    auto root = save::element("QVL_FILE");
    root.children = std::move(sections);
    std::vector<std::uint8_t> out;
    save::write(root, 0, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara3_engine::quelvara5_play;
    quelvara_fuzz::quiet_logs();
    auto root = quelvara5_script::save::parse(quelvara_fuzz::bytes_of(data, size));
    if (!root)
        return 0;
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("datas/sounds/music/plain.mls", std::vector<std::uint8_t> { 'a', '.', 'w', 'a', 'v', '\n' });

    Stage stage(files);
    stage.load_sections(*root);
    auto const first = written(stage.save_sections());
    auto again = quelvara5_script::save::parse(first);
    if (!again)
        std::abort();
    Stage fresh(files);
    fresh.load_sections(*again);
    if (written(fresh.save_sections()) != first)
        std::abort();

    for (float dt : { 0.016f, 0.5f, 3.0f })
        stage.camera_step(dt);
    auto const& c = stage.camera_state();
    if (!std::isfinite(c.pitch) || !std::isfinite(c.yaw) || !std::isfinite(c.speed_x) || !std::isfinite(c.speed_y))
        std::abort();
    return 0;
}
