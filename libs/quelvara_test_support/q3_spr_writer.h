// Writer of the sprite banks of games 3 to 5 for the tests: every pixel kind
// (control-byte and state-coded runs, palette and direct colours), plain
// and face banks, stored positions and entries that share a sprite.
//
// Layout written (positions after the 8-byte magic): flags, the palettes the
// flags ask for, the count, the entry table, then each sprite record: the
// stored position (flag 0x800), the 8-byte header, the row table and the
// rows. Palette kinds store each row's codes back to back; direct kinds store
// one block per row (u32 code offset, then the row's colours) and all rows'
// codes after the last block. The run codes are chosen from this writer's
// own table of transitions, not from the reader's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_test_support::q3spr {

// Run kinds: 1 transparent, 2 colour (control-byte: copy), 3 blended,
// 4 shade, 5 end of row.
struct Run {
    int kind = 1;
    std::uint32_t length = 0;
    std::vector<std::uint32_t> colours; // kinds 2 and 3: palette index or direct colour per pixel
    std::vector<std::uint8_t> levels;   // kind 3: one per pixel; kind 4: one (none with flag 0x200)
};

inline Run transparent(std::uint32_t n) { return { 1, n, {}, {} }; }
inline Run colour(std::vector<std::uint32_t> c) { return { 2, std::uint32_t(c.size()), std::move(c), {} }; }
inline Run blended(std::vector<std::uint32_t> c, std::vector<std::uint8_t> l) { return { 3, std::uint32_t(c.size()), std::move(c), std::move(l) }; }
inline Run shade(std::uint32_t n, std::optional<std::uint8_t> level) { return { 4, n, {}, level ? std::vector<std::uint8_t> { *level } : std::vector<std::uint8_t> {} }; }
inline Run end_of_row() { return { 5, 0, {}, {} }; }

struct Sprite {
    std::uint16_t width = 0;
    std::int16_t hot_x = 0;
    std::int16_t hot_y = 0;
    std::array<std::int16_t, 2> origin {}; // written with flag 0x800
    std::vector<std::vector<Run>> rows;    // height = rows.size()
    std::optional<std::uint16_t> height;   // a header height other than the rows written
};

struct BankSpec {
    std::string magic = "SPRZELK1";
    std::uint32_t flags = 0;
    std::array<std::uint16_t, 256> palette555 {};
    std::array<std::uint32_t, 256> palette32 {};
    std::vector<std::optional<Sprite>> sprites;                    // plain banks: one entry each (none: entry 0)
    std::vector<std::array<std::optional<Sprite>, 6>> faces;       // face banks (flag 0x001): six faces an entry
    std::vector<std::uint32_t> shared;                             // extra entries naming sprite k's record again
};

namespace detail {

// A test asked for a run that the format cannot code: a fault of the test.
[[noreturn]] inline void bad_spec(char const* why)
{
    std::fprintf(stderr, "q3_spr_writer: %s\n", why);
    std::abort();
}

inline void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
inline void set_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = std::uint8_t(v >> (8 * i));
}

// One row of the state-coded table: after `previous`, codes with
// (code & mask) == value start a run of `kind` of length (code >> shift) + 1.
struct Transition {
    int previous;
    int kind;
    std::uint8_t mask;
    std::uint8_t value;
    int shift;
};
inline constexpr Transition kTransitions[] = {
    { 0, 1, 1, 1, 1 }, { 0, 3, 7, 2, 3 }, { 0, 4, 7, 6, 3 }, { 0, 2, 7, 4, 3 }, { 0, 5, 7, 0, 3 },
    { 1, 3, 1, 1, 1 }, { 1, 4, 3, 2, 2 }, { 1, 1, 7, 4, 3 }, { 1, 2, 7, 0, 3 },
    { 2, 3, 1, 1, 1 }, { 2, 4, 7, 2, 3 }, { 2, 2, 7, 6, 3 }, { 2, 1, 7, 4, 3 }, { 2, 5, 7, 0, 3 },
    { 3, 2, 3, 3, 2 }, { 3, 1, 3, 1, 2 }, { 3, 5, 3, 2, 2 }, { 3, 3, 7, 4, 3 }, { 3, 4, 7, 0, 3 },
    { 4, 1, 3, 3, 2 }, { 4, 3, 3, 1, 2 }, { 4, 5, 3, 2, 2 }, { 4, 4, 7, 4, 3 }, { 4, 2, 7, 0, 3 },
};

inline std::uint8_t state_code(int previous, Run const& run)
{
    int const from = previous == 5 ? 0 : previous;
    for (auto const& t : kTransitions) {
        if (t.previous != from || t.kind != run.kind)
            continue;
        std::uint32_t const length = run.kind == 5 ? 1 : run.length;
        std::uint32_t const code = ((length - 1) << t.shift) | t.value;
        if (length == 0 || code > 255)
            bad_spec("run too long for its code");
        return std::uint8_t(code);
    }
    bad_spec("no code for this run after the previous one");
}

// Control-byte codes: previous 0 row start, 1 copy, 2 transparent.
inline std::uint8_t control_code(int previous, Run const& run)
{
    std::uint32_t const n = run.length;
    if (run.kind == 5) {
        if (previous == 2)
            bad_spec("no end code after a transparent run");
        return 0;
    }
    bool const copy = run.kind == 2;
    std::uint32_t code = 0;
    if (previous == 2)
        code = ((n - 1) << 1) | (copy ? 1u : 0u);
    else if (previous == 0)
        code = copy ? (((n - 1) << 2) | 2) : (((n - 1) << 1) | 1);
    else
        code = copy ? (((n - 1) << 1) | 1) : (((n - 1) << 2) | 2);
    if (n == 0 || code > 255)
        bad_spec("run too long for its code");
    return std::uint8_t(code);
}

// A sprite record (header, row table, rows) for the bank's flags.
inline std::vector<std::uint8_t> sprite_record(Sprite const& s, std::uint32_t flags)
{
    bool const state = flags & 0x10;
    bool const direct = flags & 0x180;
    std::size_t const colour_size = (flags & 0x100) ? 4 : 2;
    bool const half = flags & 0x200;
    std::uint16_t const height = s.height.value_or(std::uint16_t(s.rows.size()));
    std::vector<std::uint8_t> out;
    put_u16(out, s.width);
    put_u16(out, height);
    put_u16(out, std::uint16_t(s.hot_x));
    put_u16(out, std::uint16_t(s.hot_y));
    std::size_t const table = out.size();
    out.resize(out.size() + 4 * s.rows.size());
    std::size_t const base = out.size();
    std::vector<std::vector<std::uint8_t>> codes(s.rows.size());
    std::vector<std::vector<std::uint8_t>> colours(s.rows.size());
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        int previous = 0;
        for (auto const& run : s.rows[r]) {
            auto& c = codes[r];
            c.push_back(state ? state_code(previous, run) : control_code(previous, run));
            if (run.kind == 2 || run.kind == 3) {
                for (std::size_t i = 0; i < run.colours.size(); ++i) {
                    if (run.kind == 3 && state && !direct)
                        c.push_back(run.levels.at(i));
                    if (direct) {
                        auto& k = colours[r];
                        for (std::size_t b = 0; b < colour_size; ++b)
                            k.push_back(std::uint8_t(run.colours[i] >> (8 * b)));
                    } else {
                        c.push_back(std::uint8_t(run.colours[i]));
                    }
                }
                if (run.kind == 3 && direct)
                    c.insert(c.end(), run.levels.begin(), run.levels.end());
            }
            if (run.kind == 4 && !half)
                c.push_back(run.levels.at(0));
            previous = state ? run.kind : (run.kind == 2 ? 1 : 2);
        }
    }
    if (!direct) {
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            set_u32(out, table + 4 * r, std::uint32_t(out.size() - base));
            out.insert(out.end(), codes[r].begin(), codes[r].end());
        }
        return out;
    }
    std::vector<std::size_t> blocks;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        blocks.push_back(out.size());
        set_u32(out, table + 4 * r, std::uint32_t(out.size() - base));
        put_u32(out, 0);
        out.insert(out.end(), colours[r].begin(), colours[r].end());
    }
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        set_u32(out, blocks[r], std::uint32_t(out.size() - blocks[r]));
        out.insert(out.end(), codes[r].begin(), codes[r].end());
    }
    return out;
}

} // namespace detail

// The whole file, magic first.
inline std::vector<std::uint8_t> write_bank(BankSpec const& spec)
{
    using namespace detail;
    std::vector<std::uint8_t> out(spec.magic.begin(), spec.magic.end());
    std::size_t const after_magic = out.size();
    put_u32(out, spec.flags);
    if (spec.flags & 0x4)
        for (auto c : spec.palette555)
            put_u16(out, c);
    if (spec.flags & 0x8)
        for (auto c : spec.palette32)
            put_u32(out, c);
    bool const faces = spec.flags & 0x1;
    std::size_t const entries = faces ? spec.faces.size() : spec.sprites.size() + spec.shared.size();
    put_u32(out, std::uint32_t(entries));
    std::size_t const table = out.size();
    out.resize(out.size() + 4 * entries);
    auto record = [&](Sprite const& s) {
        std::size_t const at = out.size();
        if (!faces && (spec.flags & 0x800)) {
            put_u16(out, std::uint16_t(s.origin[0]));
            put_u16(out, std::uint16_t(s.origin[1]));
        }
        auto bytes = sprite_record(s, spec.flags);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return at;
    };
    (void)after_magic;
    if (faces) {
        for (std::size_t e = 0; e < spec.faces.size(); ++e) {
            std::size_t const face_table = out.size();
            set_u32(out, table + 4 * e, std::uint32_t(face_table - table));
            out.resize(out.size() + 24);
            for (std::size_t f = 0; f < 6; ++f) {
                if (!spec.faces[e][f])
                    continue;
                std::size_t const at = record(*spec.faces[e][f]);
                set_u32(out, face_table + 4 * f, std::uint32_t(at - face_table));
            }
        }
        return out;
    }
    std::vector<std::size_t> records;
    for (std::size_t e = 0; e < spec.sprites.size(); ++e) {
        std::size_t at = 0;
        if (spec.sprites[e]) {
            at = record(*spec.sprites[e]);
            set_u32(out, table + 4 * e, std::uint32_t(at - table));
        }
        records.push_back(at);
    }
    for (std::size_t k = 0; k < spec.shared.size(); ++k)
        set_u32(out, table + 4 * (spec.sprites.size() + k), std::uint32_t(records.at(spec.shared[k]) - table));
    return out;
}

} // namespace quelvara_test_support::q3spr
