// The scene database reader: one pass with a bounds-checked reader, lists
// checked against the bytes left before they are allocated.
#include "quelvara2_data/db.h"

#include "quelvara_base/text.h"
#include "quelvara_base/try.h"

#include <fmt/format.h>

#include <cstring>

namespace quelvara2_data::db {

namespace {
std::unexpected<DbError> truncated() { return std::unexpected(DbError { DbError::Kind::Truncated, 0 }); }
// The error carries the refused count itself, which debug_string prints, so a count of 500 logs as
// "Count(500)".
std::unexpected<DbError> count_error(std::uint32_t n) { return std::unexpected(DbError { DbError::Kind::Count, n }); }

// Reads a 32-bit count, then calls read_one that many times. min_size is a lower bound on an
// element's encoded size: it keeps reserve within what the bytes left could hold, and a value
// above the true minimum would refuse valid files. The first failing element ends the read, and
// the partial list is dropped.
template<class T, class F>
std::expected<std::vector<T>, DbError> list_of(Reader& r, std::size_t min_size, F&& read_one)
{
    QUELVARA_TRY_ASSIGN(n, r.count(min_size));
    std::vector<T> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        QUELVARA_TRY_ASSIGN(item, read_one());
        out.push_back(std::move(item));
    }
    return out;
}

// Record names were turned into UTF-8 by Reader::string, so the ISO 8859-1 query must be converted
// the same way before comparing; raw bytes would differ for accented letters. The comparison is
// case-sensitive, and the query is not cut at a NUL.
bool same_name(std::string const& name, std::span<const std::uint8_t> bytes)
{
    std::string_view raw(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    return name == quelvara_base::latin1_to_utf8(raw);
}
} // namespace

std::string debug_string(DbError const& error)
{
    switch (error.kind) {
    case DbError::Kind::Truncated: return "Truncated";
    case DbError::Kind::Version: return fmt::format("Version({})", error.value);
    case DbError::Kind::Count: return fmt::format("Count({})", error.value);
    }
    // Reached only for a kind outside the enumeration; the switch has no default label.
    return "?";
}

std::optional<std::string_view> Material::texture() const
{
    // The view returned below points into this material's own string, so it must not outlive the
    // material or a change to maps.
    if (maps[1].empty())
        return std::nullopt;
    return maps[1];
}

// ---- Reader ----

std::expected<std::uint32_t, DbError> Reader::u32()
{
    if (left() < 4)
        return truncated();
    // Little-endian, whatever the host's byte order: 01 02 00 00 gives 1 + 2 * 256 = 513. Each
    // byte is widened to 32 unsigned bits first, as a shift by 24 could overflow a signed int.
    std::uint32_t v = static_cast<std::uint32_t>(m_data[m_pos]) | static_cast<std::uint32_t>(m_data[m_pos + 1]) << 8
        | static_cast<std::uint32_t>(m_data[m_pos + 2]) << 16 | static_cast<std::uint32_t>(m_data[m_pos + 3]) << 24;
    m_pos += 4;
    return v;
}

std::expected<float, DbError> Reader::f32()
{
    QUELVARA_TRY_ASSIGN(bits, u32());
    float f = 0;
    // Copies the bit pattern instead of converting the number: the word 0x3F800000 becomes 1.0f,
    // not 1065353216.0f.
    std::memcpy(&f, &bits, 4);
    return f;
}

std::expected<void, DbError> Reader::skip(std::size_t n)
{
    // Compares with the bytes left instead of testing m_pos + n, a sum that could wrap for a huge
    // n. A refused skip leaves the position where it was.
    if (left() < n)
        return truncated();
    m_pos += n;
    return {};
}

std::expected<std::uint32_t, DbError> Reader::count(std::size_t min_size)
{
    QUELVARA_TRY_ASSIGN(n, u32());
    // The product is taken in 64 bits: a count of 0x40000000 with 4 bytes each would wrap to 0 in
    // 32 bits and pass. Callers rely on this test to read n * min_size bytes without further
    // checks. On failure the count word itself has already been consumed.
    if (static_cast<std::uint64_t>(left()) < static_cast<std::uint64_t>(n) * min_size)
        return count_error(n);
    return n;
}

std::expected<std::string, DbError> Reader::string()
{
    QUELVARA_TRY_ASSIGN(n, count(1));
    std::string raw(reinterpret_cast<char const*>(m_data.data()) + m_pos, n);
    // Moves over the full stored length before the text is cut at its first NUL, so the next field
    // is still found. A length of 8 holding "ab", a NUL and five more bytes gives "ab" and
    // advances by 8.
    m_pos += n;
    if (auto nul = raw.find('\0'); nul != std::string::npos)
        raw.resize(nul);
    return quelvara_base::latin1_to_utf8(raw);
}

std::expected<std::vector<std::uint8_t>, DbError> Reader::vec_u8()
{
    QUELVARA_TRY_ASSIGN(n, count(1));
    // No element-wise check is needed, since count(1) has shown that n bytes remain.
    std::vector<std::uint8_t> out(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos),
        m_data.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
    m_pos += n;
    return out;
}

std::expected<std::vector<std::uint16_t>, DbError> Reader::vec_u16()
{
    QUELVARA_TRY_ASSIGN(n, count(2));
    std::vector<std::uint16_t> out(n);
    for (auto& v : out) {
        // Indexes the data directly, relying on count(2) having covered 2 * n bytes. The operands
        // are promoted to int, hence the cast back to 16 bits.
        v = static_cast<std::uint16_t>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
    }
    return out;
}

std::expected<std::vector<std::uint32_t>, DbError> Reader::vec_u32()
{
    QUELVARA_TRY_ASSIGN(n, count(4));
    std::vector<std::uint32_t> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(*u32());
    return out;
}

std::expected<std::vector<std::string>, DbError> Reader::strings()
{
    // Even an empty string takes 4 bytes, its length word, so that is the smallest element.
    return list_of<std::string>(*this, 4, [&] { return string(); });
}

template<std::size_t N>
std::expected<std::vector<std::array<float, N>>, DbError> Reader::vec_f()
{
    // One element is a whole group of N floats, so the count is of groups: a count of 5 with N = 3
    // needs 60 bytes. That check is why the f32 results below are dereferenced untested.
    QUELVARA_TRY_ASSIGN(n, count(4 * N));
    std::vector<std::array<float, N>> out(n);
    for (auto& group : out)
        for (auto& f : group)
            f = *f32();
    return out;
}

// The template's body lives in this file, so other source files can link only to the sizes
// instantiated here. A new group size needs its own line.
template std::expected<std::vector<std::array<float, 2>>, DbError> Reader::vec_f<2>();
template std::expected<std::vector<std::array<float, 3>>, DbError> Reader::vec_f<3>();
template std::expected<std::vector<std::array<float, 4>>, DbError> Reader::vec_f<4>();

std::expected<Vec4, DbError> Reader::floats()
{
    // Checks all four floats at once, so the dereferences below cannot fail and a refusal leaves
    // the position unmoved.
    if (left() < 16)
        return truncated();
    Vec4 v {};
    for (auto& f : v)
        f = *f32();
    return v;
}

// ---- Records ----

std::expected<Mesh, DbError> read_mesh(Reader& r)
{
    Mesh m;
    // The mesh's own version, separate from the scene's; every layout choice below depends on it.
    QUELVARA_TRY_ASSIGN(mv, r.u32());
    QUELVARA_TRY_ASSIGN(name, r.string());
    m.name = std::move(name);
    QUELVARA_TRY_ASSIGN(second, r.string());
    m.second_name = std::move(second);
    for (auto& w : m.header_words) {
        QUELVARA_TRY_ASSIGN(word, r.u32());
        w = word;
    }
    QUELVARA_TRY_ASSIGN(materials, r.strings());
    m.material_names = std::move(materials);
    QUELVARA_TRY_ASSIGN(vertices, r.vec_f<3>());
    m.vertices = std::move(vertices);
    QUELVARA_TRY(r.vec_u32());
    if (mv < 8)
        QUELVARA_TRY(r.vec_u16());
    QUELVARA_TRY_ASSIGN(face_materials, r.vec_u8());
    m.face_materials = std::move(face_materials);
    // Versions below 6 keep three-component normals here; from 6 on they come as four-component
    // ones near the end of the record. So only one of face_normals and face_normals4 is ever
    // filled.
    if (mv < 6) {
        QUELVARA_TRY_ASSIGN(normals, r.vec_f<3>());
        m.face_normals = std::move(normals);
    }
    QUELVARA_TRY(r.vec_u32());
    QUELVARA_TRY_ASSIGN(faces, r.vec_u16());
    m.faces = std::move(faces);
    QUELVARA_TRY(r.vec_u32());
    QUELVARA_TRY_ASSIGN(vectors_a, r.vec_f<3>());
    m.vectors_a = std::move(vectors_a);
    for (auto& tc : m.tex_coords) {
        QUELVARA_TRY_ASSIGN(coords, r.vec_f<2>());
        tc = std::move(coords);
    }
    QUELVARA_TRY(r.vec_u32());
    if (mv < 6)
        QUELVARA_TRY(r.vec_f<3>());
    // Records of version 3 and below end here, leaving indices_a, the skin data and the later
    // vectors empty. Reading on would consume the next record's bytes.
    if (mv <= 3)
        return m;
    QUELVARA_TRY(r.vec_u16());
    QUELVARA_TRY_ASSIGN(indices_a, r.vec_u16());
    m.indices_a = std::move(indices_a);
    // Only versions 4 and 5 get here with this condition true, since lower ones have already
    // returned.
    if (mv < 6)
        QUELVARA_TRY(r.vec_u32());
    QUELVARA_TRY_ASSIGN(skin_nodes, r.strings());
    m.skin_nodes = std::move(skin_nodes);
    QUELVARA_TRY_ASSIGN(vertex_skin, r.vec_u8());
    m.vertex_skin = std::move(vertex_skin);
    QUELVARA_TRY_ASSIGN(indices_b, r.vec_u16());
    m.indices_b = std::move(indices_b);
    for (int i = 0; i < 3; ++i)
        QUELVARA_TRY(r.vec_u16());
    QUELVARA_TRY_ASSIGN(vectors_b, r.vec_f<3>());
    m.vectors_b = std::move(vectors_b);
    // The tail differs by version: 4 has nothing more, 5 has one list that is dropped, and 6 and
    // later have two lists of four-component vectors.
    if (mv == 5) {
        QUELVARA_TRY(r.vec_u16());
    } else if (mv >= 6) {
        QUELVARA_TRY_ASSIGN(normals4, r.vec_f<4>());
        m.face_normals4 = std::move(normals4);
        QUELVARA_TRY_ASSIGN(vectors4, r.vec_f<4>());
        m.vectors4_b = std::move(vectors4);
    }
    return m;
}

std::expected<Object, DbError> read_object(Reader& r)
{
    Object o;
    // The object's own version. The additions below are cumulative: version 9 reads the extra word
    // and one list, version 10 also the three lists after it.
    QUELVARA_TRY_ASSIGN(ov, r.u32());
    QUELVARA_TRY_ASSIGN(name, r.string());
    o.name = std::move(name);
    QUELVARA_TRY(r.string());
    QUELVARA_TRY_ASSIGN(mesh, r.string());
    o.mesh = std::move(mesh);
    QUELVARA_TRY_ASSIGN(parent, r.string());
    o.parent = std::move(parent);
    for (auto& w : o.transform) {
        QUELVARA_TRY_ASSIGN(word, r.u32());
        w = word;
    }
    if (ov >= 7) {
        QUELVARA_TRY_ASSIGN(extra, r.u32());
        o.extra_word = extra;
    }
    if (ov >= 9)
        QUELVARA_TRY(r.vec_u32());
    if (ov >= 10) {
        QUELVARA_TRY(r.vec_f<2>());
        QUELVARA_TRY(r.strings());
        QUELVARA_TRY(r.vec_u16());
    }
    return o;
}

std::expected<Material, DbError> read_material(Reader& r)
{
    Material m;
    QUELVARA_TRY_ASSIGN(mtv, r.u32());
    QUELVARA_TRY_ASSIGN(name, r.string());
    m.name = std::move(name);
    for (auto& map : m.maps) {
        QUELVARA_TRY_ASSIGN(text, r.string());
        map = std::move(text);
    }
    for (auto& w : m.values) {
        QUELVARA_TRY_ASSIGN(word, r.u32());
        w = word;
    }
    // Below version 4 the word is absent and factor keeps its default of 1.0.
    if (mtv >= 4) {
        QUELVARA_TRY_ASSIGN(factor, r.f32());
        m.factor = factor;
    }
    return m;
}

std::expected<Camera, DbError> read_camera(Reader& r)
{
    // Unlike the mesh, object, material and node records, a camera has no version word and starts
    // directly with its name.
    Camera c;
    QUELVARA_TRY_ASSIGN(name, r.string());
    c.name = std::move(name);
    QUELVARA_TRY(r.string());
    std::array<float, 10> f {};
    for (auto& v : f) {
        QUELVARA_TRY_ASSIGN(x, r.f32());
        v = x;
    }
    // The ten floats are shared out by position: 0 to 5 are the points, 6 is extra, and 7, 8 and 9
    // are fov, near and far.
    std::copy(f.begin(), f.begin() + 6, c.points.begin());
    c.extra = f[6];
    c.fov = f[7];
    c.near = f[8];
    c.far = f[9];
    return c;
}

std::expected<Node, DbError> read_node(Reader& r)
{
    Node n;
    QUELVARA_TRY_ASSIGN(nv, r.u32());
    // Node versions below 9 store extra bytes in each key of the first three tracks; the skips
    // below allow for them.
    bool old = nv < 9;
    QUELVARA_TRY_ASSIGN(name, r.string());
    n.name = std::move(name);
    QUELVARA_TRY(r.string());
    QUELVARA_TRY_ASSIGN(word, r.u32());
    n.node_word = word;

    // The 60 is only a lower bound. A key really takes 4 + 16 + 36 + 20 = 76 bytes, or 92 in old
    // nodes, so a short track can pass the count check and then fail as Truncated.
    QUELVARA_TRY_ASSIGN(rotations, list_of<Key<Vec4>>(r, 60, [&]() -> std::expected<Key<Vec4>, DbError> {
        QUELVARA_TRY_ASSIGN(time, r.u32());
        QUELVARA_TRY_ASSIGN(value, r.floats());
        QUELVARA_TRY(r.skip((old ? 16 : 0) + 36 + 20));
        return Key<Vec4> { time, value };
    }));
    n.rotation_keys = std::move(rotations);
    QUELVARA_TRY_ASSIGN(scalars, list_of<Key<float>>(r, 24, [&]() -> std::expected<Key<float>, DbError> {
        QUELVARA_TRY_ASSIGN(time, r.u32());
        QUELVARA_TRY_ASSIGN(value, r.f32());
        // Leaves the cursor at the next key: 4 + 4 + 8 + 20 = 36 bytes a key, or 48 in old nodes.
        QUELVARA_TRY(r.skip(8 + (old ? 12 : 0) + 20));
        return Key<float> { time, value };
    }));
    n.scalar_keys = std::move(scalars);
    QUELVARA_TRY_ASSIGN(positions, list_of<Key<Vec3>>(r, 48, [&]() -> std::expected<Key<Vec3>, DbError> {
        QUELVARA_TRY_ASSIGN(time, r.u32());
        Vec3 v {};
        for (auto& f : v) {
            QUELVARA_TRY_ASSIGN(x, r.f32());
            f = x;
        }
        // Completes a key of 4 + 12 + 24 + 20 = 60 bytes, or 72 in old nodes.
        QUELVARA_TRY(r.skip((old ? 12 : 0) + 24 + 20));
        return Key<Vec3> { time, v };
    }));
    n.position_keys = std::move(positions);
    using Morph = std::pair<std::string, std::vector<Vec3>>;
    // The minimum of 8 covers the name's length word and the point count. The 20 bytes after the
    // points are checked by the skip.
    QUELVARA_TRY_ASSIGN(morphs, list_of<Morph>(r, 8, [&]() -> std::expected<Morph, DbError> {
        QUELVARA_TRY_ASSIGN(target, r.string());
        QUELVARA_TRY_ASSIGN(points, r.vec_f<3>());
        QUELVARA_TRY(r.skip(20));
        return Morph { std::move(target), std::move(points) };
    }));
    n.morph_targets = std::move(morphs);
    if (nv >= 4) {
        QUELVARA_TRY_ASSIGN(texts, list_of<Key<std::string>>(r, 8, [&]() -> std::expected<Key<std::string>, DbError> {
            QUELVARA_TRY_ASSIGN(time, r.u32());
            QUELVARA_TRY_ASSIGN(text, r.string());
            return Key<std::string> { time, std::move(text) };
        }));
        n.text_keys = std::move(texts);
    }
    // These tracks come in addition to the earlier ones, which version 11 nodes still carry. Their
    // keys are just a time and a value, so the minimums are exact: 4 + 16 = 20 and 4 + 12 = 16
    // bytes.
    if (nv >= 11) {
        QUELVARA_TRY_ASSIGN(rot11, list_of<Key<Vec4>>(r, 20, [&]() -> std::expected<Key<Vec4>, DbError> {
            QUELVARA_TRY_ASSIGN(time, r.u32());
            QUELVARA_TRY_ASSIGN(value, r.floats());
            return Key<Vec4> { time, value };
        }));
        n.rotation_keys_v11 = std::move(rot11);
        auto three = [&]() -> std::expected<Key<Vec3>, DbError> {
            QUELVARA_TRY_ASSIGN(time, r.u32());
            Vec3 v {};
            for (auto& f : v) {
                QUELVARA_TRY_ASSIGN(x, r.f32());
                f = x;
            }
            return Key<Vec3> { time, v };
        };
        QUELVARA_TRY_ASSIGN(vec11, list_of<Key<Vec3>>(r, 16, three));
        n.vector_keys_v11 = std::move(vec11);
        QUELVARA_TRY_ASSIGN(pos11, list_of<Key<Vec3>>(r, 16, three));
        n.position_keys_v11 = std::move(pos11);
    }
    return n;
}

// ---- Scene ----

std::expected<std::pair<Scene, std::size_t>, DbError> Scene::parse_len_as(std::span<const std::uint8_t> data, bool game3_lights)
{
    if (data.size() < 8)
        return truncated();
    Reader r(data);
    QUELVARA_TRY(r.skip(4));
    Scene s;
    QUELVARA_TRY_ASSIGN(version, r.u32());
    // Tested before the 12-byte minimum, so 8 bytes with version word 12 report Version(12), while
    // 8 bytes with version 3 report Truncated.
    if (version > kMaxVersion)
        return std::unexpected(DbError { DbError::Kind::Version, version });
    // Twelve bytes are the skipped first word, the version and the count of the first list.
    if (data.size() < 12)
        return truncated();
    s.version = version;
    using Pair = std::pair<std::string, std::string>;
    QUELVARA_TRY_ASSIGN(pairs, list_of<Pair>(r, 8, [&]() -> std::expected<Pair, DbError> {
        QUELVARA_TRY_ASSIGN(a, r.string());
        QUELVARA_TRY_ASSIGN(b, r.string());
        return Pair { std::move(a), std::move(b) };
    }));
    s.string_pairs = std::move(pairs);
    // Wraps a record reader for lists whose elements start with an additional string, which is
    // read and dropped. The minimum of 8 passed with it is that string's length word plus the
    // record's first word.
    auto element = [&](auto reader) {
        return [&r, reader]() -> decltype(reader(r)) {
            auto dropped = r.string();
            if (!dropped)
                return std::unexpected(dropped.error());
            return reader(r);
        };
    };
    QUELVARA_TRY_ASSIGN(meshes, list_of<Mesh>(r, 8, element(read_mesh)));
    s.meshes = std::move(meshes);
    QUELVARA_TRY_ASSIGN(objects, list_of<Object>(r, 8, element(read_object)));
    s.objects = std::move(objects);
    QUELVARA_TRY_ASSIGN(materials, list_of<Material>(r, 8, element(read_material)));
    s.materials = std::move(materials);
    QUELVARA_TRY_ASSIGN(nodes, list_of<Node>(r, 8, element(read_node)));
    s.nodes = std::move(nodes);
    if (version >= 2) {
        QUELVARA_TRY_ASSIGN(cameras, list_of<Camera>(r, 8, element(read_camera)));
        s.cameras = std::move(cameras);
        // Lights are not wrapped by element: their first string is kept as the name.
        QUELVARA_TRY_ASSIGN(lights, list_of<Light>(r, 8, [&]() -> std::expected<Light, DbError> {
            Light l;
            QUELVARA_TRY_ASSIGN(name, r.string());
            l.name = std::move(name);
            QUELVARA_TRY_ASSIGN(b, r.string());
            l.text_b = std::move(b);
            QUELVARA_TRY_ASSIGN(c, r.string());
            l.text_c = std::move(c);
            for (auto& w : l.words) {
                QUELVARA_TRY_ASSIGN(word, r.u32());
                w = word;
            }
            // Nothing in the data selects the length here, only the caller's flag. A wrong flag
            // puts the cursor 4 bytes off after the first light, and what follows is misread.
            for (int i = 0; i < (game3_lights ? 9 : 10); ++i) {
                QUELVARA_TRY_ASSIGN(word, r.u32());
                l.tail.push_back(word);
            }
            return l;
        }));
        s.lights = std::move(lights);
    }
    // This list is read and discarded so that the returned position lies after it; the zeros only
    // give list_of something to collect.
    if (version >= 3 && version <= 8) {
        QUELVARA_TRY((list_of<int>(r, 8, [&]() -> std::expected<int, DbError> {
            QUELVARA_TRY(r.string());
            QUELVARA_TRY(r.vec_u32());
            return 0;
        })));
    }
    auto end = r.position();
    return std::pair<Scene, std::size_t> { std::move(s), end };
}

std::expected<Scene, DbError> Scene::parse(std::span<const std::uint8_t> data)
{
    // The end position is ignored, so bytes after the last list are not an error.
    auto parsed = parse_len_as(data, false);
    if (!parsed)
        return std::unexpected(parsed.error());
    return std::move(parsed->first);
}

// Searches in file order. The pointer leads into the scene's own vector, so it holds only while
// that vector lives and is not changed; null means no match.
Mesh const* Scene::mesh(std::span<const std::uint8_t> name) const
{
    for (auto const& m : meshes)
        if (same_name(m.name, name))
            return &m;
    return nullptr;
}

Node const* Scene::node(std::span<const std::uint8_t> name) const
{
    for (auto const& n : nodes)
        if (same_name(n.name, name))
            return &n;
    return nullptr;
}

Object const* Scene::object(std::span<const std::uint8_t> name) const
{
    for (auto const& o : objects)
        if (same_name(o.name, name))
            return &o;
    return nullptr;
}

} // namespace quelvara2_data::db
