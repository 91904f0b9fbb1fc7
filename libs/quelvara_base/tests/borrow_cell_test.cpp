#include "quelvara_base/borrow_cell.h"

#include <gtest/gtest.h>

#include <optional>

namespace borrow_cell_test {

namespace {

using quelvara_base::BorrowCell;

struct Counter {
    int calls = 0;
};

TEST(BorrowCell, CopiesShareTheObjectAndEachBorrowEndsWithItsGuard)
{
    BorrowCell<Counter> cell(std::make_shared<Counter>(), "test");
    BorrowCell<Counter> const copy = cell;
    {
        auto b = cell.borrow();
        ++b->calls;
    }
    {
        auto b = copy.borrow(); // the first borrow has ended: no re-entry
        ++b->calls;
        EXPECT_EQ(b->calls, 2);
    }
    EXPECT_EQ(cell.reentries(), 0u);
    EXPECT_TRUE(cell);
    EXPECT_FALSE(BorrowCell<Counter> {});
    EXPECT_EQ(BorrowCell<Counter> {}.reentries(), 0u);
}

// A weak copy gives the same cell back while a strong copy lives (a borrow
// through it is caught as a re-entry of the same cell), and nothing after.
TEST(BorrowCell, AWeakCopyLocksOnlyWhileTheCellLives)
{
    auto cell = std::make_optional<BorrowCell<Counter>>(std::make_shared<Counter>(), "test");
    auto const weak = cell->weak();
    {
        auto locked = weak.lock();
        ASSERT_TRUE(locked);
        ++locked.borrow()->calls;
        EXPECT_EQ(cell->borrow()->calls, 1);
    }
    cell.reset();
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(BorrowCell<Counter>::Weak {}.lock());
}

#ifdef NDEBUG
// A release build lends the object to a nested borrow, counts it on every
// copy, and the outer borrow still frees the cell when it ends.
TEST(BorrowCell, ANestedBorrowIsCountedAndTheOuterOneStillFreesTheCell)
{
    BorrowCell<Counter> cell(std::make_shared<Counter>(), "test");
    BorrowCell<Counter> const copy = cell;
    {
        auto outer = cell.borrow();
        {
            auto inner = copy.borrow();
            ++inner->calls;
        }
        EXPECT_EQ(copy.reentries(), 1u);
        // The nested guard ending did not free the cell: a second nesting is
        // caught too.
        auto again = cell.borrow();
        EXPECT_EQ(cell.reentries(), 2u);
        EXPECT_EQ(outer->calls, 1);
    }
    auto after = cell.borrow();
    EXPECT_EQ(cell.reentries(), 2u);
}
#endif

} // namespace

} // namespace borrow_cell_test
