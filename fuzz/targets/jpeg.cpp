// Fuzz target: the JPEG decoder of game 4's pictures, once on its own and
// once through a decoder that has served every earlier input; both must
// give the same result; the shape read from the frame header alone must
// be the decoded one.
#include "fuzz_input.h"

#include "quelvara4_data/jpeg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    static quelvara4_data::jpeg::Decoder reused;
    static std::vector<std::uint8_t> pixels;
    auto const file = quelvara_fuzz::bytes_of(data, size);
    auto const alone = quelvara4_data::jpeg::decode(file);
    auto const again = reused.decode(file, pixels);
    if (alone.has_value() != again.has_value())
        std::abort();
    if (alone ? alone->pixels != pixels || alone->width != again->width || alone->height != again->height : alone.error() != again.error())
        std::abort();
    auto const shape = quelvara4_data::jpeg::read_shape(file);
    if (alone && (!shape || shape->width != alone->width || shape->height != alone->height || shape->components != alone->components
                     || std::uint64_t(shape->width) * shape->height * shape->components != alone->pixels.size()))
        std::abort();
    return 0;
}
