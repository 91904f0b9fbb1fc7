// The scoped worker threads that run the bands of a pixel job.
#include "quelvara_codecs/bands.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvara_codecs {

void run_pieces(std::size_t pieces, std::function<void(std::size_t)> const& piece)
{
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto run = [&](std::size_t k) {
        try {
            piece(k);
        } catch (...) {
            std::lock_guard lock(failure_lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        // The calling thread takes the first piece itself: one thread start
        // less a job, and the pieces and their order within each stay the same.
        std::vector<std::jthread> workers;
        workers.reserve(pieces);
        for (std::size_t k = 1; k < pieces; ++k)
            workers.emplace_back(run, k);
        if (pieces > 0)
            run(0);
    } // every worker is joined here
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quelvara_codecs
