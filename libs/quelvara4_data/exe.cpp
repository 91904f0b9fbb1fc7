// The 3D edition's build table and identification.
#include "quelvara4_data/exe.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/try.h"

namespace quelvara4_data::exe {

// Identifies a program by looking its bytes up in a table of known builds, and words the failure.
// The shipped table is constant; add_rows fills a table the caller owns, which can then be passed
// to identify in place of the default. Matching and the loop over rows belong to build_id, while
// the code here supplies the shipped row and the conversion of a row's text fields.
std::string message(ExeError const& error) { return quelvara_formats::build_id::message(error, "Quelvara Tidefall"); }

BuildTable const& BuildTable::shipped()
{
    // Built on the first call, once even if threads race for it; later calls get the same object.
    static BuildTable const table = [] {
        BuildTable t;
        t.add(ExeBuild { "quelvara4-shelfmark-en-2363910", "Quelvara Tidefall, Shelfmark Store", 2'363'910,
            *quelvara_formats::md5::from_hex("f2de382af52f1d89e32ed7c286be8b4f"), 0x50b768fc, {} });
        return t;
    }();
    return table;
}

std::expected<ExeBuild, ExeError> identify(Bytes image, BuildTable const& table) { return table.identify(image); }

std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(BuildTable& builds,
    std::span<const quelvara_formats::build_id::ExtraRow> rows)
{
    using quelvara_formats::build_id::ExtraRow;
    using quelvara_formats::build_id::ExtraRowsFailure;
    return quelvara_formats::build_id::add_rows_of(builds, rows, "quelvara4-build", [](ExtraRow const& r) -> std::expected<ExeBuild, ExtraRowsFailure> {
        QUELVARA_TRY_ASSIGN(digest, r.digest("md5"));
        QUELVARA_TRY_ASSIGN(id, r.text("id"));
        QUELVARA_TRY_ASSIGN(label, r.text("label"));
        QUELVARA_TRY_ASSIGN(size, r.number("size", UINT64_MAX));
        // The bound keeps the value within 32 bits, so the narrowing cast below loses nothing.
        QUELVARA_TRY_ASSIGN(timestamp, r.number("timestamp", 0xFFFFFFFF));
        std::vector<std::uint8_t> colours;
        if (auto path = r.text("colour_table")) {
            auto bytes = quelvara_base::read_regular_file(*path, quelvara_base::FileKind::Data);
            if (bytes && bytes->size() == 768 * 4)
                colours.assign(bytes->begin(), bytes->end());
            else
                quelvara_base::log::warn("quelvara4_data::exe", "{}: not a video colour table of 3072 bytes; build {} has none", *path, id);
        }
        // id is moved only now because the warning above still prints it.
        return ExeBuild { std::move(id), std::move(label), size, digest, static_cast<std::uint32_t>(timestamp), std::move(colours) };
    });
}

} // namespace quelvara4_data::exe
