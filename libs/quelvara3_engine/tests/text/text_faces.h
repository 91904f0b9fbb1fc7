// The made-up faces of the text tests, written by tools/g3world/g3texts.py:
// the game's box face and a Big5 face of the family "PMingLiU".
#pragma once

#include "quelvara3_engine/text/gdi_font.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace text_test {

struct Faces {
    quelvara_testing::TempDir dir;
    std::vector<std::uint8_t> latin;
    std::vector<std::uint8_t> big5;

    Faces()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3texts.py";
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --faces "
            + quelvara_testing::shell_quote(dir.path().string()) + " 2>&1");
        EXPECT_EQ(result.exit_code, 0) << result.out;
        latin = quelvara_testing::read_file(dir.path() / "latin.ttf");
        big5 = quelvara_testing::read_file(dir.path() / "mingliu.ttc");
    }

    quelvara3_engine::text::FontFace big5_face(quelvara3_engine::text::FontFace::Source source) const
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

} // namespace text_test
