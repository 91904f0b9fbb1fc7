// Fuzz target: game 3's dialogue body films over a hostile HNM6 file:
// opened in the depth the first byte asks for, drawn past their end (so
// reopened) into pictures of another depth, narrower, wider, shorter or
// taller than the film. Bytes 1 and 2 give the picture's width and height.
#include "fuzz_input.h"

#include "quelvara3_engine/dialog/body.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace dialog = quelvara3_engine::dialog;
    quelvara_fuzz::quiet_logs();
    if (size < 3)
        return 0;
    bool const deep = (data[0] & 1) != 0;
    bool const picture_deep = (data[0] & 2) != 0;
    std::uint64_t const width = data[1];
    std::uint64_t const height = data[2];
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data + 3, data + size);
    auto body = dialog::BodyVideo::open_depth("fuzz.hnm", bytes, deep);
    if (!body)
        return 0;
    auto picture = quelvara3_engine::core::px::Surface::make(picture_deep, static_cast<std::size_t>(width * height));
    for (int step = 0; step < 12; ++step)
        (void)body->draw_next(picture, width, height);
    return 0;
}
