// Game 1's players file and checkpoints, each laid out by one routine that
// both reads and writes it field by field.
#include "quelvara_engine/services/saves.h"
#include "quelvara_base/decimal.h"

#include "quelvara_base/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quelvara_engine::saves {

namespace {

// ---------------------------------------------------------------- field io

// Reads fields out of a file of checked size, or writes them into a
// zero-filled picture of it: the layout routines below serve both ways.
// Offsets are fixed by the layouts and the size is checked before any field
// is touched, so no access leaves the buffer.
class FieldIo {
public:
    // A reader has an empty output span, so a layout must write only through a FieldIo made by
    // writer.
    static FieldIo reader(Bytes in) { return FieldIo(in, {}, true); }
    static FieldIo writer(std::span<std::uint8_t> out) { return FieldIo(out, out, false); }

    bool reading() const { return m_reading; }

    // Fields are little-endian whatever the host, and the width comes from the member's type, so
    // changing that type changes the file layout. The bytes 2C 01 00 00 read as 44 + 256 = 300.
    // The shifts work on the unsigned type to keep the sign out of them.
    template <class T>
    void number(std::size_t offset, T& value)
    {
        using U = std::make_unsigned_t<T>;
        if (reading()) {
            U v = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i)
                v = static_cast<U>(v | (U(m_in[offset + i]) << (8 * i)));
            value = static_cast<T>(v);
        } else {
            auto v = static_cast<U>(value);
            for (std::size_t i = 0; i < sizeof(T); ++i)
                m_out[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

    // The array's own length is the number of bytes copied. The field is not const because reading
    // fills it, which is why both to_bytes methods lay out a copy.
    template <std::size_t N>
    void bytes(std::size_t offset, std::array<std::uint8_t, N>& field)
    {
        if (reading())
            std::memcpy(field.data(), m_in.data() + offset, N);
        else
            std::memcpy(m_out.data() + offset, field.data(), N);
    }

    // A signed 32-bit element count before a list: read, a negative count
    // is 0 and one above `max` is `max`, and the list is sized to it;
    // written, the list is cut to `max`. Gives the elements to lay out.
    template <class T>
    std::size_t count(std::size_t offset, std::vector<T>& list, std::size_t max)
    {
        std::int32_t stored = 0;
        if (reading()) {
            number(offset, stored);
            // The sign is tested before the cast, since -1 as a size would become huge and be cut
            // to `max` instead of 0.
            std::size_t n = stored < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(stored), max);
            list.assign(n, T {});
            return n;
        }
        std::size_t n = std::min(list.size(), max);
        stored = static_cast<std::int32_t>(n);
        number(offset, stored);
        return n;
    }

private:
    FieldIo(Bytes in, std::span<std::uint8_t> out, bool reading) : m_in(in), m_out(out), m_reading(reading) { }
    Bytes m_in;
    std::span<std::uint8_t> m_out;
    bool m_reading;
};

// ---------------------------------------------------------------- players file

struct PlayersLayout {
    bool sixth;       // the sixth name slot is stored
    std::size_t n;    // entries of the two arrays
    std::size_t size() const { return kSlotCount * kNameSize + (sixth ? kNameSize : 0) + 2 * n; }
};

// The exact size is the only thing that tells the three layouts apart; any other size is refused
// before a field is read.
std::optional<PlayersLayout> layout_of_size(std::size_t size)
{
    switch (size) {
    case kPlayersSmall: return PlayersLayout { false, 5 };
    case kPlayersMiddle: return PlayersLayout { false, 6 };
    case kPlayersLarge: return PlayersLayout { true, 6 };
    default: return std::nullopt;
    }
}

// The order is the five names, the sixth if stored, all numbers, then all letters. Both arrays
// advance one byte per entry. With five entries, the sixth element of each array is not touched.
void lay_out(FieldIo& io, Players& p, PlayersLayout layout)
{
    std::size_t at = 0;
    for (auto& slot : p.names) {
        io.bytes(at, slot);
        at += kNameSize;
    }
    if (layout.sixth) {
        // Reading must create the sixth slot before it is filled. Writing finds it there, as
        // Players::to_bytes sets `layout.sixth` from its presence.
        if (io.reading())
            p.sixth.emplace();
        io.bytes(at, *p.sixth);
        at += kNameSize;
    }
    for (std::size_t i = 0; i < layout.n; ++i)
        io.number(at + i, p.numbers[i]);
    at += layout.n;
    for (std::size_t i = 0; i < layout.n; ++i)
        io.number(at + i, p.letters[i]);
}

// A longer name is cut to kNameMax bytes. The rest of the slot stays zero, and name_in stops at
// the first zero.
NameSlot slot_of(std::string_view name)
{
    NameSlot slot {};
    std::size_t n = std::min(name.size(), kNameMax);
    std::memcpy(slot.data(), name.data(), n);
    return slot;
}

std::string name_in(NameSlot const& slot)
{
    auto end = std::find(slot.begin(), slot.end(), std::uint8_t { 0 });
    return std::string(slot.begin(), end);
}

// ---------------------------------------------------------------- checkpoint

constexpr std::size_t kInventoryAt = 287;
constexpr std::size_t kRecordSize = 9;
constexpr std::size_t kGuestsAt = 2089;
constexpr std::size_t kHiddenAt = 2110;

// Lists keep fixed room in the file, so the fields behind them never move. Entries past a list's
// count are not read, and are zeros when written.
void lay_out(FieldIo& io, Checkpoint& c)
{
    io.bytes(0, c.wam_path);
    io.number(260, c.chapter);
    io.number(261, c.flag);
    io.number(262, c.zero);
    io.number(266, c.pending_place);
    io.number(270, c.pending_place_again);
    io.number(274, c.current_place);
    io.number(278, c.kept_place);
    io.number(282, c.current_place_again);
    io.number(286, c.perso_counter);
    std::size_t records = io.count(kInventoryAt, c.inventory, kMaxInventory);
    for (std::size_t i = 0; i < records; ++i) {
        std::size_t at = kInventoryAt + 4 + i * kRecordSize;
        io.number(at, c.inventory[i].icon);
        io.number(at + 1, c.inventory[i].object);
        io.number(at + 5, c.inventory[i].state);
    }
    io.bytes(561, c.counters);
    for (std::size_t k = 0; k < kScriptValues; ++k)
        io.number(2061 + 4 * k, c.values[k]);
    io.number(kGuestsAt, c.guest_count);
    // Each guest takes 5 bytes, the id first and the sprite in the last one: guest 0 lies at 2090
    // and 2094, guest 3 at 2105 and 2109, just before kHiddenAt.
    for (std::size_t g = 0; g < kGuestCount; ++g) {
        io.number(kGuestsAt + 1 + 5 * g, c.guests[g].id);
        io.number(kGuestsAt + 5 + 5 * g, c.guests[g].sprite);
    }
    std::size_t hidden = io.count(kHiddenAt, c.hidden, kMaxHidden);
    for (std::size_t i = 0; i < hidden; ++i)
        io.number(kHiddenAt + 4 + 2 * i, c.hidden[i]);
    io.number(2626, c.subtitles);
    io.number(2630, c.panorama_mode);
    io.number(2634, c.volumes);
    io.number(2638, c.disc);
}

// The byte is taken as a code point, so a letter above 127 becomes two bytes of UTF-8.
// checkpoint_name and checkpoint_chapter both use this, so their names agree.
void append_letter(std::string& out, std::uint8_t letter)
{
    quelvara_base::append_utf8(out, static_cast<char32_t>(letter));
}

} // namespace

// ---------------------------------------------------------------- Players

Players Players::fresh(std::string_view placeholder)
{
    Players p;
    // Cut just as slot_of cuts names; otherwise is_new_row would never match a placeholder longer
    // than kNameMax.
    p.placeholder = std::string(placeholder.substr(0, std::min(placeholder.size(), kNameMax)));
    p.names[0] = slot_of(p.placeholder);
    p.letters = { 'a', 'b', 'c', 'd', 'e', 0 };
    return p;
}

std::optional<Players> Players::read_rows(Bytes file, std::string_view placeholder, bool empty_ends)
{
    auto layout = layout_of_size(file.size());
    if (!layout)
        return std::nullopt;
    Players p = fresh(placeholder);
    // Clears the defaults from fresh, so that the entry a five-entry file does not store reads as
    // 0.
    p.numbers.fill(0);
    p.letters.fill(0);
    FieldIo io = FieldIo::reader(file);
    lay_out(io, p, *layout);
    // Rows run up to and including the first new row: two players followed by the placeholder give
    // 3. With `empty_ends`, an empty name ends them as well. When nothing ends them, all five
    // count.
    p.rows = 5;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        if (p.is_new_row(slot) || (empty_ends && p.names[slot][0] == 0)) {
            p.rows = static_cast<std::uint8_t>(slot + 1);
            break;
        }
    }
    return p;
}

std::vector<std::uint8_t> Players::to_bytes() const
{
    // A stored sixth name always brings six entries, whatever `five_entries` says.
    PlayersLayout layout { sixth.has_value(), five_entries && !sixth ? std::size_t { 5 } : std::size_t { 6 } };
    std::vector<std::uint8_t> out(layout.size(), 0);
    Players copy = *this;
    FieldIo io = FieldIo::writer(out);
    lay_out(io, copy, layout);
    return out;
}

std::string Players::name(std::size_t slot) const
{
    if (slot < kSlotCount)
        return name_in(names[slot]);
    if (slot == kSlotCount && sixth)
        return name_in(*sixth);
    return {};
}

bool Players::is_new_row(std::size_t slot) const { return slot < kSlotCount && name(slot) == placeholder; }

std::size_t Players::player_count() const
{
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < std::min<std::size_t>(rows, kSlotCount); ++slot)
        count += is_new_row(slot) ? 0 : 1;
    return count;
}

std::size_t Players::store_in_last_row(std::string_view new_name)
{
    // With 3 rows the name goes into slot 2, slot 3 becomes the new row and `rows` is 4. With 5
    // rows slot 4 is replaced and no new row follows.
    std::size_t slot = std::clamp<std::size_t>(rows, 1, kSlotCount) - 1;
    names[slot] = slot_of(new_name);
    if (rows < kSlotCount) {
        names[rows] = slot_of(placeholder);
        ++rows;
    }
    return slot;
}

std::string Players::checkpoint_name(std::size_t slot, std::uint8_t chapter) const
{
    return saves::checkpoint_name(letters[std::min<std::size_t>(slot, 5)], chapter);
}

std::optional<std::uint8_t> Players::delete_player(std::size_t slot)
{
    rows = std::clamp<std::uint8_t>(rows, 1, kSlotCount);
    if (slot >= rows || is_new_row(slot))
        return std::nullopt;
    std::uint8_t letter = letters[slot];
    // Must be worked out before the shift below, which moves the rows it looks at.
    bool all_five = rows == kSlotCount && !is_new_row(4);
    for (std::size_t s = slot; s + 1 < kSlotCount; ++s) {
        names[s] = names[s + 1];
        numbers[s] = numbers[s + 1];
        letters[s] = letters[s + 1];
    }
    if (sixth)
        names[4] = slot_of(name_in(*sixth));
    // The freed letter goes to the last slot, so the letters stay distinct and it can serve a
    // later player: deleting slot 1 from a b c d e leaves a c d e b.
    letters[4] = letter;
    numbers[4] = 0;
    std::size_t old_last = rows - 1u;
    if (all_five) {
        // Five real players leave four and a new row in slot 4, so `rows` stays 5.
        names[4] = slot_of(placeholder);
    } else if (!sixth && !five_entries) {
        // The new row has moved up with the shift, so everything from the old last row on is
        // cleared: two players and a new row, less one player, leave 2 rows.
        for (std::size_t s = old_last; s < kSlotCount; ++s)
            names[s] = NameSlot {};
        --rows;
    } else {
        names[4] = NameSlot {};
        names[old_last] = rows == kSlotCount ? slot_of(placeholder) : NameSlot {};
        if (!five_entries) {
            // `rows` is still the old count here, so the loop starts behind `old_last` and spares
            // what was just put there.
            for (std::size_t s = rows; s < kSlotCount; ++s)
                names[s] = NameSlot {};
        }
        --rows;
    }
    return letter;
}

// ---------------------------------------------------------------- entry names

std::string checkpoint_name(std::uint8_t letter, std::uint8_t chapter)
{
    std::string name = "p";
    append_letter(name, letter);
    name += std::to_string(chapter);
    name += ".gam";
    return name;
}

// Reverses checkpoint_name without regard to ASCII case: "PA12.GAM" with the letter 'a' gives 12.
std::optional<std::uint8_t> checkpoint_chapter(std::string_view entry, std::uint8_t letter)
{
    std::string name = quelvara_base::ascii_lowercase(entry);
    std::string prefix = "p";
    append_letter(prefix, static_cast<std::uint8_t>(quelvara_base::ascii_lower(static_cast<char>(letter))));
    constexpr std::string_view kSuffix = ".gam";
    // The length test comes first so that prefix and suffix cannot overlap and the subtraction
    // below cannot wrap.
    if (name.size() < prefix.size() + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix))
        return std::nullopt;
    std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - kSuffix.size());
    auto value = quelvara_base::parse_decimal(digits, 255);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::string epi_episode_name(Bytes text, std::size_t n) { return epi_episode_line(text, n).value_or(std::string()); }

std::optional<std::string> epi_episode_line(Bytes text, std::size_t n)
{
    if (n <= 1)
        return std::string();
    std::size_t line = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        auto cr = std::find(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), std::uint8_t { '\r' });
        auto end = static_cast<std::size_t>(cr - text.begin());
        if (line == n)
            return std::string(text.begin() + static_cast<std::ptrdiff_t>(at), cr);
        if (cr == text.end())
            break;
        // Skips the CR and the byte after it, whatever that is. The minimum keeps `at` inside the
        // text when the CR is its last byte.
        at = std::min(text.size(), end + 2);
        ++line;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- Checkpoint

std::optional<Checkpoint> Checkpoint::parse(Bytes bytes)
{
    // lay_out uses fixed offsets with no checks of its own, so this test is what keeps its reads
    // inside the buffer.
    if (bytes.size() != kCheckpointSize)
        return std::nullopt;
    Checkpoint c;
    FieldIo io = FieldIo::reader(bytes);
    lay_out(io, c);
    return c;
}

std::vector<std::uint8_t> Checkpoint::to_bytes() const
{
    std::vector<std::uint8_t> out(kCheckpointSize, 0);
    Checkpoint copy = *this;
    FieldIo io = FieldIo::writer(out);
    lay_out(io, copy);
    return out;
}

// The path ends at its first zero byte, or at the array's end when it has none. Either separator
// is accepted: "dir\a1.wam" gives "A1.WAM".
std::string Checkpoint::wam_name() const
{
    auto end = std::find(wam_path.begin(), wam_path.end(), std::uint8_t { 0 });
    std::string path(wam_path.begin(), end);
    auto cut = path.find_last_of("\\/");
    if (cut != std::string::npos)
        path.erase(0, cut + 1);
    return quelvara_base::ascii_uppercase(path);
}

void Checkpoint::set_wam_path(std::string_view path)
{
    // Cleared first, so that a shorter path leaves no tail of the earlier one behind; a path over
    // kWamPathBytes is cut.
    wam_path.fill(0);
    std::memcpy(wam_path.data(), path.data(), std::min(path.size(), kWamPathBytes));
}

} // namespace quelvara_engine::saves
