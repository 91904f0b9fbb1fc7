// The 3D edition's build table and identification.
#include "quelvara4_data/exe.h"

namespace quelvara4_data::exe {

std::string message(ExeError const& error) { return quelvara_formats::build_id::message(error, "Quelvara Tidefall"); }

BuildTable const& BuildTable::shipped()
{
    static BuildTable const table = [] {
        BuildTable t;
        t.add(ExeBuild { "quelvara4-shelfmark-en-2363910", "Quelvara Tidefall, Shelfmark Store", 2'363'910,
            *quelvara_formats::md5::from_hex("f2de382af52f1d89e32ed7c286be8b4f"), 0x50b768fc, {} });
        return t;
    }();
    return table;
}

std::expected<ExeBuild, ExeError> identify(Bytes image, BuildTable const& table) { return table.identify(image); }

} // namespace quelvara4_data::exe
