// Tests of the layered source: which layer serves a path, prefixes and merged folder lists.
#include "quelvara_data/layered.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace layered_test {

namespace {

using namespace quelvara_data;
using namespace quelvara_data::installshield;

// Two in-memory layers hold overlapping names, the top one under a folder that its prefix hides,
// so each answer shows which layer gave it: 'A' can only come from the top.
TEST(LayeredSource, FirstLayerWinsAndListsMerge)
{
    auto top = std::make_shared<MemFiles>();
    top->insert("disc1/a.txt", { 'A' });
    top->insert("disc1/sub/x.txt", { 'X' });
    auto bottom = std::make_shared<MemFiles>();
    bottom->insert("a.txt", { 'a', 'a' });
    bottom->insert("b.txt", { 'b' });
    bottom->insert("sub/y.txt", { 'y' });
    // Prefixes are normalised on construction: the leading backslash goes and the doubled trailing
    // slash becomes one, so joining prefix and path needs no separator. An empty prefix stays
    // empty.
    Layered layered({ { top, "\\disc1//" }, { bottom, "" } });
    EXPECT_EQ(layered.layers()[0].prefix, "disc1/");
    EXPECT_EQ(layered.layers()[1].prefix, "");
    EXPECT_EQ(layered.holder("a.txt"), (std::pair<std::size_t, std::string> { 0, "disc1/a.txt" }));
    EXPECT_EQ(layered.holder("b.txt"), (std::pair<std::size_t, std::string> { 1, "b.txt" }));
    EXPECT_FALSE(layered.holder("c.txt"));
    EXPECT_EQ(layered.read("a.txt"), ByteVec { 'A' });
    EXPECT_EQ(layered.size("b.txt"), 1u);
    // Fall-through is per file, not per folder: the top layer has a "sub" too, but without y.txt.
    EXPECT_EQ(layered.read_at("sub/y.txt", 0, 1), ByteVec { 'y' });
    EXPECT_FALSE(layered.read("c.txt"));
    EXPECT_TRUE(layered.has_dir("sub"));
    EXPECT_FALSE(layered.has_dir("nothing"));
    auto root = layered.list("");
    EXPECT_EQ(root.size(), 3u); // a.txt, sub from the top; b.txt from below
    EXPECT_EQ(layered.read_beside("disc1/a.txt"), ByteVec { 'A' });

    // With no layers, lookups have to come back empty instead of indexing a first layer.
    Layered empty({});
    EXPECT_FALSE(empty.read_beside("a.txt"));
    EXPECT_TRUE(empty.list("").empty());
    EXPECT_FALSE(empty.size("a.txt"));
}

} // namespace

} // namespace layered_test
