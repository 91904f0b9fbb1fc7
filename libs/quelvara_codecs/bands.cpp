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
    {
        std::vector<std::jthread> workers;
        workers.reserve(pieces);
        for (std::size_t k = 0; k < pieces; ++k) {
            workers.emplace_back([&, k] {
                try {
                    piece(k);
                } catch (...) {
                    std::lock_guard lock(failure_lock);
                    if (!failure)
                        failure = std::current_exception();
                }
            });
        }
    } // every worker is joined here
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quelvara_codecs
