// Small sprite banks for the inventory tests: solid rectangles whose
// palette index tells which sprite drew a pixel.
#pragma once

#include "quelvara3_data/spr.h"

#include "quelvara_test_support/q3_spr_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace inventory_test {

namespace w = quelvara_test_support::q3spr;

// The made-up palette of these banks.
inline std::uint32_t palette32(std::uint32_t i) { return i * 0x010305u; }

// Sprite k: sizes[k] (width, height) filled with palette index 10 + k, hot
// spot at the top left; a missing size leaves entry k empty. `origin` gives
// every sprite that stored position (flag 0x800).
inline quelvara3_data::spr::Bank solid_bank(bool out32, std::vector<std::optional<std::pair<std::uint16_t, std::uint16_t>>> const& sizes,
    std::optional<std::array<std::int16_t, 2>> origin = std::nullopt)
{
    w::BankSpec spec;
    spec.flags = 120 | (origin ? 0x800u : 0u);
    for (std::uint32_t i = 0; i < 256; ++i) {
        spec.palette32[i] = palette32(i);
        spec.palette555[i] = static_cast<std::uint16_t>(i * 0x0421u);
    }
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (!sizes[k]) {
            spec.sprites.push_back(std::nullopt);
            continue;
        }
        w::Sprite s;
        s.width = sizes[k]->first;
        if (origin)
            s.origin = *origin;
        // Runs of at most 8 pixels, which every run code can hold.
        std::vector<w::Run> row;
        for (std::uint16_t x = 0; x < s.width; x += 8)
            row.push_back(w::colour(std::vector<std::uint32_t>(std::min<std::uint16_t>(8, std::uint16_t(s.width - x)), std::uint32_t(10 + k))));
        for (std::uint16_t y = 0; y < sizes[k]->second; ++y)
            s.rows.push_back(row);
        spec.sprites.push_back(s);
    }
    auto bank = quelvara3_data::spr::Bank::parse(w::write_bank(spec), out32);
    return std::move(*bank);
}

// The colour sprite k of such a bank draws in a frame of its depth.
inline std::uint32_t ink(quelvara3_data::spr::Bank const& bank, std::uint32_t k)
{
    return bank.out32() ? bank.palette()[10 + k] : std::uint16_t(bank.palette()[10 + k]);
}

} // namespace inventory_test
