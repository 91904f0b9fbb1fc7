// The Latin-1 reader of the game-1 data files.
#include "quelvara_data/reader.h"

#include "quelvara_base/text.h"

namespace quelvara_data::reader {

std::string latin1(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (auto b : bytes) {
        if (b == 0)
            break;
        quelvara_base::append_utf8(out, b);
    }
    return out;
}

} // namespace quelvara_data::reader
