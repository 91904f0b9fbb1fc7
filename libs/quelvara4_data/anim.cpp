// Reading "anim.anim": the header, the bounded inflate and the tile and
// pick mesh records.
#include "quelvara4_data/anim.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/text.h"
#include "quelvara_base/try.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

namespace quelvara4_data::anim {

namespace {

using Kind = AnimError::Kind;

std::unexpected<AnimError> truncated() { return std::unexpected(AnimError { Kind::Truncated, 0 }); }

// Reads the inflated animation; every read checks the bytes that remain.
class Cursor {
public:
    // The cursor only views the bytes, so the buffer must outlive it.
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }

    // The position advances only after a successful check, so it never passes the end and this
    // subtraction cannot wrap.
    std::uint64_t remaining() const { return m_bytes.size() - m_pos; }
    std::size_t position() const { return m_pos; }

    std::expected<std::uint32_t, AnimError> u32()
    {
        auto v = quelvara_base::read_u32le(m_bytes, m_pos);
        if (!v)
            return truncated();
        m_pos += 4;
        return *v;
    }
    std::expected<float, AnimError> f32()
    {
        auto v = quelvara_base::read_f32le(m_bytes, m_pos);
        if (!v)
            return truncated();
        m_pos += 4;
        return *v;
    }
    // A u32 count checked against the bytes left at `size` bytes an element.
    std::expected<std::uint32_t, AnimError> count(std::uint64_t size)
    {
        auto n = u32();
        if (!n)
            return n;
        // The product is taken in 64 bits: a count of 0x40000000 at 4 bytes each is 2^32, which
        // would wrap to 0 in 32 bits and pass the test. Checking here also keeps the callers from
        // allocating more elements than the remaining bytes can hold.
        if (std::uint64_t(*n) * size > remaining())
            return truncated();
        return *n;
    }
    std::expected<std::string, AnimError> name()
    {
        auto n = count(1);
        if (!n)
            return std::unexpected(n.error());
        // The length counts raw bytes, one per Latin-1 character; the UTF-8 result can be longer.
        std::string_view raw(reinterpret_cast<char const*>(m_bytes.data() + m_pos), *n);
        m_pos += *n;
        return quelvara_base::latin1_to_utf8(raw);
    }
    std::expected<std::vector<std::uint32_t>, AnimError> u32s()
    {
        auto n = count(4);
        if (!n)
            return std::unexpected(n.error());
        std::vector<std::uint32_t> out(*n);
        for (auto& v : out)
            v = *u32();
        return out;
    }
    std::expected<std::vector<Vec2>, AnimError> vec2s()
    {
        auto n = count(8);
        if (!n)
            return std::unexpected(n.error());
        std::vector<Vec2> out(*n);
        for (auto& v : out)
            v = { *f32(), *f32() };
        return out;
    }
    std::expected<std::vector<Vec3>, AnimError> vec3s()
    {
        auto n = count(12);
        if (!n)
            return std::unexpected(n.error());
        std::vector<Vec3> out(*n);
        for (auto& v : out) {
            float x = *f32();
            float y = *f32();
            float z = *f32();
            v = { x, y, z };
        }
        return out;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

} // namespace

std::string message(AnimError const& error)
{
    switch (error.kind) {
    case Kind::OuterVersion: return "zlib stream version " + std::to_string(error.value) + ", only 1 is read";
    case Kind::InnerVersion: return "animation version " + std::to_string(error.value) + ", only 1 is read";
    case Kind::Truncated: return "animation truncated";
    case Kind::ZlibBroken: return "animation's zlib stream broken";
    case Kind::TrailingBytes: return std::to_string(error.value) + " bytes after the animation";
    }
    // Reached only when `kind` holds a value outside the enumeration.
    return "animation truncated";
}

// Succeeds only if the stream ends properly after exactly `length` bytes; a shorter, longer or
// damaged stream gives nullopt. A length of 0 skips the loop and leaves the decision to the
// spare-byte check.
std::optional<std::vector<std::uint8_t>> inflate_exact(std::span<const std::uint8_t> stream, std::uint32_t length)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    // The output grows with what the stream gives, never past the declared
    // length, so a hostile length costs nothing until the stream fills it.
    std::vector<std::uint8_t> out;
    std::size_t const chunk = 1 << 16;
    zs.next_in = const_cast<Bytef*>(stream.data());
    // zlib counts its input in a uInt, so the size is capped at the 32-bit maximum before the
    // cast.
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(stream.size(), UINT32_MAX));
    int status = Z_OK;
    while (status == Z_OK && out.size() < length) {
        // The last piece is cut to what is still missing: a length of 70000 is filled as 65536 and
        // then 4464 bytes.
        std::size_t grow = std::min<std::size_t>(chunk, length - out.size());
        std::size_t at = out.size();
        out.resize(at + grow);
        zs.next_out = out.data() + at;
        zs.avail_out = static_cast<uInt>(grow);
        status = inflate(&zs, Z_NO_FLUSH);
        // inflate may leave part of the new space unused, so the vector is trimmed to the bytes
        // really written; its size then serves as the progress count for the loop.
        out.resize(at + grow - zs.avail_out);
        if (status == Z_BUF_ERROR && zs.avail_out != 0)
            break; // the input ran out before the stream ended
    }
    if (status == Z_OK && out.size() == length) {
        // Full: the stream must end here without another byte.
        std::uint8_t spare = 0;
        zs.next_out = &spare;
        zs.avail_out = 1;
        // zlib can fill the output before it has processed the end of the stream, so one more call
        // is needed to reach Z_STREAM_END. If that call writes the spare byte, the stream holds
        // more than was declared.
        status = inflate(&zs, Z_NO_FLUSH);
        if (zs.avail_out == 0)
            status = Z_DATA_ERROR;
    }
    // Releases zlib's state before either return below.
    inflateEnd(&zs);
    // Both tests are needed, as a stream can end properly and still deliver fewer bytes than
    // declared.
    if (status != Z_STREAM_END || out.size() != length)
        return std::nullopt;
    return out;
}

std::expected<Anim, AnimError> Anim::parse(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return truncated();
    // The version is tested before the header length, so a short file of another version is
    // reported by its version and not as truncated.
    if (bytes[0] != 1)
        return std::unexpected(AnimError { Kind::OuterVersion, bytes[0] });
    // The outer header is 9 bytes: the version byte, the packed size at 1 and the inflated size at
    // 5. Past this test the two reads cannot fail, and subtracting 9 cannot wrap.
    if (bytes.size() < 9)
        return truncated();
    std::uint32_t packed = *quelvara_base::read_u32le(bytes, 1);
    std::uint32_t raw = *quelvara_base::read_u32le(bytes, 5);
    if (bytes.size() - 9 < packed)
        return truncated();
    auto inflated = inflate_exact(bytes.subspan(9, packed), raw);
    // A wrong inflated size ends up here as well, since inflate_exact does not tell its failures
    // apart.
    if (!inflated)
        return std::unexpected(AnimError { Kind::ZlibBroken, 0 });
    return parse_raw(*inflated);
}

std::expected<Anim, AnimError> Anim::parse_raw(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return truncated();
    if (bytes[0] != 1)
        return std::unexpected(AnimError { Kind::InnerVersion, bytes[0] });
    // Nine bytes cover the version, the head value and the tile count, so the direct read of the
    // head value below cannot fail.
    if (bytes.size() < 9)
        return truncated();
    Cursor c(bytes.subspan(1));
    Anim anim;
    anim.head_value = *c.u32();
    // The smallest tile takes 8 bytes, an empty name's length and a range count of 0. Counting at
    // that size bounds the reserve by the data present: 800 bytes left allow at most 100 tiles.
    QUELVARA_TRY_ASSIGN(tile_count, c.count(8));
    anim.tiles.reserve(tile_count);
    for (std::uint32_t t = 0; t < tile_count; ++t) {
        AnimTile tile;
        QUELVARA_TRY_ASSIGN(name, c.name());
        tile.name = std::move(name);
        // A range needs at least 16 bytes: its value and the three counts of its points,
        // coordinates and indices.
        QUELVARA_TRY_ASSIGN(range_count, c.count(16));
        tile.ranges.reserve(range_count);
        for (std::uint32_t r = 0; r < range_count; ++r) {
            TileRange range;
            QUELVARA_TRY_ASSIGN(value, c.u32());
            QUELVARA_TRY_ASSIGN(points, c.vec3s());
            QUELVARA_TRY_ASSIGN(coords, c.vec2s());
            QUELVARA_TRY_ASSIGN(indices, c.u32s());
            range.value = value;
            range.points = std::move(points);
            range.coords = std::move(coords);
            range.indices = std::move(indices);
            tile.ranges.push_back(std::move(range));
        }
        anim.tiles.push_back(std::move(tile));
    }
    // A pick mesh has no coordinates, so its minimum is 12 bytes: the value and two counts.
    QUELVARA_TRY_ASSIGN(pick_count, c.count(12));
    anim.picks.reserve(pick_count);
    for (std::uint32_t k = 0; k < pick_count; ++k) {
        PickMesh mesh;
        QUELVARA_TRY_ASSIGN(value, c.u32());
        QUELVARA_TRY_ASSIGN(points, c.vec3s());
        QUELVARA_TRY_ASSIGN(indices, c.u32s());
        mesh.value = value;
        mesh.points = std::move(points);
        mesh.indices = std::move(indices);
        anim.picks.push_back(std::move(mesh));
    }
    // The records must use up the data exactly; the error carries the number of bytes left over.
    if (c.remaining() != 0)
        return std::unexpected(AnimError { Kind::TrailingBytes, c.remaining() });
    return anim;
}

} // namespace quelvara4_data::anim
