// The #COMPOSITIONS# section of the 2004 edition's "scenar\defnames.con":
// which two objects of the inventory combine into which others.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_data::tidefall2004_compositions {

// One rule: `first` with `second` (either order) gives `results`. The names
// are the definitions' object names as written; the first two may be empty.
struct Composition {
    std::string first;
    std::string second;
    std::vector<std::string> results;
    friend bool operator==(Composition const&, Composition const&) = default;
};

// The rules of every #COMPOSITIONS# section of the text, in file order. Never
// fails: lines it cannot use are skipped.
std::vector<Composition> parse(std::span<const std::uint8_t> text);

// The first rule, in order, joining `a` and `b` in either order, the names
// compared without regard to ASCII case.
Composition const* find(std::span<const Composition> rules, std::string_view a, std::string_view b);

} // namespace quelvara3_data::tidefall2004_compositions
