// Readers of the talking-head files: model, tracks, mouth shapes, scene,
// lip-sync timing and texture.
#include "quelvara_data/heads/head_files.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/try.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace quelvara_data::head {

// Turns the bytes of talking-head files into plain records, giving back an Error as soon as a read
// or a check fails. Apart from the texture parser, the parsers wrap their bytes in a Reader, which
// tests offsets against the file before using them. The model, track and mouth-shape parsers take
// their section starts from sections(), while the others start from fixed offsets. Pointers inside
// the model are resolved with one bias taken from the first section, and links between nodes wait
// until the nodes are all read. Counts are held against the file's size before memory is reserved
// for them.
std::string_view message(Error error)
{
    switch (error) {
    case Error::Truncated: return "Head: the file ends before a record it names";
    case Error::BadVertexIndex: return "Head: a face names a vertex its node does not have";
    case Error::BadNormalIndex: return "Head: a face names a normal its node does not have";
    case Error::ChainLoop: return "Head: a group or face chain loops";
    case Error::TooManyFaces: return "Head: the model holds too many faces";
    case Error::BadCount: return "Head: a record count is larger than the file can hold";
    }
    // Reached when the value is none of the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator is left out.
    return "Head: unknown error";
}

namespace {

// Reads checked against the file; a failed read ends the whole reader.
class Reader {
public:
    explicit Reader(Bytes bytes) : m_bytes(bytes) { }

    std::size_t size() const { return m_bytes.size(); }
    std::expected<std::uint32_t, Error> u32(std::uint64_t offset) const
    {
        // Tested in 64 bits, before the cast: where std::size_t is narrower, the cast could turn a
        // huge offset into a small one that lies inside the file.
        if (offset > m_bytes.size())
            return std::unexpected(Error::Truncated);
        auto v = quelvara_base::read_u32le(m_bytes, static_cast<std::size_t>(offset));
        if (!v)
            return std::unexpected(Error::Truncated);
        return *v;
    }
    std::expected<std::int32_t, Error> i32(std::uint64_t offset) const
    {
        auto v = u32(offset);
        if (!v)
            return std::unexpected(v.error());
        // The same 32 bits taken as two's complement, so 0xFFFFFFFF becomes -1.
        return static_cast<std::int32_t>(*v);
    }
    std::expected<double, Error> f64(std::uint64_t offset) const
    {
        if (offset > m_bytes.size())
            return std::unexpected(Error::Truncated);
        auto v = quelvara_base::read_u64le(m_bytes, static_cast<std::size_t>(offset));
        if (!v)
            return std::unexpected(Error::Truncated);
        double d;
        // Copies the bit pattern of the eight bytes; a cast would convert the integer's value
        // instead.
        std::memcpy(&d, &*v, sizeof d);
        return d;
    }
    // Bytes up to the first zero, the end of the file or kNameSize bytes.
    std::expected<std::string, Error> name(std::uint64_t offset) const
    {
        if (offset > m_bytes.size())
            return std::unexpected(Error::Truncated);
        std::string out;
        // A name that fills its field has no zero byte, so the length limit has to end the loop
        // too. An offset at the very end of the file gives an empty name, not an error.
        for (std::uint64_t i = offset; i < m_bytes.size() && i < offset + kNameSize && m_bytes[i] != 0; ++i)
            out.push_back(static_cast<char>(m_bytes[i]));
        return out;
    }
    // A count of records of `stride` bytes must fit in the file.
    std::expected<void, Error> count_fits(std::uint64_t count, std::uint64_t stride) const
    {
        // A coarse bound that keeps absurd counts away from reserve. It lets through one record
        // more than fits: with 1000 bytes and a stride of 40, 26 passes and 27 is refused. The
        // reads that follow still check their own offsets.
        if (count > m_bytes.size() / stride + 1)
            return std::unexpected(Error::BadCount);
        return {};
    }

private:
    Bytes m_bytes;
};

// The section table shared by the model, track and mouth-shape files.
std::expected<std::vector<std::uint32_t>, Error> sections(Reader const& r)
{
    if (r.size() < 32)
        return std::unexpected(Error::Truncated);
    QUELVARA_TRY_ASSIGN(n, r.u32(28));
    // Summed in 64 bits, so a huge count fails here instead of wrapping. Passing this test also
    // bounds the reserve below by the file's size.
    if (32 + 4 * std::uint64_t(n) > r.size())
        return std::unexpected(Error::Truncated);
    std::vector<std::uint32_t> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        QUELVARA_TRY_ASSIGN(v, r.u32(32 + 4 * std::uint64_t(i)));
        // Starts are stored relative to offset 28, so a stored 100 means byte 128 of the file. The
        // sum is not tested here; later reads test their own offsets.
        out.push_back(v + 28u);
    }
    return out;
}

// Node pointers as stored, zero meaning none. They can name nodes that have not been read yet, so
// F3dc::parse turns them into indices afterwards.
struct RawLinks {
    std::uint32_t parent = 0, child = 0, sibling = 0;
};

std::expected<Vec3, Error> triple(Reader const& r, std::uint32_t at)
{
    QUELVARA_TRY_ASSIGN(x, r.i32(at));
    QUELVARA_TRY_ASSIGN(y, r.i32(std::uint32_t(at + 4u)));
    QUELVARA_TRY_ASSIGN(z, r.i32(std::uint32_t(at + 8u)));
    return Vec3 { x, y, z };
}

// Follows a group's linked list of faces and appends them to the node; a zero pointer ends the
// list. The node's vertices and normals must already be in place, since the indices are checked
// against their counts. `total` runs across the whole model, so face records shared by several
// groups count each time they are read.
std::expected<void, Error> read_faces(Reader const& r, std::uint32_t bias, HeadNode& node, std::uint32_t first,
    std::uint32_t group, std::uint32_t kind, std::uint32_t vp, std::uint32_t np, std::size_t& total)
{
    // Holds the offsets of this one chain, where a repeat means the list has come back on itself.
    // Two groups may still name the same face, because each call starts with an empty set.
    std::set<std::uint32_t> seen;
    std::uint32_t p = first;
    while (p != 0) {
        std::uint32_t const f = p + bias;
        if (!seen.insert(f).second)
            return std::unexpected(Error::ChainLoop);
        if (++total > kMaxFaces)
            return std::unexpected(Error::TooManyFaces);
        HeadFace face;
        face.group = group;
        QUELVARA_TRY_ASSIGN(flags, r.u32(f));
        face.flags = flags;
        QUELVARA_TRY_ASSIGN(next, r.u32(std::uint32_t(f + 4u)));
        std::array<std::uint32_t, 3> corners {};
        for (int k = 0; k < 3; ++k) {
            QUELVARA_TRY_ASSIGN(q, r.u32(std::uint32_t(f + 8u + 12u * k)));
            // Both are stored pointers, so the bias cancels out. With vp 1001 and q 1081 the
            // difference is 80, which at 40 bytes a vertex is index 2; q 1090 leaves a remainder
            // of 9 and is refused.
            std::uint32_t const delta = q - vp;
            if (delta % 40 != 0 || delta / 40 >= node.vertices.size())
                return std::unexpected(Error::BadVertexIndex);
            corners[k] = delta / 40;
            QUELVARA_TRY_ASSIGN(e, r.u32(std::uint32_t(f + 16u + 12u * k)));
            // The edge record is not read. Its offset serves as an identity, so two faces with the
            // same value share that edge.
            face.edges[k] = e + bias;
        }
        face.a = corners[0];
        face.b = corners[1];
        face.c = corners[2];
        QUELVARA_TRY_ASSIGN(nq, r.u32(std::uint32_t(f + 44u)));
        std::uint32_t const ni = (nq - np) / 16;
        if (ni >= node.normals.size())
            return std::unexpected(Error::BadNormalIndex);
        face.normal = ni;
        QUELVARA_TRY_ASSIGN(d, r.i32(std::uint32_t(f + 48u)));
        face.plane_d = d;
        // For these kinds the record goes on at byte 52 with three pointers, one per corner, each
        // leading to a u, v pair. Faces of kind 1 keep uv at zero.
        if (kind == 2 || kind == 9) {
            for (int k = 0; k < 3; ++k) {
                QUELVARA_TRY_ASSIGN(uvp, r.u32(std::uint32_t(f + 52u + 4u * k)));
                std::uint32_t const at = uvp + bias;
                QUELVARA_TRY_ASSIGN(u, r.i32(at));
                QUELVARA_TRY_ASSIGN(v, r.i32(std::uint32_t(at + 4u)));
                face.uv[k] = { u, v };
            }
        }
        node.faces.push_back(face);
        p = next;
    }
    return {};
}

// Reads the node record at offset `o` and what it points to. Vertices and normals come before the
// groups, because read_faces checks its indices against them. The links leave through `links`
// still unresolved.
std::expected<HeadNode, Error> read_node(Reader const& r, std::uint32_t o, std::uint32_t bias, RawLinks& links,
    std::size_t& total)
{
    HeadNode node;
    QUELVARA_TRY_ASSIGN(flags, r.u32(std::uint32_t(o + 12u)));
    node.flags = flags;
    QUELVARA_TRY_ASSIGN(parent, r.u32(std::uint32_t(o + 16u)));
    QUELVARA_TRY_ASSIGN(child, r.u32(std::uint32_t(o + 20u)));
    QUELVARA_TRY_ASSIGN(sibling, r.u32(std::uint32_t(o + 24u)));
    links = { parent, child, sibling };
    QUELVARA_TRY_ASSIGN(position, triple(r, std::uint32_t(o + 28u)));
    node.position = position;
    for (std::uint32_t k = 0; k < 9; ++k) {
        QUELVARA_TRY_ASSIGN(v, r.i32(std::uint32_t(o + 40u + 4u * k)));
        node.rotation[k] = v;
    }
    QUELVARA_TRY_ASSIGN(nv, r.u32(std::uint32_t(o + 124u)));
    QUELVARA_TRY_ASSIGN(vp, r.u32(std::uint32_t(o + 128u)));
    QUELVARA_TRY_ASSIGN(nn, r.u32(std::uint32_t(o + 148u)));
    QUELVARA_TRY_ASSIGN(np, r.u32(std::uint32_t(o + 152u)));
    QUELVARA_TRY_ASSIGN(first_group, r.u32(std::uint32_t(o + 164u)));
    QUELVARA_TRY_ASSIGN(radius, r.i32(std::uint32_t(o + 176u)));
    node.bound_radius = radius;
    QUELVARA_TRY_ASSIGN(centre, triple(r, std::uint32_t(o + 180u)));
    node.bound_center = centre;

    if (auto fits = r.count_fits(nv, 40); !fits)
        return std::unexpected(fits.error());
    if (auto fits = r.count_fits(nn, 16); !fits)
        return std::unexpected(fits.error());
    node.vertices.reserve(nv);
    for (std::uint32_t k = 0; k < nv; ++k) {
        std::uint32_t const at = vp + bias + 40u * k;
        // Without this test, `at + 4u` could wrap: an `at` of 0xFFFFFFFE would read a vertex from
        // byte 2.
        if (at >= r.size())
            return std::unexpected(Error::Truncated);
        QUELVARA_TRY_ASSIGN(v, triple(r, at + 4u));
        // The record's first byte is the low byte of this little-endian word. The flag is noted
        // once for the node, not per vertex.
        if (r.u32(at).value_or(0) & 0x80) // the flag byte
            node.vertex_flag_seen = true;
        node.vertices.push_back(v);
    }
    node.normals.reserve(nn);
    for (std::uint32_t k = 0; k < nn; ++k) {
        QUELVARA_TRY_ASSIGN(n, triple(r, np + bias + 16u * k));
        node.normals.push_back(n);
    }

    std::set<std::uint32_t> seen;
    std::uint32_t p = first_group;
    while (p != 0) {
        std::uint32_t const g = p + bias;
        if (!seen.insert(g).second)
            return std::unexpected(Error::ChainLoop);
        QUELVARA_TRY_ASSIGN(next, r.u32(g));
        QUELVARA_TRY_ASSIGN(kind, r.u32(std::uint32_t(g + 4u)));
        QUELVARA_TRY_ASSIGN(name, r.name(std::uint32_t(g + 12u)));
        // Taken before the push, so it is the index of the group being added. Groups of kinds
        // without faces are stored as well and use up an index.
        auto const index = static_cast<std::uint32_t>(node.groups.size());
        node.groups.push_back({ std::move(name), kind });
        if (kind == 1 || kind == 2 || kind == 9) {
            QUELVARA_TRY_ASSIGN(first_face, r.u32(std::uint32_t(g + 32u)));
            if (auto faces = read_faces(r, bias, node, first_face, index, kind, vp, np, total); !faces)
                return std::unexpected(faces.error());
        }
        p = next;
    }
    return node;
}

} // namespace

// Reads the nodes in section order, links them, then reads the materials, which sit right after
// the section table. A file with no sections still has its materials read.
std::expected<F3dc, Error> F3dc::parse(Bytes bytes)
{
    Reader const r(bytes);
    QUELVARA_TRY_ASSIGN(starts, sections(r));
    F3dc model;
    std::vector<RawLinks> links(starts.size());
    if (!starts.empty()) {
        // Pointers count from 1 at the first section, which leaves 0 free to mean none. With the
        // first section at 200 the bias is 199, so pointer 1 is byte 200.
        std::uint32_t const bias = starts[0] - 1u;
        std::size_t total = 0;
        model.nodes.reserve(starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            QUELVARA_TRY_ASSIGN(node, read_node(r, starts[i], bias, links[i], total));
            model.nodes.push_back(std::move(node));
        }
        // A pointer that matches no section start gives no link rather than an error. With starts
        // 200 and 500, pointer 301 comes to 500 and so to node 1.
        auto resolve = [&](std::uint32_t p) -> std::optional<std::uint32_t> {
            if (p == 0)
                return std::nullopt;
            std::uint32_t const at = p + bias;
            auto it = std::find(starts.begin(), starts.end(), at);
            if (it == starts.end())
                return std::nullopt;
            return static_cast<std::uint32_t>(it - starts.begin());
        };
        for (std::size_t i = 0; i < starts.size(); ++i) {
            model.nodes[i].parent = resolve(links[i].parent);
            model.nodes[i].first_child = resolve(links[i].child);
            model.nodes[i].next_sibling = resolve(links[i].sibling);
        }
    }
    // The material count follows the last section start, and the 44-byte records follow the count.
    // With two sections the count is at 40 and the first record at 44.
    std::uint64_t const table = 32 + 4 * std::uint64_t(starts.size());
    QUELVARA_TRY_ASSIGN(m, r.u32(table));
    if (auto fits = r.count_fits(m, 44); !fits)
        return std::unexpected(fits.error());
    model.materials.reserve(m);
    for (std::uint32_t k = 0; k < m; ++k) {
        std::uint64_t const at = table + 4 + 44 * std::uint64_t(k);
        QUELVARA_TRY_ASSIGN(name, r.name(at));
        QUELVARA_TRY_ASSIGN(texture, r.name(at + 16));
        QUELVARA_TRY_ASSIGN(value, r.u32(at + 32));
        model.materials.push_back({ std::move(name), std::move(texture), value });
    }
    return model;
}

namespace {

// A track's `count` keys (none when not above zero) stored from `base` + 28:
// a time, then `values` numbers.
std::expected<std::vector<HeadKey>, Error> track_keys(Reader const& r, std::int32_t count, std::uint32_t base,
    std::uint32_t values)
{
    std::vector<HeadKey> keys;
    // Negative counts must stop here, before the casts below would make them huge.
    if (count <= 0)
        return keys;
    std::uint32_t const stride = 4u + 4u * values;
    if (auto fits = r.count_fits(std::uint32_t(count), stride); !fits)
        return std::unexpected(fits.error());
    for (std::uint32_t j = 0; j < std::uint32_t(count); ++j) {
        // Key blocks share the base of 28 with the section starts. With four values the stride is
        // 20, so key 2 of a block stored at 100 begins at 100 + 28 + 40 = 168.
        std::uint32_t const at = base + 28u + stride * j;
        HeadKey key;
        QUELVARA_TRY_ASSIGN(time, r.i32(at));
        key.time = time;
        for (std::uint32_t c = 0; c < values; ++c) {
            QUELVARA_TRY_ASSIGN(v, r.i32(std::uint32_t(at + 4u + 4u * c)));
            key.value[c] = v;
        }
        keys.push_back(key);
    }
    return keys;
}

} // namespace

std::expected<std::vector<HeadTrack>, Error> parse_head_tracks(Bytes bytes)
{
    Reader const r(bytes);
    QUELVARA_TRY_ASSIGN(starts, sections(r));
    std::vector<HeadTrack> tracks;
    tracks.reserve(starts.size());
    for (std::uint32_t s : starts) {
        HeadTrack track;
        QUELVARA_TRY_ASSIGN(length, r.u32(s));
        track.length = length;
        QUELVARA_TRY_ASSIGN(nr, r.i32(std::uint32_t(s + 4u)));
        QUELVARA_TRY_ASSIGN(np, r.i32(std::uint32_t(s + 8u)));
        QUELVARA_TRY_ASSIGN(rb, r.u32(std::uint32_t(s + 12u)));
        QUELVARA_TRY_ASSIGN(pb, r.u32(std::uint32_t(s + 16u)));
        if (auto keys = track_keys(r, nr, rb, 4); keys)
            track.rotation_keys = std::move(*keys);
        else
            return std::unexpected(keys.error());
        // Position keys have three values and so a stride of 16; their fourth value stays zero.
        if (auto keys = track_keys(r, np, pb, 3); keys)
            track.position_keys = std::move(*keys);
        else
            return std::unexpected(keys.error());
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::expected<std::vector<MouthShape>, Error> parse_mouth_shapes(Bytes bytes, std::uint32_t length)
{
    Reader const r(bytes);
    QUELVARA_TRY_ASSIGN(starts, sections(r));
    // Widened before the addition, so a length of 0xFFFFFFFF does not become zero triples. The
    // length comes from the caller, not from this file, and is therefore held against the file's
    // size.
    std::uint64_t const triples = std::uint64_t(length) + 1;
    if (auto fits = r.count_fits(triples, 12); !fits)
        return std::unexpected(fits.error());
    std::vector<MouthShape> shapes;
    shapes.reserve(starts.size());
    for (std::uint32_t s : starts) {
        MouthShape shape;
        shape.reserve(triples);
        for (std::uint64_t k = 0; k < triples; ++k) {
            QUELVARA_TRY_ASSIGN(t, triple(r, std::uint32_t(s + 12u * std::uint32_t(k))));
            shape.push_back(t);
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

std::expected<S3d, Error> S3d::parse(Bytes bytes)
{
    Reader const r(bytes);
    // The viseme table ends at 1004: it starts at 356 and has 27 rows of 24 bytes.
    if (r.size() < 1004)
        return std::unexpected(Error::Truncated);
    S3d scene;
    QUELVARA_TRY_ASSIGN(a, r.i32(16));
    QUELVARA_TRY_ASSIGN(b, r.i32(20));
    QUELVARA_TRY_ASSIGN(c, r.i32(28));
    QUELVARA_TRY_ASSIGN(node_list, r.u32(36));
    QUELVARA_TRY_ASSIGN(table, r.u32(40));
    QUELVARA_TRY_ASSIGN(camera_table, r.u32(48));
    // Offsets in a scene count from the first byte of the file, with no 28 added. A count of zero
    // or below leaves its lists empty.
    if (a > 0) {
        if (auto fits = r.count_fits(std::uint32_t(a), 4); !fits)
            return std::unexpected(fits.error());
        if (b > 0) {
            if (auto fits = r.count_fits(std::uint32_t(b), 4); !fits)
                return std::unexpected(fits.error());
            // Rows may overlap; their total is still kept to what a file of
            // this size could hold without overlap.
            if (std::uint64_t(a) * std::uint64_t(b) > r.size() / 4 + 1)
                return std::unexpected(Error::BadCount);
        }
        for (std::uint32_t i = 0; i < std::uint32_t(a); ++i) {
            QUELVARA_TRY_ASSIGN(n, r.i32(std::uint32_t(node_list + 4u * i)));
            scene.nodes.push_back(n);
        }
        for (std::uint32_t i = 0; i < std::uint32_t(a); ++i) {
            std::vector<std::int32_t> row;
            if (b > 0) {
                // The rows start after `a` words at `table`, which are passed over. With a = 3 and
                // b = 5, row 1 starts at table + 12 + 20.
                std::uint32_t const at = table + 4u * std::uint32_t(a) + 4u * std::uint32_t(b) * i;
                for (std::uint32_t k = 0; k < std::uint32_t(b); ++k) {
                    QUELVARA_TRY_ASSIGN(v, r.i32(std::uint32_t(at + 4u * k)));
                    row.push_back(v);
                }
            }
            // Pushed even when empty, so that shape_rows keeps one entry for each entry of nodes.
            scene.shape_rows.push_back(std::move(row));
        }
    }
    if (c > 0 && camera_table != 0) {
        if (auto fits = r.count_fits(std::uint32_t(c), 84); !fits)
            return std::unexpected(fits.error());
        for (std::uint32_t i = 0; i < std::uint32_t(c); ++i) {
            std::array<double, 8> cam {};
            for (std::uint32_t k = 0; k < 8; ++k) {
                // Camera records are 84 bytes apart, and the first 64 bytes are taken as eight
                // doubles.
                QUELVARA_TRY_ASSIGN(v, r.f64(std::uint32_t(camera_table + 84u * i + 8u * k)));
                cam[k] = v;
            }
            scene.cameras.push_back(cam);
        }
    }
    for (std::uint32_t v = 0; v < kVisemeCount; ++v)
        for (std::uint32_t k = 0; k < 6; ++k) {
            QUELVARA_TRY_ASSIGN(w, r.u32(356 + 24 * v + 4 * k));
            scene.visemes[v][k] = w;
        }
    return scene;
}

std::expected<std::vector<SycRecord>, Error> parse_syc(Bytes bytes)
{
    Reader const r(bytes);
    if (r.size() <= 143)
        return std::unexpected(Error::Truncated);
    QUELVARA_TRY_ASSIGN(stored, r.u32(140));
    // From this value on, adding 144 would no longer fit in 32 bits.
    if (stored >= 0xFFFFFF70u)
        return std::unexpected(Error::Truncated);
    std::uint64_t const start = std::uint64_t(stored) + 144;
    QUELVARA_TRY_ASSIGN(count, r.u32(32));
    // A successful result therefore holds at least two records.
    if (count <= 1)
        return std::unexpected(Error::BadCount);
    // Exact, unlike count_fits. With a stored offset of 0 and 10 records, the file needs at least
    // 144 + 120 = 264 bytes.
    if (start + 12 * std::uint64_t(count) > r.size())
        return std::unexpected(Error::Truncated);
    std::vector<SycRecord> out;
    out.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        QUELVARA_TRY_ASSIGN(time, r.i32(start + 12 * std::uint64_t(k)));
        QUELVARA_TRY_ASSIGN(viseme, r.i32(start + 12 * std::uint64_t(k) + 4));
        out.push_back({ time, viseme });
    }
    return out;
}

std::expected<HeadTexture, Error> HeadTexture::parse(Bytes bytes)
{
    // The dereference and the subspan below rely on this single test. The minimum is 28 + 32768 +
    // 65536 = 98332 bytes, and bytes beyond it are ignored.
    if (bytes.size() < kTextureMinSize)
        return std::unexpected(Error::Truncated);
    HeadTexture texture;
    texture.shades.resize(kShadeCount);
    for (std::size_t i = 0; i < kShadeCount; ++i)
        texture.shades[i] = *quelvara_base::read_u32le(bytes, 28 + 4 * i);
    auto const pixels = bytes.subspan(28 + 4 * kShadeCount, kTexturePixels);
    texture.pixels.assign(pixels.begin(), pixels.end());
    return texture;
}

} // namespace quelvara_data::head
