// Fuzz target: the Chinese text substitution of one line over a hostile
// REra table, line and GB face. The first 6 bytes are the line's x, y and
// the target width (16-bit little-endian, signed); the rest is the table,
// the line's bytes and the face's bytes, split apart. The lines made must
// lie within the Chinese text the table holds.
#include "fuzz_input.h"

#include "quelvara3_engine/text/rera.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace text = quelvara3_engine::text;
    using quelvara3_data::rera::ReraTable;
    quelvara_fuzz::quiet_logs();
    if (size < 6)
        return 0;
    auto const i16 = [&](std::size_t at) { return static_cast<std::int16_t>(data[at] | data[at + 1] << 8); };
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data + 6, size - 6));
    pieces.resize(std::max<std::size_t>(pieces.size(), 3));
    ReraTable const table = ReraTable::from_bytes(pieces[0], std::nullopt);

    text::GdiFont gb;
    auto dbcs = std::make_shared<text::Dbcs>();
    dbcs->face = { quelvara_engine::hd::FontFace::Source::Loaded, std::make_shared<const std::vector<std::uint8_t>>(pieces[2]), 0 };
    dbcs->em = 14.0f;
    dbcs->code_page = quelvara_data::TextCodePage::Gbk;
    gb.dbcs = dbcs;
    gb.height = gb.line_height = 14;
    gb.charset = 134;

    text::Line line;
    line.text = pieces[1];
    line.x = i16(0);
    line.y = i16(2);
    (void)table.tag(line.text);
    auto const drawn = text::rera_draw(table, gb, line, i16(4));
    std::size_t bytes = 0;
    for (auto const& l : drawn.lines)
        bytes += l.text.size();
    if (bytes > table.table.size() + table.kernel_text.size())
        std::abort();
    return 0;
}
