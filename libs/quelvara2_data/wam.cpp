// World files of games 2 to 5: header, chunk walk and click-zone tests.
#include "quelvara2_data/wam.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara2_data::wam {

namespace {

using quelvara_base::Bytes;
constexpr std::string_view kWamLog = "quelvara2_data::wam";
constexpr std::size_t kHeaderSize = 32;
// The upper 24 bits of a chunk id must equal this tag, and the low byte is the kind: 0xDEC0DE02
// starts a place.
constexpr std::uint32_t kChunkTag = 0xDEC0DE;

// Chunk kinds (low byte of a chunk id).
enum Kind : std::uint8_t {
    End = 1,
    PlaceKind = 2,
    ViewKind = 3,
    DestinationKind = 4,
    ZoneKind = 5,
    SoundKind = 6,
    LinkKind = 7,
    AmbientKind = 11,
    ShortNames = 12,
    PointKind = 13,
    EntityKind = 14,
    StateKind = 15,
    TextKind = 16,
};

// Every read below is within a body whose length was checked against the table.
std::uint32_t u32(Bytes b, std::size_t o) { return quelvara_base::read_u32le(b, o).value_or(0); }
std::int32_t i32(Bytes b, std::size_t o) { return quelvara_base::read_i32le(b, o).value_or(0); }
float f32(Bytes b, std::size_t o) { return quelvara_base::read_f32le(b, o).value_or(0.0f); }
// The readers above fall back to zero, but subspan has no such fallback: the field must lie wholly
// inside the body, so a caller checks the length first.
std::string name_at(Bytes b, std::size_t o, std::size_t width) { return cstr(b.subspan(o, width)); }

// One number of the version text: spaces, a sign, digits, ending before byte 31.
std::uint32_t version_part(Bytes header, std::size_t pos)
{
    // The scan stops at the first byte that is not a digit. Without digits the result is 0.
    constexpr std::size_t kEnd = 31;
    while (pos < kEnd && header[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < kEnd && (header[pos] == '+' || header[pos] == '-')) {
        negative = header[pos] == '-';
        ++pos;
    }
    std::uint32_t value = 0;
    while (pos < kEnd && header[pos] >= '0' && header[pos] <= '9') {
        value = value * 10u + std::uint32_t(header[pos] - '0');
        ++pos;
    }
    // The negative value is kept modulo 2^32, which still gives the right sum in read_version:
    // integer 1 and fraction -5 make 100 - 5 = 95.
    return negative ? 0u - value : value;
}

std::int32_t read_version(Bytes header)
{
    // The integer part starts at byte 5 and the fraction after the first dot found from byte 3 on;
    // with no dot the fraction is read from byte 6.
    std::size_t fraction_at = 6;
    for (std::size_t i = 3; i < kHeaderSize; ++i) {
        if (header[i] == '.') {
            fraction_at = i + 1;
            break;
        }
    }
    std::uint32_t integer = version_part(header, 5);
    // A dot in the header's last byte puts fraction_at at 32, outside the header, so the fraction
    // is then 0.
    std::uint32_t fraction = fraction_at < kHeaderSize ? version_part(header, fraction_at) : 0;
    // The fraction is added as a whole number, not as decimals: "1.20" gives 120, while "1.5"
    // gives 105.
    return std::int32_t(integer * 100u + fraction);
}

// Chunks carry no parent reference; they belong to the latest place and its latest view. A new
// place has no views yet, so this is false until its first view arrives, and nothing slips into
// the previous place.
bool has_last_view(Wam const& w) { return !w.places.empty() && !w.places.back().views.empty(); }

// Builds what one chunk holds; false when the chunk is skipped.
bool apply_chunk(Wam& w, std::uint8_t kind, Bytes body)
{
    // Each case checks the body length and the needed parent before it reads or stores anything,
    // so a skipped chunk leaves the Wam unchanged. The order of chunks in the file therefore
    // decides the nesting.
    std::size_t const n = body.size();
    switch (kind) {
    case PlaceKind: {
        if (n != 20)
            return false;
        w.places.push_back(Place { name_at(body, 0, 16), i32(body, 16), {}, {} });
        return true;
    }
    case ViewKind: {
        if ((n != 28 && n != 32) || w.places.empty())
            return false;
        View v;
        v.name = name_at(body, 0, 16);
        v.number = i32(body, 16);
        // The longer form inserts one number before the pair, which moves the pair from byte 20 to
        // byte 24.
        std::size_t pair_at = 20;
        if (n == 32) {
            v.has_extra = true;
            v.extra = i32(body, 20);
            pair_at = 24;
        }
        v.pair = { u32(body, pair_at), u32(body, pair_at + 4) };
        w.places.back().views.push_back(std::move(v));
        return true;
    }
    case DestinationKind: {
        if (n != 44 || !has_last_view(w))
            return false;
        Destination d;
        d.name = name_at(body, 0, 16);
        d.view = i32(body, 16);
        d.value_20 = i32(body, 20);
        d.mode = i32(body, 24);
        d.turn_yaw = f32(body, 28);
        d.turn_pitch = f32(body, 32);
        d.arrive_yaw = f32(body, 36);
        d.arrive_pitch = f32(body, 40);
        w.places.back().views.back().destinations.push_back(std::move(d));
        return true;
    }
    case ZoneKind: {
        if ((n != 8 && n != 40) || !has_last_view(w))
            return false;
        Zone z;
        z.kind = i32(body, 0);
        z.id = i32(body, 4);
        // The 8-byte form leaves the name unset, which differs from a name that is present but
        // empty.
        if (n == 40)
            z.name = name_at(body, 8, 32);
        w.places.back().views.back().zones.push_back(std::move(z));
        return true;
    }
    case SoundKind: {
        if (n != 16 || !has_last_view(w))
            return false;
        w.places.back().views.back().sounds.push_back({ u32(body, 0), u32(body, 4), u32(body, 8), u32(body, 12) });
        return true;
    }
    case LinkKind: {
        if (n != 28 || w.places.empty())
            return false;
        w.places.back().links.push_back(Link { { u32(body, 0), u32(body, 4) }, i32(body, 8), name_at(body, 12, 16) });
        return true;
    }
    case AmbientKind: {
        if (n != 124 && n != 132)
            return false;
        // The whole body is kept as well, including the number and name already taken from its
        // start.
        w.ambient_objects.push_back(AmbientObject { i32(body, 0), name_at(body, 4, 16), { body.begin(), body.end() } });
        return true;
    }
    case ShortNames: {
        if (n != 12 && n != 1052)
            return false;
        // Both names sit in the last 12 bytes whatever the form: at 0 and 6 in a 12-byte body, at
        // 1040 and 1046 in one of 1052. A later chunk of this kind replaces the earlier names.
        w.short_name_1 = name_at(body, n - 12, 6);
        w.short_name_2 = name_at(body, n - 6, 6);
        return true;
    }
    case PointKind: {
        if (n != 12 || !has_last_view(w) || w.places.back().views.back().zones.empty())
            return false;
        w.places.back().views.back().zones.back().points.push_back(Point { f32(body, 0), f32(body, 4), f32(body, 8) });
        return true;
    }
    case EntityKind: {
        if (n != 28 && n != 44 && n != 60)
            return false;
        Entity e;
        e.name = name_at(body, 0, 16);
        e.code = name_at(body, 16, 4);
        e.id = i32(body, 20);
        // The three lengths differ only in the width of this field: 0, 16 or 32 bytes. The kind
        // follows it directly, at byte 24, 40 or 56, and always fills the last four bytes.
        std::size_t const def_width = n - 28;
        if (def_width > 0)
            e.def_name = name_at(body, 24, def_width);
        e.kind = i32(body, 24 + def_width);
        w.entities.push_back(std::move(e));
        return true;
    }
    case StateKind: {
        if ((n != 32 && n != 40 && n != 48) || w.entities.empty())
            return false;
        // The lengths allowed above are multiples of 4, giving 8, 10 or 12 words with no bytes
        // left over.
        std::vector<std::uint32_t> record(n / 4);
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = u32(body, i * 4);
        w.entities.back().states.push_back(std::move(record));
        return true;
    }
    case TextKind: {
        if (n != 32 || !has_last_view(w) || w.places.back().views.back().destinations.empty())
            return false;
        w.places.back().views.back().destinations.back().texts.push_back(name_at(body, 0, 32));
        return true;
    }
    default:
        // Kinds 17 to 23 with 260 bytes are accepted but not stored; returning true keeps them out
        // of the skipped count.
        return kind >= 17 && kind <= 23 && n == 260;
    }
}

} // namespace

std::string_view message(WamError e)
{
    switch (e) {
    case WamError::Truncated:
        return "truncated WAM file";
    case WamError::NotWam:
        return "not a WAM file";
    }
    return "WAM error";
}

std::string cstr(std::span<const std::uint8_t> field)
{
    std::string out;
    // A name that fills its field needs no terminator, since the end of the span also ends it.
    // Each byte is taken as the code point of the same value, so 0xE9 becomes U+00E9 and the
    // result can be longer than the field.
    for (auto b : field) {
        if (b == 0)
            break;
        quelvara_base::append_utf8(out, char32_t(b));
    }
    return out;
}

std::expected<Wam, WamError> Wam::parse(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize)
        return std::unexpected(WamError::Truncated);
    for (std::size_t i = 0; i < 3; ++i) {
        // Setting bit 0x20 folds ASCII capitals to small letters, so "WAM" and "wam" both match.
        if ((bytes[i] | 0x20) != std::uint8_t("wam"[i]))
            return std::unexpected(WamError::NotWam);
    }
    Wam w;
    w.version = read_version(bytes.first(kHeaderSize));

    std::size_t pos = kHeaderSize;
    bool ended = false;
    // pos never passes the end, because a chunk is stepped over only after its length was checked;
    // the subtraction cannot wrap. Fewer than 8 bytes cannot hold an id and a length.
    while (bytes.size() - pos >= 8) {
        std::uint32_t const id = u32(bytes, pos);
        std::uint32_t const length = u32(bytes, pos + 4);
        // On a short body the walk stops with pos still at this chunk, which makes the file count
        // as cut. What was parsed before it is kept.
        if (!quelvara_base::range_fits(bytes.size(), pos + 8, length)) {
            quelvara_base::log::warn(kWamLog, "WAM chunk {:#x} at {:#x} cut short", id, pos);
            break;
        }
        Bytes body = bytes.subspan(pos + 8, length);
        std::size_t const next = pos + 8 + length;
        // A foreign tag is not an error: the chunk is counted and its length leads to the next
        // one.
        if ((id >> 8) != kChunkTag) {
            ++w.skipped;
        } else {
            std::uint8_t const kind = std::uint8_t(id & 0xFF);
            // The end chunk stops the walk whatever follows it, so trailing bytes do not mark the
            // file as cut.
            if (kind == End) {
                ended = true;
                break;
            }
            if (!apply_chunk(w, kind, body)) {
                ++w.skipped;
                quelvara_base::log::debug(kWamLog, "WAM chunk {:#x} of {} bytes skipped", id, length);
            }
        }
        pos = next;
    }
    // Bytes left before any end chunk are a chunk the file lost the rest of.
    w.cut = !ended && pos != bytes.size();
    return w;
}

void Wam::apply_names(NameLookup const& lookup)
{
    for (auto& e : entities) {
        // The range check also protects the table index below: kinds 1, 2 and 3 select sections 0,
        // 1 and 4.
        if (e.kind < 1 || e.kind > 3)
            continue;
        static constexpr int kSections[] = { 0, 1, 4 };
        auto r = lookup(kSections[e.kind - 1], e.def_name);
        // A failed lookup is only logged, and the id read from the file stays.
        if (r)
            e.id = *r;
        else
            quelvara_base::log::warn(kWamLog, "defnames.con: {}", r.error());
    }
    for (auto& p : places) {
        for (auto& v : p.views) {
            for (auto& z : v.zones) {
                // Only zones of kind 3 are resolved by name, in section 4, the same one that
                // entities of kind 3 use.
                if (z.kind != 3)
                    continue;
                auto r = lookup(4, z.name ? std::string_view(*z.name) : std::string_view());
                if (r)
                    z.id = *r;
                else
                    quelvara_base::log::warn(kWamLog, "defnames.con: {}", r.error());
            }
        }
    }
}

View const* Wam::view(std::int32_t number) const
{
    // If two views share a number, the first in file order wins. The pointer refers into the
    // vectors, so it is good only while places and their views are not changed or moved.
    for (auto const& p : places)
        for (auto const& v : p.views)
            if (v.number == number)
                return &v;
    return nullptr;
}

bool Zone::contains(double x, double y, double z) const
{
    std::size_t const n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        Point const& a = points[i];
        // The last point is joined to the first, closing the outline.
        Point const& b = points[i + 1 == n ? 0 : i + 1];
        double const ax = a.x, ay = a.y, az = a.z;
        double const bx = b.x, by = b.y, bz = b.z;
        // t1, t2 and t3 are the cross product of a and b: the normal of the plane through the
        // origin and this edge. The sign of its product with (x, y, z) tells the side. For a = (1,
        // 0, 0) and b = (0, 1, 0) the product is z, so 0.5 passes and -0.5 fails. Reversing the
        // order of the points flips the sign.
        double const t1 = ay * bz - az * by;
        double const t2 = az * bx - ax * bz;
        double const t3 = ax * by - ay * bx;
        double const product = x * t1 + y * t2 + z * t3;
        // A direction exactly on an edge counts as inside. Written as a negation, the test also
        // rejects NaN, which a plain "< 0.0" would let through.
        if (!(product >= 0.0))
            return false;
    }
    return true;
}

std::optional<std::size_t> pick(std::span<const Zone> zones, double x, double y, double z)
{
    // Where zones overlap, the earlier one is returned, so the order of the span is the priority.
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i].contains(x, y, z))
            return i;
    return std::nullopt;
}

std::string Entity::spw_name(EntityState const& s) const
{
    std::string out = code;
    // The low byte of the first word becomes one character. With code "AB" and words 65, 2, 7 and
    // 12 the name is "ABA2007012.SPW"; the width of three is a minimum, so larger numbers are not
    // cut.
    quelvara_base::append_utf8(out, char32_t(s.words[0] & 0xFF));
    out += fmt::format("{}{:03}{:03}.SPW", s.words[1], s.words[2], s.words[3]);
    return out;
}

std::vector<EntityState> Entity::state_records() const
{
    std::vector<EntityState> out;
    out.reserve(states.size());
    for (auto const& raw : states) {
        EntityState s;
        // Both lengths bound the copy: surplus words of a long record are dropped, and a short
        // record leaves the remaining words as EntityState initialises them.
        for (std::size_t i = 0; i < raw.size() && i < s.words.size(); ++i)
            s.words[i] = raw[i];
        out.push_back(s);
    }
    return out;
}

std::size_t Wam::footprint() const
{
    // Counts reserved capacity, not length, plus one for the terminator.
    auto const text = [](std::string const& s) { return s.capacity() + 1; };
    std::size_t n = sizeof(Wam) + text(short_name_1) + text(short_name_2);
    // A vector's elements are counted here by capacity, so the loops below add only what each
    // element owns beyond its own size. A new string or vector member needs its own term in this
    // sum.
    n += places.capacity() * sizeof(Place) + entities.capacity() * sizeof(Entity)
        + ambient_objects.capacity() * sizeof(AmbientObject);
    for (auto const& p : places) {
        n += text(p.name) + p.views.capacity() * sizeof(View) + p.links.capacity() * sizeof(Link);
        for (auto const& l : p.links)
            n += text(l.name);
        for (auto const& v : p.views) {
            n += text(v.name) + v.destinations.capacity() * sizeof(Destination) + v.zones.capacity() * sizeof(Zone)
                + v.sounds.capacity() * sizeof(v.sounds[0]);
            for (auto const& d : v.destinations) {
                n += text(d.name) + d.texts.capacity() * sizeof(std::string);
                for (auto const& t : d.texts)
                    n += text(t);
            }
            for (auto const& z : v.zones)
                n += (z.name ? text(*z.name) : 0) + z.points.capacity() * sizeof(Point);
        }
    }
    for (auto const& e : entities) {
        n += text(e.name) + text(e.code) + text(e.def_name) + e.states.capacity() * sizeof(e.states[0]);
        for (auto const& s : e.states)
            n += s.capacity() * sizeof(std::uint32_t);
    }
    for (auto const& a : ambient_objects)
        n += text(a.name) + a.record.capacity();
    return n;
}

} // namespace quelvara2_data::wam
