// The game files of a generated game-2 installation (tools/g2world),
// identified through the rows the generator writes.
#pragma once

#include "quelvara2_data/edition.h"
#include "quelvara2_data/files.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace g2_world {

inline quelvara2_data::Editions editions_of(Generated const& g)
{
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    EXPECT_TRUE(rows) << (rows ? "" : message(rows.error()));
    auto added = add_rows(editions, *rows);
    EXPECT_TRUE(added);
    EXPECT_EQ(added.value_or(0), 2u);
    return editions;
}

inline quelvara2_data::Q2Files open(Generated const& g)
{
    auto files = quelvara2_data::Q2Files::open_dir(g.folder, {}, editions_of(g));
    EXPECT_TRUE(files) << (files ? "" : message(files.error()));
    return std::move(*files);
}

} // namespace g2_world
