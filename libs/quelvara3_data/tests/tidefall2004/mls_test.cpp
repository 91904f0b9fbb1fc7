// MLS playlists: lines, the rnd and loop words of both readings, count
// prefixes, attributes and their numbers.
#include "quelvara3_data/tidefall2004/mls.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tidefall2004_mls_test {

namespace {

using namespace quelvara3_data::tidefall2004_mls;

// Literal playlist texts go through the parser, and the tracks and flags that come back are
// compared with tables of expected values. bytes gives the parser a view of the caller's
// characters without copying them, so the text has to stay alive during the parse; literals and a
// named local string do. name_of turns a parsed name back into a string so that it can be compared
// and printed. The tests with several tracks check the track count before they index into the
// list.
std::span<const std::uint8_t> bytes(std::string_view text) { return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()}; }

std::string name_of(Track const& t) { return std::string(t.name.begin(), t.name.end()); }

TEST(MlsPlaylist, EmptyAndSeparatorOnlyTextsHaveNoTracks)
{
    // The second text is made of bytes that separate words, so nothing is left to name a track,
    // just as with the empty text.
    for (std::string_view text : {std::string_view(""), std::string_view(" \t\r\n(;),")}) {
        for (bool q5 : {false, true}) {
            auto list = Playlist::parse_with(bytes(text), q5);
            EXPECT_TRUE(list.tracks.empty());
            EXPECT_FALSE(list.rnd);
            EXPECT_FALSE(list.looped);
        }
    }
}

struct WordCase {
    std::string_view text;
    bool q5;
    bool rnd, looped;
    std::vector<std::string> names;
};

TEST(MlsPlaylist, RndAndLoopWordsInBothReadings)
{
    // A word sets its flag only on the first line, and a comment counts as that line: after "//
    // c", rnd no longer sets the flag. The older reading then keeps it as a track called "rnd",
    // while the q5 reading drops the line. A trailing space makes "rnd " an ordinary name in both
    // readings, and loop has a meaning only with q5. In the last case the leading separators are
    // skipped before the word is compared.
    std::vector<WordCase> const cases = {
        {"RND\na.ogg", false, true, false, {"a.ogg"}},
        {"rnd\na.ogg", true, true, false, {"a.ogg"}},
        {"// c\nrnd\na.ogg", false, false, false, {"rnd", "a.ogg"}},
        {"// c\nrnd\na.ogg", true, false, false, {"a.ogg"}},
        {"rnd \na.ogg", false, false, false, {"rnd", "a.ogg"}},
        {"rnd \na.ogg", true, false, false, {"rnd", "a.ogg"}},
        {"loop\na.ogg", false, false, false, {"loop", "a.ogg"}},
        {"Loop\na.ogg\nrnd", true, false, true, {"a.ogg"}},
        {"a.ogg\nloop", true, false, false, {"a.ogg"}},
        {"(;rnd\r\nb.ogg", false, true, false, {"b.ogg"}},
    };
    for (auto const& c : cases) {
        auto list = Playlist::parse_with(bytes(c.text), c.q5);
        EXPECT_EQ(list.rnd, c.rnd) << c.text << " q5=" << c.q5;
        EXPECT_EQ(list.looped, c.looped) << c.text;
        std::vector<std::string> names;
        for (auto const& t : list.tracks)
            names.push_back(name_of(t));
        EXPECT_EQ(names, c.names) << c.text << " q5=" << c.q5;
    }
}

struct PrefixCase {
    std::string_view line;
    std::int32_t count;
    std::string_view name;
};

TEST(MlsPlaylist, CountPrefixes)
{
    // A lower-case x after a leading digit ends the prefix, even when other letters stand between:
    // "1a2xsea.ogg" loses "1a2x" and its count comes to 1. Without a digit in front or without
    // that x, the name stays whole. "2x" still makes a track, with an empty name.
    std::vector<PrefixCase> const cases = {
        {"3xtheme.ogg", 3, "theme.ogg"},
        {"xtheme.ogg", 1, "xtheme.ogg"},
        {"12.ogg", 1, "12.ogg"},
        {"1a2xsea.ogg", 1, "sea.ogg"},
        {"2x", 2, ""},
        {"3Xtheme.ogg", 1, "3Xtheme.ogg"},
        {"999xloop.ogg vol=10", 999, "loop.ogg"},
        {"7", 1, "7"},
    };
    for (auto const& c : cases) {
        auto list = Playlist::parse(bytes(c.line));
        ASSERT_EQ(list.tracks.size(), 1u) << c.line;
        EXPECT_EQ(list.tracks[0].count, c.count) << c.line;
        EXPECT_EQ(name_of(list.tracks[0]), c.name) << c.line;
    }
}

struct AttributeCase {
    std::string_view line;
    std::int32_t vol, tpsfi, tpsfo;
};

TEST(MlsPlaylist, AttributeNumbers)
{
    // A track without attributes gets 50, 2000 and 2000. Keys match in either case, a later key
    // overrides an earlier one, and unknown or malformed words are passed over. A number ends at
    // the first byte that does not belong to it, so "0x40" gives 0 and "7;8" gives 7.
    std::vector<AttributeCase> const cases = {
        {"a.ogg", 50, 2000, 2000},
        {"a.ogg vol=(40)", 40, 2000, 2000},
        {"a.ogg VOL=30 TpsFi=0 tpsfo=500", 30, 0, 500},
        {"a.ogg vol=", 0, 2000, 2000},
        {"a.ogg vol=0x40", 0, 2000, 2000},
        {"a.ogg vol=-20", -20, 2000, 2000},
        {"a.ogg vol=10 vol=20", 20, 2000, 2000},
        {"a.ogg =5 vol5 speed=3", 50, 2000, 2000},
        {"a.ogg vol=99999999999", 1215752191, 2000, 2000}, // wraps in 32 bits
        {"a.ogg  vol=7;8", 7, 2000, 2000},
    };
    for (auto const& c : cases) {
        auto list = Playlist::parse(bytes(c.line));
        ASSERT_EQ(list.tracks.size(), 1u) << c.line;
        EXPECT_EQ(list.tracks[0].vol, c.vol) << c.line;
        EXPECT_EQ(list.tracks[0].tpsfi, c.tpsfi) << c.line;
        EXPECT_EQ(list.tracks[0].tpsfo, c.tpsfo) << c.line;
    }
}

TEST(MlsPlaylist, MiAndMoSets)
{
    // Numbers inside one attribute are collected without duplicates, but a second mi replaces the
    // earlier set: MI=5 leaves {5}, not {1,2,5}.
    auto list = Playlist::parse(bytes("a.ogg mi=1,3,3;2 mo=4\nb.ogg mi=1,2 MI=5"));
    ASSERT_EQ(list.tracks.size(), 2u);
    EXPECT_EQ(list.tracks[0].mi, (std::set<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(list.tracks[0].mo, (std::set<std::int32_t>{4}));
    EXPECT_EQ(list.tracks[1].mi, (std::set<std::int32_t>{5}));
    EXPECT_TRUE(list.tracks[1].mo.empty());
}

TEST(MlsPlaylist, LinesAndNames)
{
    // A tab does not end a name; CR LF is one line end; comments count as lines.
    auto list = Playlist::parse(bytes("a.ogg\tvol=3\r\n\r\n// note\r\nb c.ogg vol=10\rd.ogg"));
    ASSERT_EQ(list.tracks.size(), 3u);
    // The tab keeps "vol=3" inside the name, so no attribute is seen and the volume stays 50.
    EXPECT_EQ(name_of(list.tracks[0]), "a.ogg\tvol=3");
    EXPECT_EQ(list.tracks[0].vol, 50);
    // The space ends the name at "b", and "c.ogg" has no equals sign and is ignored. The lone CR
    // after vol=10 also ends a line.
    EXPECT_EQ(name_of(list.tracks[1]), "b");
    EXPECT_EQ(list.tracks[1].vol, 10);
    EXPECT_EQ(name_of(list.tracks[2]), "d.ogg");
}

TEST(MlsPlaylist, DefaultVolumeByReading)
{
    EXPECT_EQ(Playlist::parse(bytes("a.ogg")).tracks.at(0).vol, 50);
    EXPECT_EQ(Playlist::parse_quelvara5(bytes("a.ogg")).tracks.at(0).vol, 100);
}

TEST(MlsPlaylist, HighBytesAndNulStayInNames)
{
    // The length must be given, because a plain literal would stop at the NUL. The name takes 12
    // bytes and " vol=5" takes 6, which makes 18.
    std::string text("m\xe9lodie\0.ogg vol=5", 18);
    auto list = Playlist::parse(bytes(text));
    ASSERT_EQ(list.tracks.size(), 1u);
    EXPECT_EQ(list.tracks[0].name.size(), 12u);
    EXPECT_EQ(list.tracks[0].vol, 5);
}

} // namespace

} // namespace tidefall2004_mls_test
