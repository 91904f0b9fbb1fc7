// Identifying a game-1 executable and reading its tables at the virtual
// addresses of its build.
#include "quelvara_data/exe.h"

#include "quelvara_base/text.h"
#include "quelvara_formats/pe.h"

#include <cstring>

namespace quelvara_data {

using quelvara_base::Bytes;
using quelvara_base::latin1_to_utf8;
using quelvara_base::range_fits;

// Recognises a game-1 executable from its size, PE time stamp and optional marker text, then reads
// its tables at the addresses held in the matching build row. ExeTables::read drives the work:
// build_of picks the row, offset_of turns the row's virtual addresses into file offsets, and cstr,
// i32_list and music_names read from there. An address that has no offset is replaced by the
// image's size, so the readers find no bytes instead of failing.
std::optional<std::uint64_t> ExeLayout::offset_of(std::uint32_t address) const
{
    // With section_rva 0x90000 and section_offset 0x71200, address 0x495eec becomes 0x5eec +
    // 0x71200 = 0x770ec. There is no upper limit here, so callers check the result against the
    // image.
    std::uint64_t const base = std::uint64_t(kImageBase) + section_rva;
    if (address < base)
        return std::nullopt;
    return address - base + section_offset;
}

std::uint8_t Build::setting(unsigned n) const
{
    // Settings count from 1, so n = 0 must not reach the subtraction.
    if (n >= 1 && n <= settings.size())
        return settings[n - 1];
    if (n == 33)
        return static_cast<std::uint8_t>(players_letter);
    return 0;
}

// ---------------------------------------------------------------------------
// Identification

Build const* build_of(Bytes image, BuildTable const& table)
{
    auto timestamp = quelvara_formats::pe::timestamp(image);
    if (!timestamp)
        return nullptr;
    for (auto const& row : table.rows()) {
        // The Czech row, numbered 0, has the size and time stamp of row 3 and is passed over here.
        if (row.number == 0 || row.exe_size != image.size() || row.timestamp != *timestamp)
            continue;
        if (row.marker.empty())
            return &row;
        auto at = row.layout.offset_of(row.marker_address);
        // The closing NUL is compared too, so a longer text that only begins with the marker does
        // not match.
        if (at && range_fits(image.size(), *at, row.marker.size() + 1)
            && std::memcmp(image.data() + *at, row.marker.data(), row.marker.size()) == 0
            && image[*at + row.marker.size()] == 0)
            return &row;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Table readers

std::string cstr(Bytes image, std::uint64_t offset, std::size_t max)
{
    std::string out;
    for (std::uint64_t i = offset; i < image.size() && out.size() < max && image[i] != 0; ++i)
        out += static_cast<char>(image[i]);
    return out;
}

std::vector<std::int32_t> i32_list(Bytes image, std::uint64_t offset)
{
    std::vector<std::int32_t> out;
    // The 64-value limit ends a list that has no -1; the -1 itself is not stored.
    while (out.size() < 64 && range_fits(image.size(), offset, 4)) {
        auto v = *quelvara_base::read_i32le(image, offset);
        if (v == -1)
            break;
        out.push_back(v);
        offset += 4;
    }
    return out;
}

std::vector<std::string> music_names(Bytes image, std::uint64_t offset)
{
    std::vector<std::string> out;
    // Limiting each name to 13 bytes keeps a record without a NUL from running into the next.
    // Records past the image's end become empty names, so the count stays 31.
    for (std::size_t i = 0; i < ExeTables::kMusicNames; ++i)
        out.push_back(latin1_to_utf8(cstr(image, offset + 13 * i, 13)));
    return out;
}

std::optional<ExeTables> ExeTables::read(Bytes image, BuildTable const& table)
{
    Build const* build = build_of(image, table);
    if (!build)
        return std::nullopt;
    ExeLayout const& layout = build->layout;
    // Rows added by callers may name addresses outside the image: every
    // reader below stops at the image's end.
    auto at = [&](std::uint32_t address) { return layout.offset_of(address).value_or(image.size()); };

    ExeTables t;
    t.build = *build;
    auto menu = at(layout.menu_words);
    t.first_menu_word = cstr(image, menu, 32);
    // The second word starts just after the first one's NUL, so the first must be read before it.
    t.second_menu_word = build->copy_word ? t.first_menu_word : cstr(image, menu + t.first_menu_word.size() + 1, 32);
    if (auto block = at(layout.block); range_fits(image.size(), block, t.block.size()))
        std::memcpy(t.block.data(), image.data() + block, t.block.size());
    if (build->extra_blocks) {
        auto a = at(build->extra_a);
        auto b = at(build->extra_b);
        if (range_fits(image.size(), a, build->extra_length))
            t.extra_a.assign(image.begin() + a, image.begin() + a + build->extra_length);
        if (range_fits(image.size(), b, build->extra_length))
            t.extra_b.assign(image.begin() + b, image.begin() + b + build->extra_length);
    }
    t.numbers1 = i32_list(image, at(layout.numbers1));
    t.numbers2 = i32_list(image, at(layout.numbers2));
    t.music_names = quelvara_data::music_names(image, at(layout.music_names));

    auto slots = at(layout.name_list);
    for (std::size_t i = 0; i < kMaxNames; ++i) {
        // Slot 0 is 68 bytes into the list, slot 1 is at 72.
        std::uint64_t slot = slots + 68 + 4 * i;
        if (!range_fits(image.size(), slot, 4))
            break;
        std::uint32_t pointer = *quelvara_base::read_u32le(image, slot);
        // The first pointer outside the inclusive range ends the list, as does the name "fin" in
        // any case; neither is stored.
        if (pointer < layout.pointers_from || pointer > layout.pointers_to)
            break;
        auto name = cstr(image, at(pointer), 32);
        if (quelvara_base::ascii_iequals(name, "fin"))
            break;
        t.name_list.push_back(latin1_to_utf8(name));
    }
    return t;
}

} // namespace quelvara_data
