// The plain composition's column table: each picture column takes the
// source column i × source width / picture width.
#include "quelvara2_engine/display/compose.h"

#include <gtest/gtest.h>

#include <vector>

namespace display_compose_test {

namespace {

using quelvara2_engine::display::FrameComposer;

TEST(FrameComposer, ColumnTable)
{
    EXPECT_EQ(FrameComposer::scale(4, 800), (std::vector<std::size_t> { 0, 200, 400, 600 }));
    EXPECT_EQ(FrameComposer::scale(3, 640), (std::vector<std::size_t> { 0, 213, 426 }));
    EXPECT_TRUE(FrameComposer::scale(0, 640).empty());
}

} // namespace

} // namespace display_compose_test
