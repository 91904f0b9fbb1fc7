// Fuzz target: game 3's small tables: object names, coordinate files and the
// Simplified-Chinese text table (the input's pieces: the table, the kernel,
// then texts to search, tag and resolve).
#include "fuzz_input.h"

#include "quelvara3_data/coord.h"
#include "quelvara3_data/objects.h"
#include "quelvara3_data/rera.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using namespace quelvara3_data;
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    if (auto names = objects::ObjectNames::parse(bytes); names && !names->entries.empty())
        (void)names->name(names->entries.back().id);
    (void)coord::Coord::parse(bytes);
    auto pieces = quelvara_fuzz::split_files(bytes);
    std::optional<tokens::Bytes> kernel;
    if (pieces.size() > 1)
        kernel = tokens::Bytes(pieces[1]);
    auto table = rera::ReraTable::from_bytes(pieces[0], kernel);
    for (std::size_t k = 2; k < pieces.size(); ++k) {
        tokens::Bytes text(pieces[k]);
        for (std::size_t limit : { std::size_t(0), text.size() / 2, text.size() + 1 })
            if (auto range = table.search(text, limit))
                (void)table.text(*range);
        if (auto tag = table.tag(text))
            (void)table.tag_chinese(*tag);
        (void)table.tag_chinese(text);
        (void)rera::ReraTable::is_tag(text);
    }
    return 0;
}
