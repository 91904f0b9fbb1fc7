#include "quelvara_base/borrow_cell.h"

#include "quelvara_base/log.h"

#include <cstdlib>

namespace quelvara_base::borrow_detail {

bool take(State& state)
{
    if (state.busy) {
        // An operation is running and something reached the object again
        // through it: the borrow rule was broken.
        ++state.reentries;
        log::error(state.log_target, "an engine operation was called while another one runs");
#ifndef NDEBUG
        std::abort();
#endif
        return false;
    }
    state.busy = true;
    return true;
}

} // namespace quelvara_base::borrow_detail
