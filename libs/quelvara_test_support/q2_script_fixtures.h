// Builders of small made-up game-2 and game-3 files for tests: definitions
// files, chapter scripts, 3D scene databases and game-2 saves.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_test_support::q2 {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A definitions file "defnames.con": one line per entry, "NAME" or
// "NAME,param", in the five sections' order. Ids are line positions.
struct DefNamesWriter {
    std::vector<std::string> characters;
    std::vector<std::string> objects;
    std::vector<std::string> subjects;
    std::vector<std::string> variables;
    std::vector<std::string> zones;

    Bytes bytes() const
    {
        std::string out = "; made-up definitions\r\n";
        auto section = [&](std::string_view header, std::vector<std::string> const& lines) {
            out += header;
            out += "\r\n";
            for (auto const& l : lines)
                out += l + "\r\n";
        };
        section("#PERSONNAGES#", characters);
        section("#OBJETS#", objects);
        section("#SUJETS#", subjects);
        section("#VARIABLES#", variables);
        section("#ZONES_CLIC#", zones);
        out += "#END_OF_FILE#\r\n";
        return bytes_of(out);
    }
};

// A chapter script: the lines joined and ended with CR LF.
inline Bytes chapter_script(std::initializer_list<std::string_view> lines)
{
    std::string out;
    for (auto l : lines) {
        out += l;
        out += "\r\n";
    }
    return bytes_of(out);
}

// Little-endian record writer for the binary formats.
struct LeWriter {
    Bytes out;

    LeWriter& u8(std::uint8_t v)
    {
        out.push_back(v);
        return *this;
    }
    LeWriter& u16(std::uint16_t v)
    {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    LeWriter& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    LeWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    LeWriter& f32(float v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    LeWriter& raw(std::span<const std::uint8_t> b)
    {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    LeWriter& zeros(std::size_t n)
    {
        out.insert(out.end(), n, 0);
        return *this;
    }
    // A counted string of a scene database: length word, then the bytes and
    // a NUL (the length counts the NUL).
    LeWriter& str(std::string_view s)
    {
        u32(static_cast<std::uint32_t>(s.size() + 1));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return *this;
    }
    LeWriter& strings(std::initializer_list<std::string_view> list)
    {
        u32(static_cast<std::uint32_t>(list.size()));
        for (auto s : list)
            str(s);
        return *this;
    }
    // An empty counted list.
    LeWriter& none() { return u32(0); }
    LeWriter& floats(std::initializer_list<float> list)
    {
        for (float f : list)
            f32(f);
        return *this;
    }
};

// Scene database records, laid out as the reader expects them.
namespace scene {

// A mesh of one triangle; `version` picks the layout of the later lists.
inline void mesh(LeWriter& w, std::uint32_t version, std::string_view name)
{
    w.str("mesh element");
    w.u32(version).str(name).str("second");
    for (int i = 0; i < 18; ++i)
        w.f32(i == 16 ? 1.0f : static_cast<float>(i));
    w.strings({ "MAT" });
    w.u32(3).floats({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }); // vertices
    w.none();                                        // dropped u32 list
    if (version < 8)
        w.none();
    w.u32(1).u8(0);                                  // face materials
    if (version < 6)
        w.u32(1).floats({ 0, 0, 1 });                // face normals
    w.none();
    w.u32(3).u16(0).u16(1).u16(2);                   // faces
    w.none();
    w.none();                                        // vectors_a
    w.u32(3).floats({ 0, 0, 1, 0, 0, 1 });           // tex coords 0
    w.none().none();
    w.none();
    if (version < 6)
        w.none();
    if (version <= 3)
        return;
    w.none();
    w.u32(1).u16(7);                                 // indices_a
    if (version < 6)
        w.none();
    w.strings({ "BONE" });                           // skin nodes
    w.u32(3).u8(0).u8(0).u8(0);                      // vertex skin
    w.none();                                        // indices_b
    w.none().none().none();
    w.none();                                        // vectors_b
    if (version == 5)
        w.none();
    if (version >= 6) {
        w.u32(1).floats({ 0, 0, 1, 0 });             // face normals4
        w.none();
    }
}

inline void object(LeWriter& w, std::uint32_t version, std::string_view name, std::string_view mesh_name,
    std::string_view parent)
{
    w.str("object element");
    w.u32(version).str(name).str("dropped").str(mesh_name).str(parent);
    w.floats({ 1, 0, 0, 0, 1, 2, 3, 4 });
    if (version >= 7)
        w.u32(0xABCD);
    if (version >= 9)
        w.none();
    if (version >= 10)
        w.none().none().none();
}

inline void material(LeWriter& w, std::uint32_t version, std::string_view name, std::string_view texture)
{
    w.str("material element");
    w.u32(version).str(name).str("").str(texture).str("").str("").str("").str("");
    for (int i = 0; i < 7; ++i)
        w.u32(static_cast<std::uint32_t>(i));
    if (version >= 4)
        w.f32(0.5f);
}

// A node with one key in each of its three key tracks.
inline void node(LeWriter& w, std::uint32_t version, std::string_view name)
{
    bool old = version < 9;
    w.str("node element");
    w.u32(version).str(name).str("dropped").u32(77);
    w.u32(1).u32(10).floats({ 1, 0, 0, 0 }).zeros((old ? 16 : 0) + 36 + 20);
    w.u32(1).u32(20).floats({ 2.5f }).zeros(8 + (old ? 12 : 0) + 20);
    w.u32(1).u32(30).floats({ 1, 2, 3 }).zeros((old ? 12 : 0) + 24 + 20);
    w.u32(1).str("smile").u32(1).floats({ 4, 5, 6 }).zeros(20);
    if (version >= 4)
        w.u32(1).u32(5).str("text");
    if (version >= 11) {
        w.u32(1).u32(1).floats({ 0, 0, 0, 1 });
        w.u32(1).u32(2).floats({ 1, 1, 1 });
        w.u32(1).u32(3).floats({ 2, 2, 2 });
    }
}

inline void camera(LeWriter& w, std::string_view name)
{
    w.str("camera element");
    w.str(name).str("dropped");
    w.floats({ 0, 0, 0, 0, 0, 1, 0, 0.8f, 1, 100 });
}

inline void light(LeWriter& w, std::string_view name, bool game3)
{
    w.str(name).str("b").str("c");
    for (int i = 0; i < 7; ++i)
        w.u32(static_cast<std::uint32_t>(i));
    for (int i = 0; i < (game3 ? 9 : 10); ++i)
        w.u32(100 + static_cast<std::uint32_t>(i));
}

// A whole scene: one of each record kind, in a file of the given version.
inline Bytes small_scene(std::uint32_t version, std::uint32_t record_version = 6, bool game3 = false)
{
    LeWriter w;
    w.u32(0x12345678).u32(version);
    w.u32(1).str("key").str("value");
    w.u32(1);
    mesh(w, record_version, "TRI");
    w.u32(2);
    object(w, 7, "ROOT", "TRI", "");
    object(w, 7, "CHILD", "TRI", "ROOT");
    w.u32(2);
    material(w, 4, "MAT", "web.tga");
    material(w, 3, "PLAIN", "");
    w.u32(1);
    node(w, 9, "morphing");
    if (version >= 2) {
        w.u32(1);
        camera(w, "CAM");
        w.u32(1);
        light(w, "SUN", game3);
    }
    if (version >= 3 && version <= 8)
        w.u32(1).str("extra").u32(2).u32(1).u32(2);
    return w.out;
}

} // namespace scene

} // namespace quelvara_test_support::q2
