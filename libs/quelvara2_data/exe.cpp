// Game 2's table of known builds.
#include "quelvara2_data/exe.h"

namespace quelvara2_data {

// Words the identification error with the game's name; message(OpenError) puts the program's file
// name in front of it.
std::string message(ExeError const& error) { return quelvara_formats::build_id::message(error, "Quelvara II"); }

// ---------------------------------------------------------------------------
// The build table

namespace {

// Makes one table row. The arguments follow the field order of Build, and the digest text must be
// well formed, as the result of from_hex is dereferenced without a test.
Build row(std::string_view md5_text, std::string id, std::string label, std::string version, std::uint64_t size, std::uint32_t timestamp,
    std::uint32_t names, std::uint32_t from, std::uint32_t to, std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return Build { *quelvara_formats::md5::from_hex(md5_text), std::move(id), std::move(label), std::move(version), size, timestamp, names, from, to, a, b, c };
}

// The two version texts differ in the version number alone, both carrying the same date, so the
// date cannot tell builds apart.
constexpr char kV315[] = "Quelvara 2 - Version 3.15 - 8/10/1999";
constexpr char kV318[] = "Quelvara 2 - Version 3.18 - 8/10/1999";

// The order matters: default_build returns the first row, so the French CD has to stay on top.
// Every row keeps the same distances between its addresses, 0xB0 from the name records to the
// first record and 0x15E4 from there to the end, which helps to check a new row.
BuildTable make_shipped()
{
    BuildTable t;
    // French CD: the first release.
    t.add(row("5e218f7fa9754532ae1d7a4275443fef", "quelvara2-cd-fr-2199552", "Quelvara II, French CD (1999)", kV315, 2199552, 0x38030926,
        0x5dd2c0, 0x5dd370, 0x5de954, 0, 0, 0));
    // Patch 1.01 over the CD editions.
    t.add(row("255310e7d6bd7f823f680e2bd3be8b7f", "quelvara2-patch101-2183168", "Quelvara II, patch 1.01 (1999)", kV318, 2183168, 0x38328ed1,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    // Store builds of patch 1.01: same size and time stamp, told apart by digest.
    t.add(row("254ecd84046d75c20a685e7d7f91d1d8", "quelvara2-shelfmark-fr-2183168", "Quelvara II, Shelfmark Store (patch 1.01)", kV318, 2183168,
        0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    // Apart from digest, id and label, this row and the next repeat the one above, so a mistyped
    // digest would leave nothing else to tell them apart.
    t.add(row("8c24ad437d9e994f657ad7751b626718", "quelvara2-shelfmark-w10-2183168", "Quelvara II, Shelfmark Store (patch 1.01, June 2022 build)",
        kV318, 2183168, 0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    t.add(row("f8340e5a011fd2207c5bb78b4c2a9636", "quelvara2-shelfmark-2018-2183168", "Quelvara II, Shelfmark Store (patch 1.01, 2018 build)", kV318,
        2183168, 0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    // The American CD.
    t.add(row("0f634c4620680dfea6782645c79dc84c", "quelvara2-cd-us-2199552", "Quelvara II, CD (Nightloom, 2000)", kV318, 2199552, 0x38eb4fb3,
        0x5dd370, 0x5dd420, 0x5dea04, 1, 0, 1));
    // The collection.
    t.add(row("4534c355a9be896c3507b475e4b5a570", "quelvara2-collection-it-2183168", "Quelvara II, Quelvara Collection (patch 1.01)", kV318,
        2183168, 0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    // The localised CDs.
    t.add(row("f2b6f7bfa3c1952dceddfa1a662ebb84", "quelvara2-cd-pl-2183168", "Quelvara II, Polish CD (1999)", kV315, 2183168, 0x3815d8ef,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    // Larger than the French CD's program, yet with the same time stamp, addresses and flags.
    t.add(row("8550d510492f7f992a15a623bbefd322", "quelvara2-cd-de-2432347", "Quelvara II, German CD (1999)", kV315, 2432347, 0x38030926,
        0x5dd2c0, 0x5dd370, 0x5de954, 0, 0, 0));
    // Shares time stamp, addresses and flags with the Polish CD; the file size and digest differ.
    t.add(row("881e461cc4d0f765cb2942bd826aba8d", "quelvara2-cd-es-2415963", "Quelvara II, Spanish CD (1999)", kV315, 2415963, 0x3815d8ef,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    // The addresses and flags of the Polish CD again, but with version 3.18 and a time stamp of
    // its own.
    t.add(row("d879726ab178570b5ab5069be98f0570", "quelvara2-cd-sv-2183168", "Quelvara II, Swedish CD (1999)", kV318, 2183168, 0x382834c1,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    return t;
}

} // namespace

BuildTable const& BuildTable::shipped()
{
    static BuildTable const table = make_shipped();
    return table;
}

// Searches the shipped rows alone. Q2Files::open_dir asks the table of its own Editions instead,
// which may hold added rows.
std::expected<Build, ExeError> identify(Bytes image) { return BuildTable::shipped().identify(image); }

// front() needs a table that is not empty, so make_shipped must keep at least one row.
// Q2Files::build falls back on this when it holds no build.
Build default_build() { return BuildTable::shipped().rows().front(); }

} // namespace quelvara2_data
