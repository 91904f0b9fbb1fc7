// The band runner over the shared worker pool.
#include "quelvara_codecs/bands.h"

#include <exception>

namespace quelvara_codecs {

void run_pieces(std::size_t pieces, quelvara_base::TaskRef piece)
{
    // Share s takes the pieces s, s + shares, ...: with at most eight pieces
    // (the usual case) each piece is on a thread of its own, the first on the
    // calling thread.
    std::size_t const shares = std::min(pieces, quelvara_base::kPoolShares);
    quelvara_base::run_shares(shares, [&](std::size_t s) {
        std::exception_ptr failure;
        for (std::size_t k = s; k < pieces; k += shares) {
            try {
                piece(k);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    });
}

} // namespace quelvara_codecs
