// The state-coded runs of the sprite banks of games 2 to 5: each code byte
// of a row starts a run whose kind and length follow from the byte and the
// kind of the run before it.
#pragma once

#include <cstdint>

namespace quelvara_formats::spr_runs {

enum class RunKind : std::uint8_t {
    Start = 0,       // no run yet in this row
    Transparent = 1,
    Colour = 2,
    Blended = 3,
    Shade = 4,
    End = 5,         // end of row, length 0
};

struct Run {
    RunKind kind;
    std::uint32_t length;
    friend bool operator==(Run const&, Run const&) = default;
};

// The run that code byte `code` starts after a run of kind `previous` (Start
// at the row's beginning): a pure function of its two inputs.
constexpr Run next_run(RunKind previous, std::uint8_t code)
{
    std::uint32_t const by1 = (code >> 1) + 1u;
    std::uint32_t const by2 = (code >> 2) + 1u;
    std::uint32_t const by3 = (code >> 3) + 1u;
    unsigned const low3 = code & 7u;
    switch (previous) {
    case RunKind::Start:
    case RunKind::End:
        if (code & 1)
            return { RunKind::Transparent, by1 };
        if (low3 == 2)
            return { RunKind::Blended, by3 };
        if (low3 == 6)
            return { RunKind::Shade, by3 };
        if (low3 == 4)
            return { RunKind::Colour, by3 };
        return { RunKind::End, 0 };
    case RunKind::Transparent:
        if (code & 1)
            return { RunKind::Blended, by1 };
        if ((code & 3) == 2)
            return { RunKind::Shade, by2 };
        if (low3 == 4)
            return { RunKind::Transparent, by3 };
        return { RunKind::Colour, by3 };
    case RunKind::Colour:
        if (code & 1)
            return { RunKind::Blended, by1 };
        if (low3 == 2)
            return { RunKind::Shade, by3 };
        if (low3 == 6)
            return { RunKind::Colour, by3 };
        if (low3 == 4)
            return { RunKind::Transparent, by3 };
        return { RunKind::End, 0 };
    case RunKind::Blended:
        if ((code & 3) == 3)
            return { RunKind::Colour, by2 };
        if ((code & 3) == 1)
            return { RunKind::Transparent, by2 };
        if ((code & 3) == 2)
            return { RunKind::End, 0 };
        if (low3 == 4)
            return { RunKind::Blended, by3 };
        return { RunKind::Shade, by3 };
    case RunKind::Shade:
        if ((code & 3) == 3)
            return { RunKind::Transparent, by2 };
        if ((code & 3) == 1)
            return { RunKind::Blended, by2 };
        if ((code & 3) == 2)
            return { RunKind::End, 0 };
        if (low3 == 4)
            return { RunKind::Shade, by3 };
        return { RunKind::Colour, by3 };
    }
    return { RunKind::End, 0 };
}

} // namespace quelvara_formats::spr_runs
