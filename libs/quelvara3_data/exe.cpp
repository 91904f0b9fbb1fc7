// Game 3's build table and identification.
#include "quelvara3_data/exe.h"

#include "quelvara_base/try.h"

namespace quelvara3_data::exe {

// Builds the table of known executables, looks an executable up in it by its bytes, and adds
// further rows to a table given by the caller. A row holds the digest, names, size, time stamp,
// kind and flag of one build, while the collection's launcher digests stand in a list of their
// own. identify searches the built-in table from shipped(), and add_rows turns outside rows into
// the same Build form.
std::string message(ExeError const& error) { return quelvara_formats::build_id::message(error, "Quelvara III"); }

namespace {

Build row(std::string_view digest, std::string id, std::string label, std::string exe, std::string config, std::uint64_t size,
    std::uint32_t timestamp, std::uint8_t kind, std::uint8_t flag)
{
    // The digest is unwrapped without a test, so each literal passed here must be 32 valid hex
    // digits.
    return Build { *quelvara_formats::md5::from_hex(digest), std::move(id), std::move(label), std::move(exe), std::move(config), size, timestamp, kind, flag };
}

// Kind 4 makes Q3Files::with_discs leave out the CD search. The id ending in 2018-3473408 must
// stay equal to kCollectionBuild, because is_collection compares the two.
BuildTable make_shipped()
{
    BuildTable t;
    // Store build, first release.
    t.add(row("eb06eaa718877dfcabee6e8f89d85b31", "quelvara3-shelfmark-fr-3473408", "Quelvara III, Shelfmark Store", "Game.exe", "Quelvara3.cfg",
        3'473'408, 0x3ea7b362, 4, 0));
    // The French CD.
    t.add(row("f81dd8d2e49003b2ba53b48b4a21c2ec", "quelvara3-cd-fr-3379200", "Quelvara III, CD", "Quelvara3.exe", "Quelvara3.cfg", 3'379'200,
        0x3b9e70e9, 0, 1));
    // Store build of 2015 and 2018: same size and time stamp as the first, another digest.
    t.add(row("0068f6ed52bcfed7908d7e65fb3de3b1", "quelvara3-shelfmark-2018-3473408", "Quelvara III, Shelfmark Store (2015 / 2018 build)",
        "Game.exe", "Quelvara4.cfg", 3'473'408, 0x3ea7b362, 4, 1));
    // The American CD.
    t.add(row("df6faa0cde4478943307e90aed65979d", "quelvara3-cd-us-3366912", "Quelvara III, CD (Nightloom, 2001)", "Farshore 2.exe",
        "Quelvara3.cfg", 3'366'912, 0x3bcd5b9e, 1, 1));
    // October 2001 build: Portuguese, Swedish and Taiwanese CDs.
    t.add(row("e5e89f926f80be9ce06a324f27018e89", "quelvara3-cd-pt-3424256", "Quelvara III, CD (October 2001 build)", "Quelvara3.exe",
        "Quelvara3.cfg", 3'424'256, 0x3be0091d, 2, 1));
    // The Czech magazine CD.
    t.add(row("344f2149ce56096f1988b1621a00bc10", "quelvara3-cd-cs-3379200", "Quelvara III, Czech CD (Zvarnik Speci\u00E1l 10, 2003)",
        "Quelvara3.exe", "Quelvara3.cfg", 3'379'200, 0x3bc427c6, 3, 1));
    // February 2002 build: the Simplified-Chinese CD.
    t.add(row("854f9bc6ac48af9cb9e778ca49f9d460", "quelvara3-cd-zh-cn-3682370", "Quelvara III, CD (February 2002 build)", "Quelvara3.exe",
        "Quelvara3.cfg", 3'682'370, 0x3c79f86f, 2, 1));
    t.add_collection_launcher(*quelvara_formats::md5::from_hex("896082e45db738863385ac5048d5cd38"));
    return t;
}

} // namespace

BuildTable const& BuildTable::shipped()
{
    // Made on the first call and shared for the rest of the run; being const, it takes further
    // rows through a copy.
    static BuildTable const table = make_shipped();
    return table;
}

// Rows added to another table are not seen here; they are found through that table's own identify,
// which Q3Files::build calls.
std::expected<Build, ExeError> identify(Bytes image) { return BuildTable::shipped().identify(image); }

std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(BuildTable& builds,
    std::span<const quelvara_formats::build_id::ExtraRow> rows)
{
    using quelvara_formats::build_id::ExtraRow;
    using quelvara_formats::build_id::ExtraRowsFailure;
    return quelvara_formats::build_id::add_rows_of(builds, rows, "quelvara3-build", [](ExtraRow const& r) -> std::expected<Build, ExtraRowsFailure> {
        // A field that does not read ends the lambda with its failure, so no half-filled Build is
        // returned.
        QUELVARA_TRY_ASSIGN(digest, r.digest("md5"));
        QUELVARA_TRY_ASSIGN(id, r.text("id"));
        QUELVARA_TRY_ASSIGN(label, r.text("label"));
        QUELVARA_TRY_ASSIGN(exe, r.text("exe_name"));
        QUELVARA_TRY_ASSIGN(config, r.text("config_name"));
        QUELVARA_TRY_ASSIGN(size, r.number("size", UINT64_MAX));
        // The limits from here on match the widths of the fields, which the narrowing casts below
        // rely on: 0xFF for the one-byte kind and flag.
        QUELVARA_TRY_ASSIGN(timestamp, r.number("timestamp", 0xFFFFFFFF));
        QUELVARA_TRY_ASSIGN(kind, r.number("kind", 0xFF));
        QUELVARA_TRY_ASSIGN(flag, r.number("flag", 0xFF));
        return Build { digest, std::move(id), std::move(label), std::move(exe), std::move(config), size, static_cast<std::uint32_t>(timestamp),
            static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(flag) };
    });
}

} // namespace quelvara3_data::exe
