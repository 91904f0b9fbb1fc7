// Game 1's WAM world files and centre-of-view texts.
#include "quelvara_data/wam.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

#include <fmt/format.h>

#include <cstring>
#include <string>

namespace quelvara_data::wam {

namespace {

// Turns the bytes of a world file into a Wam, and the text of listener positions into a map.
// read_world goes through the world in one forward pass: a FieldReader hands out the fields in
// file order and the read_ helpers build records from them. The file stores no offsets, so a field
// read with the wrong width shifts everything behind it. The reader's ended flag is the sign that
// bytes ran out; read_world turns it into an Error, which Wam::read reports and Wam::parse drops.
// parse_centre_vue works apart from this and searches its text for words.
constexpr char kWamLog[] = "quelvara_data::wam";
constexpr std::size_t kNameSize = 13;
// The file gives no count for this table: once it begins, 8 slots of 18 bytes (1 + 2 + 2 + 13) are
// read, 144 bytes in all.
constexpr std::size_t kSubWamSlots = 8;
constexpr std::size_t kMaskWords = 17;

// Reads fields in order; a field past the end takes the bytes left followed
// by zeros and marks the data ended.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0)
        : m_bytes(bytes), m_pos(pos) { }

    // Stays false when the last field finishes exactly at the end and turns true once a field asks
    // for more, which is what tells a cut file from a whole one.
    bool ended() const { return m_ended; }
    // True when every byte was read and none was missing.
    bool at_end() const { return !m_ended && m_pos >= m_bytes.size(); }

    void take(std::uint8_t* out, std::size_t n)
    {
        // Testing the position first keeps the unsigned subtraction from wrapping when a reader
        // starts beyond the end. With 3 bytes left and n = 4, have is 3, the fourth byte becomes 0
        // and the data is marked ended.
        std::size_t have = m_pos < m_bytes.size() ? std::min(n, m_bytes.size() - m_pos) : 0;
        if (have)
            std::memcpy(out, m_bytes.data() + m_pos, have);
        std::memset(out + have, 0, n - have);
        if (have < n)
            m_ended = true;
        m_pos += have;
    }
    void skip(std::size_t n)
    {
        // Goes through take instead of adding to the position, so that a gap running past the end
        // marks the data ended as well.
        std::uint8_t scratch[64];
        while (n) {
            std::size_t k = std::min(n, sizeof scratch);
            take(scratch, k);
            n -= k;
        }
    }
    std::uint8_t u8()
    {
        std::uint8_t b;
        take(&b, 1);
        return b;
    }
    std::uint16_t u16()
    {
        std::uint8_t b[2];
        take(b, 2);
        // Low byte first, whatever the byte order of the machine: 0x34 0x12 gives 0x1234.
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t u32()
    {
        std::uint8_t b[4];
        take(b, 4);
        return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    }
    float f32()
    {
        std::uint32_t bits = u32();
        float f;
        // Copies the bits, since reading an integer through a float pointer would be undefined
        // behaviour.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    Name name()
    {
        std::uint8_t b[kNameSize];
        take(b, kNameSize);
        // The field uses up 13 bytes however short the name is. The name ends at its first 0 and
        // the bytes behind that are dropped; a name that fills all 13 needs no 0.
        std::size_t n = 0;
        while (n < kNameSize && b[n] != 0)
            ++n;
        return Name(reinterpret_cast<char const*>(b), n);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos;
    bool m_ended = false;
};

Place read_place(FieldReader& r)
{
    Place p;
    p.name = r.name();
    p.number = r.u16();
    p.kept = r.u8();
    // Counts are single bytes, so no list outgrows 255 records; records past
    // the end are read as zeros, as every other field.
    std::uint8_t exits = r.u8();
    // An exit takes 32 bytes: 13 for the film, 2 for the target, 1 kept and four floats.
    for (unsigned k = 0; k < exits; ++k) {
        Transition t;
        t.film = r.name();
        t.target = r.u16();
        t.kept = r.u8();
        t.yaw = r.f32();
        t.pitch = r.f32();
        t.arrival_yaw = r.f32();
        t.arrival_pitch = r.f32();
        p.transitions.push_back(std::move(t));
    }
    std::uint8_t zones = r.u8();
    for (unsigned k = 0; k < zones; ++k) {
        Zone z;
        z.x = r.u16();
        z.y = r.u16();
        // The two sizes are signed, unlike the corner: 0xFFFF is read as -1 here but would be
        // 65535 in x.
        z.width = static_cast<std::int16_t>(r.u16());
        z.height = static_cast<std::int16_t>(r.u16());
        z.id = r.u16();
        p.zones.push_back(z);
    }
    std::uint8_t refs = r.u8();
    for (unsigned k = 0; k < refs; ++k) {
        AmbientRef a;
        a.object = r.u8();
        // These 4 bytes lie between the object's id and the position. They are not kept, but must
        // be stepped over for x, y and z to be read from their own bytes.
        r.skip(4);
        a.x = r.f32();
        a.y = r.f32();
        a.z = r.f32();
        p.ambient_refs.push_back(a);
    }
    return p;
}

NpcEntry read_npc(FieldReader& r)
{
    NpcEntry n;
    r.skip(2);
    n.perso = r.u32();
    n.sprite = r.name();
    r.skip(11);
    for (unsigned w = 0; w < kMaskWords; ++w) {
        std::uint32_t word = r.u32();
        // The seventeenth word gives no places, yet its 4 bytes have to be consumed before the
        // rectangle can be read. The highest place number is therefore 32 * 15 + 31 = 511.
        if (w >= 16)
            continue;
        for (unsigned b = 0; b < 32; ++b) {
            if (w == 0 && b == 0)
                continue; // place 0 does not exist
            // Bit b of word w stands for place 32 * w + b, so bit 5 of word 2 gives place 69.
            // Walking words and bits upwards leaves the list sorted and without duplicates.
            if ((word >> b) & 1u)
                n.place_numbers.push_back(static_cast<std::uint16_t>(32 * w + b));
        }
    }
    for (auto& v : n.rect)
        v = static_cast<std::int16_t>(r.u16());
    return n;
}

// Reads a record of 100 bytes: 1 + 13 + 16 for id, name and values, 14 skipped, then 4 single
// bytes and four names of 13. The order of the reads is the file's layout and cannot be changed.
AmbientObject read_ambient_object(FieldReader& r)
{
    AmbientObject a;
    a.id = r.u8();
    a.name = r.name();
    for (auto& v : a.values)
        v = r.f32();
    r.skip(14);
    for (auto& b : a.bytes)
        b = r.u8();
    for (auto& s : a.sounds)
        s = r.name();
    return a;
}

} // namespace

// The pointer leads into the place's own list, so it holds only until that list changes or the
// place goes away.
Transition const* Place::find_transition(std::uint16_t target) const
{
    for (auto const& t : transitions)
        if (t.target == target)
            return &t;
    return nullptr;
}

namespace {

// Reads the world as far as its bytes go, and notes in `cut` the first
// record (or count) that needed bytes past the end. What is read does not
// depend on `cut`: the whole reader and the forgiving one read alike.
//
// A world that stops exactly where one of the tables after its places
// would begin is whole: the game's own reader takes each later table only
// while bytes remain, so a world written without its last tables plays as
// one whose tables are empty, and no count there promises a record that is
// missing. A table that was begun must hold all the records it counts.
Wam read_world(std::span<const std::uint8_t> bytes, std::optional<Error>& cut)
{
    Wam wam;
    // The place count sits in bytes 14 and 15, so 16 bytes are the least that can hold it. Record
    // 0 in the error says that the count itself is missing.
    if (bytes.size() < 16) {
        cut = Error { Table::Header, 0, 0 };
        return wam;
    }
    FieldReader r(bytes, 14);
    // Called after a record was read. Only the first cut is kept, as the zero-filled records after
    // it would otherwise move the reported position on. The result tells whether the data has
    // ended, not whether this call noted it.
    auto note = [&](Table table, std::size_t record, std::size_t count) {
        if (r.ended() && !cut)
            cut = Error { table, record, count };
        return r.ended();
    };
    std::uint16_t count = r.u16();
    for (unsigned k = 0; k < count; ++k) {
        Place p = read_place(r);
        quelvara_base::log::trace(kWamLog, "place {} '{}' trans={} zones={}", p.number, p.name, p.transitions.size(),
            p.zones.size());
        // The place is stored before the check, so parse still returns a cut place with zeros in
        // its missing fields. Leaving right after it matters because the count may be as high as
        // 65535.
        wam.places.push_back(std::move(p));
        if (note(Table::Places, k + 1, count))
            return wam;
    }
    if (r.at_end())
        return wam;
    for (std::size_t k = 0; k < kSubWamSlots; ++k) {
        r.skip(1);
        SubWam s;
        s.from = r.u16();
        s.to = r.u16();
        s.name = r.name();
        // A slot with from 0 is left out, which also drops the slots filled with zeros after a
        // cut; its bytes are read all the same to reach the next one.
        if (s.from != 0)
            wam.sub_wams.push_back(std::move(s));
        note(Table::SubWorlds, k + 1, kSubWamSlots);
    }
    if (r.ended() || r.at_end())
        return wam;
    std::uint8_t named = r.u8();
    note(Table::NamedFiles, 0, 0);
    for (unsigned k = 0; k < named; ++k) {
        std::uint8_t kind = r.u8();
        Name name = r.name();
        // If a kind comes up twice, the last name wins, while names keeps them all, other kinds
        // included. The move into names must stay behind these copies.
        if (kind == 1)
            wam.sprite_list = name;
        else if (kind == 2)
            wam.film_sprite_list = name;
        else if (kind == 3)
            wam.third_list = name;
        wam.names.push_back(std::move(name));
        note(Table::NamedFiles, k + 1, named);
    }
    if (r.ended() || r.at_end())
        return wam;
    std::uint8_t npcs = r.u8();
    note(Table::Characters, 0, 0);
    // A cut does not leave this loop: the entries still counted are added with zeros, at most 255
    // in all. The check after the loop then keeps the next table from being started.
    for (unsigned k = 0; k < npcs; ++k) {
        NpcEntry n = read_npc(r);
        quelvara_base::log::trace(kWamLog, "NPC perso={} sprite='{}'", n.perso, n.sprite);
        wam.npcs.push_back(std::move(n));
        note(Table::Characters, k + 1, npcs);
    }
    if (r.ended() || r.at_end())
        return wam;
    std::uint8_t objects = r.u8();
    note(Table::AmbientObjects, 0, 0);
    for (unsigned k = 0; k < objects; ++k) {
        wam.ambient_objects.push_back(read_ambient_object(r));
        note(Table::AmbientObjects, k + 1, objects);
    }
    return wam;
}

} // namespace

std::string message(Error const& error)
{
    auto record = [](Table table) -> std::string_view {
        switch (table) {
        case Table::Header:
            return "place";
        case Table::Places:
            return "place";
        case Table::SubWorlds:
            return "sub-world slot";
        case Table::NamedFiles:
            return "named file";
        case Table::Characters:
            return "character";
        case Table::AmbientObjects:
            return "ambient object";
        }
        return "record";
    };
    // A table's count comes before its records; the header ends with the place count.
    if (error.record == 0)
        return fmt::format("the file ends before its {} count", record(error.table));
    return fmt::format("the file ends inside {} {} of {}", record(error.table), error.record, error.count);
}

Wam Wam::parse(std::span<const std::uint8_t> bytes)
{
    std::optional<Error> cut;
    return read_world(bytes, cut);
}

std::expected<Wam, Error> Wam::read(std::span<const std::uint8_t> bytes)
{
    std::optional<Error> cut;
    // Reads to the end first and discards the result if a cut was noted, so the caller gets either
    // all the counted records or the position of the first cut.
    Wam wam = read_world(bytes, cut);
    if (cut)
        return std::unexpected(*cut);
    return wam;
}

std::vector<std::string> Wam::place_sound_files(Place const& place) const
{
    std::vector<std::string> files;
    for (auto const& ref : place.ambient_refs) {
        // The search runs on after a match, so of two objects with the same id the last is used,
        // as in AmbientSounds::object_of. A reference without an object adds nothing; two
        // references to one object list its files twice.
        AmbientObject const* found = nullptr;
        for (auto const& o : ambient_objects)
            if (o.id == ref.object)
                found = &o;
        if (!found)
            continue;
        for (auto const& s : found->sounds)
            if (!s.empty())
                files.push_back("WAV\\" + s);
    }
    return files;
}

// ---------------------------------------------------------------- centre-of-view text

double read_decimal(std::span<const std::uint8_t> bytes)
{
    return quelvara_formats::c_number::strtod(quelvara_base::as_text(bytes));
}

// Takes the text "frame 12 camera 1.5 2 -3" as key 12 with x = 1.5, y = 2 and z = -3, and stores
// (-2, 1.5, 3). Both words are matched in lower case only.
void parse_centre_vue(std::span<const std::uint8_t> text, std::map<std::int32_t, CentrePos>& centres)
{
    auto find = [&](std::string_view word, std::size_t from) -> std::optional<std::size_t> {
        if (word.size() > text.size())
            return std::nullopt;
        for (std::size_t i = from; i + word.size() <= text.size(); ++i)
            if (std::memcmp(text.data() + i, word.data(), word.size()) == 0)
                return i;
        return std::nullopt;
    };
    auto find_space = [&](std::size_t from) -> std::optional<std::size_t> {
        for (std::size_t i = from; i < text.size(); ++i)
            if (text[i] == ' ')
                return i;
        return std::nullopt;
    };
    auto number_at = [&](std::size_t at) { return at < text.size() ? read_decimal(text.subspan(at)) : 0.0; };

    std::size_t scan = 0;
    while (auto frame = find("frame", scan)) {
        // Steps over the five letters and one character behind them. When the text stops right at
        // the word, p lies one past the end, hence the bounds test before each access.
        std::size_t p = *frame + 6;
        while (p < text.size() && (text[p] == ' ' || (text[p] >= 9 && text[p] <= 13)))
            ++p;
        bool negative = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
            negative = text[p] == '-';
            ++p;
        }
        // Unsigned arithmetic makes a key with too many digits wrap instead of overflowing a
        // signed value, and lets 0u - key negate any value. Without digits the key is 0.
        std::uint32_t key = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            key = key * 10 + (text[p] - '0');
            ++p;
        }
        auto signed_key = static_cast<std::int32_t>(negative ? 0u - key : key);
        // The search goes on to the end of the text. If it finds no camera, no later frame can
        // have one either, so parsing ends here.
        auto camera = find("camera", std::min(p, text.size()));
        if (!camera)
            return;
        std::size_t x_at = *camera + 7;
        double x = number_at(x_at);
        auto y_space = find_space(x_at);
        double y = y_space ? number_at(*y_space + 1) : 0.0;
        std::size_t y_at = y_space ? *y_space + 1 : x_at;
        auto z_space = find_space(y_at);
        if (!y_space || !z_space) {
            // No complete triple: nothing stored; go on after the word.
            scan = *camera + 6;
            continue;
        }
        double z = number_at(*z_space + 1);
        // The axes change as in position_of of the ambient sounds, so that object and listener can
        // be subtracted from each other. A key that comes up again replaces the earlier position.
        centres[signed_key] = CentrePos { static_cast<float>(-y), static_cast<float>(x), static_cast<float>(-z) };
        scan = *z_space + 1;
    }
}

} // namespace quelvara_data::wam
