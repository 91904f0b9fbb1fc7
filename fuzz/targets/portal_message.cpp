// Fuzz target: a message of the session bus as the desktop portal's chooser
// reads it (the header fields, a reply's string, the Response signal's body
// and its file URIs). A little-endian message that reads must write back to
// one that reads the same.
#include "fuzz_input.h"

#include "quelvara_app/library/portal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace portal = quelvara_app::portal;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)portal::message_length(bytes);
    auto m = portal::parse(bytes);
    if (!m)
        return 0;
    (void)portal::read_string(*m);
    if (auto r = portal::read_response(*m)) {
        for (auto const& uri : r->uris)
            (void)portal::path_of_uri(uri);
    }
    if (!m->big_endian) {
        auto again = portal::parse(portal::encode(*m));
        if (!again || again->path != m->path || again->member != m->member || again->signature != m->signature
            || again->reply_serial != m->reply_serial || again->body != m->body)
            std::abort();
    }
    return 0;
}
