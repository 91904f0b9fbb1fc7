// Game-2 saves: the record's blocks, the run-length packing, the time stamp
// and the options record.
#include "quelvara2_data/save.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace quelvara2_data::save {

namespace {
// Converts saves between the fixed-size record in memory and the packed form on disk, and lays out
// time stamps and options as little-endian bytes. Reading recognises a packed file by its magic,
// checks the stated size, unpacks it and then measures whether its runs went past the end; any
// other file must be a bare record of exactly the right size. Block access goes by offsets summed
// from the size table, which relies on the record keeping its full length. Listing a save unpacks
// only its start.
constexpr std::array<std::uint8_t, 12> kZapMagic { 'Z', 'A', 'P', 'F', 'I', 'L', 'E', ' ', '1', '.', '0', 0 };

// Reads past the end give 0 rather than fail, which the unpacking walks count on for a cut file.
// The subtraction comes after the test of `at`, so it cannot wrap.
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at)
{
    if (at > b.size() || b.size() - at < 4)
        return 0;
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8
        | static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Has no bounds check: callers make sure that four bytes lie at `at`.
void put_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void push_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Twenty bytes are the whole header: 12 of magic, the value at 12 and the unpacked size at 16. The
// pairs start right after.
bool is_zap(std::span<const std::uint8_t> file)
{
    return file.size() >= 20 && std::equal(kZapMagic.begin(), kZapMagic.end(), file.begin());
}
} // namespace

// ---- Time stamp ----

SystemTime SystemTime::from_unix(std::int64_t seconds, std::uint16_t ms)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 are moved to the day below: -1 second
    // becomes day -1 with 86,399 seconds, 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil from days: 400-year eras of 146,097 days from 0000-03-01.
    std::int64_t z = days + 719468;
    // Rounds down for negative z as well, which keeps the day of the era, doe, within 0 to
    // 146,096.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days so that division by 365 gives the year of the era. For day 0, doe is
    // 135,080 and yoe is (135,080 - 92 + 3 - 0) / 365 = 369.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the year's end. Day 0 has doy 306,
    // so mp is 10, d is 1 and m is 1; January and February belong to the next calendar year, so
    // 1969 becomes 1970.
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    std::int64_t weekday = (days + 4) % 7;
    if (weekday < 0)
        weekday += 7;
    SystemTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint16_t>(m);
    t.day_of_week = static_cast<std::uint16_t>(weekday);
    t.day = static_cast<std::uint16_t>(d);
    t.hour = static_cast<std::uint16_t>(rest / 3600);
    t.minute = static_cast<std::uint16_t>(rest / 60 % 60);
    t.second = static_cast<std::uint16_t>(rest % 60);
    t.milliseconds = ms;
    return t;
}

SystemTime SystemTime::parse(std::span<const std::uint8_t, 16> b)
{
    auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(b[2 * i] | b[2 * i + 1] << 8); };
    return SystemTime { u16(0), u16(1), u16(2), u16(3), u16(4), u16(5), u16(6), u16(7) };
}

std::array<std::uint8_t, 16> SystemTime::to_bytes() const
{
    std::array<std::uint16_t, 8> v { year, month, day_of_week, day, hour, minute, second, milliseconds };
    std::array<std::uint8_t, 16> out {};
    for (std::size_t i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(v[i]);
        out[2 * i + 1] = static_cast<std::uint8_t>(v[i] >> 8);
    }
    return out;
}

// ---- Header ----

std::optional<SaveHeader> SaveHeader::parse(std::span<const std::uint8_t> b)
{
    if (b.size() < 48)
        return std::nullopt;
    SaveHeader h;
    for (std::size_t i = 0; i < 20 && b[i] != 0; ++i)
        h.wam.push_back(static_cast<char>(b[i]));
    h.chapter = static_cast<std::int32_t>(get_u32(b, 20));
    h.view = static_cast<std::int32_t>(get_u32(b, 24));
    h.time = SystemTime::parse(b.subspan<28, 16>());
    h.vignette = static_cast<std::int32_t>(get_u32(b, 44));
    return h;
}

// ---- Record ----

SaveData::SaveData()
    : m_bytes(kSaveSize, 0)
{
}

std::optional<SaveData> SaveData::from_bytes(std::span<const std::uint8_t> bytes)
{
    // Only the exact size is taken, since block offsets and header() assume a full record.
    if (bytes.size() != kSaveSize)
        return std::nullopt;
    SaveData d;
    std::copy(bytes.begin(), bytes.end(), d.m_bytes.begin());
    return d;
}

std::span<const std::uint8_t> SaveData::entry(std::size_t n) const
{
    if (n >= kBlockSizes.size())
        return {};
    return std::span<const std::uint8_t>(m_bytes).subspan(block_offset(n), kBlockSizes[n]);
}

std::span<std::uint8_t> SaveData::entry_mut(std::size_t n)
{
    if (n >= kBlockSizes.size())
        return {};
    return std::span<std::uint8_t>(m_bytes).subspan(block_offset(n), kBlockSizes[n]);
}

std::int32_t SaveData::i32_at(std::size_t n, std::size_t m) const
{
    auto b = entry(n);
    // Counts whole i32s only: a block of 17 bytes holds four, a block of one byte none. A block
    // number out of range gives an empty span and so 0 as well.
    if (m >= b.size() / 4)
        return 0;
    return static_cast<std::int32_t>(get_u32(b, 4 * m));
}

void SaveData::set_i32_at(std::size_t n, std::size_t m, std::int32_t value)
{
    auto b = entry_mut(n);
    if (m < b.size() / 4)
        put_u32(b, 4 * m, static_cast<std::uint32_t>(value));
}

float SaveData::f32(std::size_t n) const
{
    auto bits = static_cast<std::uint32_t>(i32(n));
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

void SaveData::set_f32(std::size_t n, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    set_i32(n, static_cast<std::int32_t>(bits));
}

std::span<const std::uint8_t> SaveData::bag_entry(std::size_t n) const
{
    if (n >= kBagRecords)
        return {};
    // 90 records of 12 bytes fill the 1,080 bytes of the block exactly.
    return entry(block::Bag).subspan(n * kBagRecordSize, kBagRecordSize);
}

std::span<std::uint8_t> SaveData::bag_entry_mut(std::size_t n)
{
    if (n >= kBagRecords)
        return {};
    return entry_mut(block::Bag).subspan(n * kBagRecordSize, kBagRecordSize);
}

void SaveData::set_wam(std::span<const std::uint8_t> name)
{
    std::fill(m_bytes.begin(), m_bytes.begin() + 19, 0);
    for (std::size_t i = 0; i < name.size() && i < 19 && name[i] != 0; ++i)
        m_bytes[i] = name[i];
}

void SaveData::set_time(SystemTime const& time)
{
    auto b = time.to_bytes();
    std::copy(b.begin(), b.end(), m_bytes.begin() + 28);
}

// The dereference holds because a full record is longer than the 48 bytes parse asks for.
SaveHeader SaveData::header() const { return *SaveHeader::parse(m_bytes); }

// ---- Files ----

std::string message(InvalidSave const& error)
{
    if (error.missing != 0)
        return fmt::format("its runs need {} {} past its end", error.missing, error.missing == 1 ? "byte" : "bytes");
    return fmt::format("invalid save ({} != {})", error.value, kSaveSize);
}

std::string save_file_name(std::uint8_t player, std::uint8_t slot) { return fmt::format("QVL{:02}_{:02}.SAV", player, slot); }

// Writes the header, then pairs: a count and that many literal bytes, a count and the byte to
// repeat. 30 equal bytes become 10 literals and a repeat of 20, 39 bytes with the header; empty
// data gives the header alone.
std::vector<std::uint8_t> zap_encode(std::span<const std::uint8_t> data, std::uint8_t closing, std::uint32_t value)
{
    std::vector<std::uint8_t> out(kZapMagic.begin(), kZapMagic.end());
    push_u32(out, value);
    push_u32(out, static_cast<std::uint32_t>(data.size()));
    auto n = data.size();
    // Equal bytes from l, counted up to `cap`.
    auto run = [&](std::size_t l, std::size_t cap) {
        std::size_t k = l;
        while (k < n && data[k] == data[l] && k - l < cap)
            ++k;
        return k - l;
    };
    std::size_t end = 0;
    while (end < n) {
        // A pair takes at least 10 literals unless the data ends first; after that, 10 equal bytes
        // in a row end them. The cap keeps the search from measuring a long run in full at each
        // step.
        std::size_t l = end + 10;
        while (l < n && run(l, 10) < 10)
            ++l;
        std::size_t j = std::min(l, n);
        push_u32(out, static_cast<std::uint32_t>(j - end));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.begin() + static_cast<std::ptrdiff_t>(j));
        if (j < n) {
            auto r = run(j, n);
            push_u32(out, static_cast<std::uint32_t>(r));
            out.push_back(data[j]);
            end = j + r;
        } else {
            // Data that ends in literals gets a repeat of 0 and the closing byte to complete the
            // pair; data that ends in a run needs no such filler.
            push_u32(out, 0);
            out.push_back(closing);
            end = j;
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> zap_decode(std::span<const std::uint8_t> file, std::size_t wanted)
{
    if (!is_zap(file))
        return std::nullopt;
    std::size_t size = get_u32(file, 16);
    if (size > kMaxUnpacked)
        return std::nullopt;
    std::size_t w = wanted == 0 ? size : wanted;
    // Keeps the full size even when only the start is wanted; what is not rebuilt stays zero.
    std::vector<std::uint8_t> out(size, 0);
    std::size_t produced = 0;
    std::size_t rp = 20;
    while (true) {
        std::size_t literal = get_u32(file, rp);
        rp += 4;
        std::size_t take = std::min(literal, w - produced);
        for (std::size_t i = 0; i < take; ++i) {
            auto src = rp + i;
            auto dst = produced + i;
            if (src >= file.size() || dst >= size)
                break;
            out[dst] = file[src];
        }
        // Literals past the end of the file count as produced and stay zero; zap_overrun tells
        // such a file apart.
        produced += take;
        if (produced >= w)
            return out;
        rp += take;
        std::size_t repeat = get_u32(file, rp);
        rp += 4;
        std::size_t fill = std::min(repeat, w - produced);
        std::uint8_t value = rp < file.size() ? file[rp] : 0;
        rp += 1;
        for (std::size_t i = 0; i < fill && produced + i < size; ++i)
            out[produced + i] = value;
        produced += fill;
        if (produced >= w)
            return out;
        // With output still short, the next pair must start inside the file. Each round moves rp
        // on by at least 9 bytes, so even pairs of two zero counts reach this end.
        if (rp >= file.size())
            return std::nullopt;
    }
}

std::size_t zap_overrun(std::span<const std::uint8_t> file)
{
    if (!is_zap(file))
        return 0;
    std::size_t const size = get_u32(file, 16);
    if (size > kMaxUnpacked)
        return 0;
    // The same walk as zap_decode's over the whole record, noting the
    // furthest byte each pair reads instead of copying.
    std::size_t produced = 0;
    std::size_t rp = 20;
    std::size_t reach = 20;
    while (produced < size) {
        std::size_t const take = std::min<std::size_t>(get_u32(file, rp), size - produced);
        rp += 4;
        reach = std::max(reach, rp + take);
        produced += take;
        if (produced >= size)
            break;
        rp += take;
        std::size_t const fill = std::min<std::size_t>(get_u32(file, rp), size - produced);
        // Four bytes of count and the repeated byte. A file of 39 bytes cut to 38, just before its
        // last repeated byte, gives a reach of 39 and a result of 1.
        rp += 5;
        reach = std::max(reach, rp);
        produced += fill;
        if (produced < size && rp >= file.size()) {
            reach = std::max(reach, rp + 4); // the next pair's count at least
            break;
        }
    }
    return reach > file.size() ? reach - file.size() : 0;
}

std::expected<std::pair<SaveData, bool>, InvalidSave> read_save(std::span<const std::uint8_t> file)
{
    if (is_zap(file)) {
        auto size = get_u32(file, 16);
        // This test is what allows from_bytes to be dereferenced further down: the unpacked bytes
        // then have exactly the record's size.
        if (size != kSaveSize)
            return std::unexpected(InvalidSave { size });
        auto unpacked = zap_decode(file, 0);
        if (!unpacked)
            return std::unexpected(InvalidSave { 0 });
        // A file cut inside its last pairs unpacks with zeros for what it
        // lost: the record would load with part of the game's state blank.
        if (auto const missing = zap_overrun(file); missing != 0)
            return std::unexpected(InvalidSave { 0, missing });
        return std::pair<SaveData, bool> { *SaveData::from_bytes(*unpacked), false };
    }
    if (auto raw = SaveData::from_bytes(file))
        return std::pair<SaveData, bool> { std::move(*raw), true };
    return std::unexpected(InvalidSave { file.size() });
}

std::optional<SaveHeader> scan_save(std::span<const std::uint8_t> file)
{
    if (file.size() < 20)
        return std::nullopt;
    if (is_zap(file)) {
        if (get_u32(file, 16) != kSaveSize)
            return std::nullopt;
        // Stops after the 48 bytes the header needs, so listing a save does not rebuild the whole
        // record; pairs past that point are not looked at.
        auto unpacked = zap_decode(file, 48);
        if (!unpacked)
            return std::nullopt;
        return SaveHeader::parse(*unpacked);
    }
    if (file.size() == kSaveSize)
        return SaveHeader::parse(file);
    return std::nullopt;
}

std::vector<std::uint8_t> write_save(SaveData const& data) { return zap_encode(data.bytes(), 0, 0); }

// ---- Options ----

Cfg Cfg::parse(std::span<const std::uint8_t> file)
{
    // The file is laid over the default bytes, so a short file keeps the defaults for what it
    // lacks: 19 bytes leave music_volume at 100. Bytes past 35 are ignored.
    auto bytes = Cfg {}.to_bytes();
    std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
    std::span<const std::uint8_t> b(bytes);
    Cfg c;
    c.switch_a = get_u32(b, 0);
    c.engine_value = get_u32(b, 4);
    c.engine_byte = b[8];
    c.switch_b = b[9];
    c.switch_c = b[10];
    c.music_factor = get_u32(b, 11);
    c.place_volume = get_u32(b, 15);
    c.music_volume = get_u32(b, 19);
    c.dialogue_volume = get_u32(b, 23);
    c.screen_width = get_u32(b, 27);
    c.screen_height = get_u32(b, 31);
    // A volume out of range falls back to the default instead of being clamped: 127 stays, 128
    // becomes 100.
    if (c.music_volume >= 128)
        c.music_volume = 100;
    return c;
}

std::array<std::uint8_t, 35> Cfg::to_bytes() const
{
    // The offsets must match those in parse. The three single bytes at 8 to 10 leave the later u32
    // fields unaligned, so each is written bytewise.
    std::array<std::uint8_t, 35> out {};
    std::span<std::uint8_t> b(out);
    put_u32(b, 0, switch_a);
    put_u32(b, 4, engine_value);
    out[8] = engine_byte;
    out[9] = switch_b;
    out[10] = switch_c;
    put_u32(b, 11, music_factor);
    put_u32(b, 15, place_volume);
    put_u32(b, 19, music_volume);
    put_u32(b, 23, dialogue_volume);
    put_u32(b, 27, screen_width);
    put_u32(b, 31, screen_height);
    return out;
}

} // namespace quelvara2_data::save
