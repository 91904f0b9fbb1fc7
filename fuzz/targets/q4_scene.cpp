// Fuzz target: the 3D edition's scene descriptions.
#include "fuzz_input.h"

#include "quelvara4_data/scene.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto scene = quelvara4_data::scene::Scene::parse(quelvara_fuzz::bytes_of(data, size));
    if (!scene)
        (void)quelvara4_data::scene::message(scene.error());
    return 0;
}
