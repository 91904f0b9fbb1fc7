// Builders of a small made-up game-2 installation for engine tests: world
// files (places, views, destinations, zones with points, links, entities and
// their states), 512×512 panorama films of one grey level per face, and the
// game files over memory sources (an installation and one disc).
#pragma once

#include "quelvara_test_support/hnm6_writer.h"
#include "quelvara_test_support/q2_script_fixtures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_test_support::q2 {

// ---- World files ----
//
// Layout written: a 32-byte header "WaM  1.30", then chunks of a u32 id
// (0xDEC0DE << 8 | kind) and a u32 body length, ended by a kind-1 chunk.

struct WamPoint {
    float x = 0, y = 0, z = 0;
};

struct WamZone {
    std::int32_t kind = 3;
    std::int32_t id = 0;
    std::string name; // empty: the 8-byte form without a name
    std::vector<WamPoint> points;
};

struct WamDestination {
    std::string film;
    std::int32_t view = 0;
    std::int32_t mode = 0;
    float turn_yaw = 999.0f, turn_pitch = 999.0f;
    float arrive_yaw = 999.0f, arrive_pitch = 999.0f;
    std::vector<std::string> texts;
};

struct WamView {
    std::string warp; // the panorama film's name
    std::int32_t number = 0;
    std::vector<WamDestination> destinations;
    std::vector<WamZone> zones;
};

struct WamLink {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::string world;
};

struct WamEntity {
    std::string name;
    std::string code; // up to 4 bytes: the stem of its sprite files
    std::int32_t id = 0;
    std::int32_t kind = 1;
    std::vector<std::array<std::uint32_t, 12>> states;
};

struct WamWriter {
    std::string place = "place";
    std::vector<WamView> views;
    std::vector<WamLink> links;
    std::vector<WamEntity> entities;
    std::vector<Bytes> ambients; // ambient object bodies (124 or 132 bytes)
    // The sound list of a view, by view number: object number, omni, gain, extra (words).
    std::map<std::int32_t, std::vector<std::array<std::uint32_t, 4>>> view_sounds;

    Bytes bytes() const
    {
        LeWriter w;
        std::string_view const header = "WaM  1.30";
        for (std::size_t i = 0; i < 32; ++i)
            w.out.push_back(i < header.size() ? std::uint8_t(header[i]) : 0);
        auto chunk = [&](std::uint8_t kind, Bytes const& body) {
            w.u32((0xDEC0DEu << 8) | kind);
            w.u32(std::uint32_t(body.size()));
            w.out.insert(w.out.end(), body.begin(), body.end());
        };
        auto name = [](LeWriter& b, std::string_view s, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i)
                b.out.push_back(i < s.size() ? std::uint8_t(s[i]) : 0);
        };
        {
            LeWriter b;
            name(b, place, 16);
            b.u32(1);
            chunk(2, b.out);
        }
        for (auto const& v : views) {
            LeWriter b;
            name(b, v.warp, 16);
            b.u32(std::uint32_t(v.number));
            b.u32(0);
            b.u32(0);
            chunk(3, b.out);
            for (auto const& d : v.destinations) {
                LeWriter db;
                name(db, d.film, 16);
                db.u32(std::uint32_t(d.view));
                db.u32(0);
                db.u32(std::uint32_t(d.mode));
                db.f32(d.turn_yaw);
                db.f32(d.turn_pitch);
                db.f32(d.arrive_yaw);
                db.f32(d.arrive_pitch);
                chunk(4, db.out);
                for (auto const& t : d.texts) {
                    LeWriter tb;
                    name(tb, t, 32);
                    chunk(16, tb.out);
                }
            }
            for (auto const& z : v.zones) {
                LeWriter zb;
                zb.u32(std::uint32_t(z.kind));
                zb.u32(std::uint32_t(z.id));
                if (!z.name.empty())
                    name(zb, z.name, 32);
                chunk(5, zb.out);
                for (auto const& p : z.points) {
                    LeWriter pb;
                    pb.f32(p.x);
                    pb.f32(p.y);
                    pb.f32(p.z);
                    chunk(13, pb.out);
                }
            }
            auto const listed = view_sounds.find(v.number);
            for (auto const& sound : listed == view_sounds.end() ? std::vector<std::array<std::uint32_t, 4>> {} : listed->second) {
                LeWriter sb;
                for (auto word : sound)
                    sb.u32(word);
                chunk(6, sb.out);
            }
        }
        for (auto const& l : links) {
            LeWriter b;
            b.u32(l.from);
            b.u32(l.to);
            b.u32(0);
            name(b, l.world, 16);
            chunk(7, b.out);
        }
        for (auto const& e : entities) {
            LeWriter b;
            name(b, e.name, 16);
            name(b, e.code, 4);
            b.u32(std::uint32_t(e.id));
            b.u32(std::uint32_t(e.kind));
            chunk(14, b.out);
            for (auto const& s : e.states) {
                LeWriter sb;
                for (auto word : s)
                    sb.u32(word);
                chunk(15, sb.out);
            }
        }
        for (auto const& a : ambients)
            chunk(11, a);
        chunk(1, {});
        return w.out;
    }
};

// ---- Panorama films ----

// A 512×512 warp film of six key frames, frame i all of one grey level.
inline Bytes warp_film(std::array<int, 6> const& dc = { -30, -20, -10, 0, 10, 20 })
{
    using namespace hnm6_writer;
    FileWriter w;
    w.width = 512;
    w.height = 512;
    w.frame_count = 6;
    for (int level : dc) {
        FrameWriter f;
        for (int i = 0; i < 64 * 64; ++i) {
            f.bits.code("11");
            f.coeffs.dc_only(level);
            f.coeffs.dc_only(0);
            f.coeffs.dc_only(0);
        }
        w.superchunks.push_back({ { "IW", f.finish() } });
    }
    return w.finish();
}

// ---- Animated sprites ----

// A game-2 animated sprite of `frames` frames that is never drawn (flags
// 0x210); with a box (width, rows, x, y), every frame has a picture with that
// placement on each face of `faces` (bit n for face n), whose rows are empty.
// Layout: u16 flags, u16 frame count, u32 frame offsets from the table;
// a frame is six u32 face offsets from its start, then its pictures.
inline Bytes spw_bytes(std::uint16_t frames, std::optional<std::array<std::uint16_t, 4>> box = std::nullopt, unsigned faces = 1)
{
    LeWriter out;
    out.u16(0x210).u16(frames);
    LeWriter body;
    std::vector<std::uint32_t> offsets;
    for (std::uint16_t f = 0; f < frames; ++f) {
        offsets.push_back(static_cast<std::uint32_t>(4u * frames + body.out.size()));
        LeWriter pictures;
        std::array<std::uint32_t, 6> at {};
        for (unsigned face = 0; face < 6; ++face) {
            if (!box || !(faces & (1u << face)))
                continue;
            at[face] = static_cast<std::uint32_t>(24 + pictures.out.size());
            for (auto v : *box)
                pictures.u16(v);
            for (std::uint16_t r = 0; r < (*box)[1]; ++r)
                pictures.u32(0);
            pictures.u8(0);
        }
        for (auto o : at)
            body.u32(o);
        body.raw(pictures.out);
    }
    for (auto o : offsets)
        out.u32(o);
    out.raw(body.out);
    return out.out;
}

// ---- Sprite banks ----

// A sprite of a bank: a filled rectangle of one palette index.
struct BankSprite {
    std::uint16_t width = 2;
    std::uint16_t height = 2;
    std::uint8_t colour = 1;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// A "SPRZELK " bank: u32 flags 0x74 (an RGB555 palette, drawable), the 256
// palette words, u32 count, u32 offsets from the table's start, and per
// sprite u16 width, u16 rows, i16 x and y origin, u32 row offsets from the
// end of that table and the rows: literal runs of at most 32 indexes (the
// first run's code ends in 100b, later ones in 110b), then the end code 0.
inline Bytes spr_bank_bytes(std::vector<BankSprite> const& sprites, std::array<std::uint16_t, 256> const& palette = {})
{
    LeWriter out;
    for (char c : std::string_view("SPRZELK "))
        out.u8(static_cast<std::uint8_t>(c));
    out.u32(0x74);
    for (auto c : palette)
        out.u16(c);
    out.u32(static_cast<std::uint32_t>(sprites.size()));
    LeWriter bodies;
    std::vector<std::uint32_t> offsets;
    for (auto const& s : sprites) {
        offsets.push_back(static_cast<std::uint32_t>(4 * sprites.size() + bodies.out.size()));
        Bytes row;
        for (std::uint16_t at = 0; at < s.width; at += 32) {
            std::uint16_t const n = std::min<std::uint16_t>(32, static_cast<std::uint16_t>(s.width - at));
            row.push_back(static_cast<std::uint8_t>(((n - 1) << 3) | (at == 0 ? 0x4 : 0x6)));
            row.insert(row.end(), n, s.colour);
        }
        row.push_back(0);
        bodies.u16(s.width).u16(s.height).u16(static_cast<std::uint16_t>(s.x)).u16(static_cast<std::uint16_t>(s.y));
        for (std::uint16_t r = 0; r < s.height; ++r)
            bodies.u32(static_cast<std::uint32_t>(r * row.size()));
        for (std::uint16_t r = 0; r < s.height; ++r)
            bodies.raw(row);
    }
    for (auto o : offsets)
        out.u32(o);
    out.raw(bodies.out);
    return out.out;
}

} // namespace quelvara_test_support::q2
