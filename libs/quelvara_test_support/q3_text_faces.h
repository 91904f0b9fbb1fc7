// The made-up faces of game 3's text tests and benchmarks, written by
// tools/g3world/g3texts.py: the game's box face and a Big5 face of the
// family "PMingLiU".
#pragma once

#include "quelvara_engine/hd/subtitle_fonts.h"

#include "quelvara_testing.h"

#include <memory>
#include <vector>

namespace quelvara_test_support::q3text {

struct Faces {
    quelvara_testing::TempDir dir;
    std::vector<std::uint8_t> latin;
    std::vector<std::uint8_t> big5;

    Faces()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3texts.py";
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --faces "
            + quelvara_testing::shell_quote(dir.path().string()) + " 2>&1");
        if (result.exit_code != 0)
            ADD_FAILURE() << result.out;
        latin = quelvara_testing::read_file(dir.path() / "latin.ttf");
        big5 = quelvara_testing::read_file(dir.path() / "mingliu.ttc");
    }

    quelvara_engine::hd::FontFace big5_face(quelvara_engine::hd::FontFace::Source source) const
    {
        return { source, std::make_shared<const std::vector<std::uint8_t>>(big5), 0 };
    }
};

// The faces, written once for all tests of the program.
inline Faces const& faces()
{
    static Faces const made;
    return made;
}

} // namespace quelvara_test_support::q3text
