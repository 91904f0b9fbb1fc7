// Fuzz target: a file of build rows added at run time: parsed, then read as
// game 2's, game 3's and the 2004 edition's rows.
#include "fuzz_input.h"

#include "quelvara2_data/edition.h"
#include "quelvara3_data/exe.h"
#include "quelvara3_data/tidefall2004.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_fuzz::text_of(data, size));
    if (!rows) {
        (void)message(rows.error());
        return 0;
    }
    quelvara2_data::Editions editions;
    if (auto added = quelvara2_data::add_rows(editions, *rows); !added)
        (void)message(added.error());
    quelvara3_data::exe::BuildTable builds;
    (void)quelvara3_data::exe::add_rows(builds, *rows);
    auto tidefall = quelvara3_data::tidefall2004::BuildTable::shipped();
    if (auto added = quelvara3_data::tidefall2004::add_rows(tidefall, *rows); added && *added != 0)
        (void)quelvara3_data::tidefall2004::edition_label(tidefall.rows().back());
    return 0;
}
