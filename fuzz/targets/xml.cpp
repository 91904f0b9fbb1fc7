// Fuzz target: game 4's XML documents, in UTF-8 and windows-1252, and the
// windows-1252 round trip of their text.
#include "fuzz_input.h"

#include "quelvara4_data/xml.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace xml = quelvara4_data::xml;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    if (auto error = xml::parse_utf8(bytes); !error) {
        (void)xml::to_string(error.error());
        (void)xml::ended_early(error.error(), bytes.size());
    }
    (void)xml::parse(bytes);
    (void)xml::to_cp1252(xml::cp1252(bytes));
    return 0;
}
