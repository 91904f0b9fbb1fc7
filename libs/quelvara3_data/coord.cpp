// Reading game 3's coordinate files.
#include "quelvara3_data/coord.h"

namespace quelvara3_data::coord {

namespace {

// The block the parser is in. Blocks do not nest: each one returns to None before another can
// open.
enum class Section : std::uint8_t { None, Persos, Warps };

// Three numbers read from the reader's next words.
Position position(tokens::Reader& reader)
{
    Position p {};
    for (auto& v : p)
        v = tokens::atof_f32(reader.word());
    return p;
}

} // namespace

std::string Coord::file_name(std::string_view world)
{
    // The last four characters go, whatever they are: "ville.wld" gives "Coordville.txt". A name
    // of four or fewer leaves an empty stem, hence "Coord.txt".
    std::string_view stem = world.size() > 4 ? world.substr(0, world.size() - 4) : std::string_view();
    return "Coord" + std::string(stem) + ".txt";
}

// A block kind may occur more than once; its entries add up, and a repeated name or number takes
// the later position.
std::expected<Coord, Unclosed> Coord::parse(tokens::Bytes bytes)
{
    Coord out;
    Section section = Section::None;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        auto first = reader.word();
        switch (section) {
        case Section::None:
            if (tokens::equals(first, "[PersoList]"))
                section = Section::Persos;
            else if (tokens::equals(first, "[WarpList]"))
                section = Section::Warps;
            break;
        case Section::Persos:
            if (tokens::equals(first, "[EndPersoList]")) {
                section = Section::None;
            } else if (tokens::equals(tokens::keep_letters(first), "Perso")) {
                // The name needs its own statement: in the assignment below the right side is
                // evaluated first, so position() would otherwise take the name's word as x.
                auto name = con::text(reader.word());
                out.persos[std::move(name)] = position(reader);
            }
            break;
        case Section::Warps:
            if (tokens::equals(first, "[EndWarpList]")) {
                section = Section::None;
            } else if (tokens::equals(tokens::keep_letters(first), "Warp")) {
                // The word's digits as a decimal number, wrapping as C's atoi would.
                std::uint32_t number = 0;
                // "Warp12" gives 1, then 1 * 10 + 2 = 12.
                for (auto b : first)
                    if (b >= '0' && b <= '9')
                        number = number * 10u + static_cast<std::uint32_t>(b - '0');
                // A word without digits leaves 0, which is no warp number, so the line is dropped.
                if (number >= 1)
                    out.warps[number] = position(reader);
            }
            break;
        }
    }
    // One open block fails the whole file, and the entries already read are discarded.
    if (section != Section::None)
        return std::unexpected(Unclosed {});
    return out;
}

} // namespace quelvara3_data::coord
