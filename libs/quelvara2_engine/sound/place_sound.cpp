// Game 2's place sounds: sources, listeners and the gain, volume, pan and
// fade arithmetic in the three precision modes.
#include "quelvara2_engine/sound/place_sound.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/byte_reader.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/pe.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace quelvara2_engine::place_sound {

namespace {

// Turns ambient object records into sources, reads the listening positions out of the program
// image, and computes what a listener hears of a source. gains gives two ear values from distance
// and look direction; pan_volume takes such a pair and yields a table attenuation and a pan,
// optionally lowered by the factor from transition_factor. These three do their arithmetic through
// camera::Fpu in the caller's precision mode, so the order of operations and the places where a
// value is narrowed are part of the result.
constexpr std::size_t kNameField = 16;
constexpr std::size_t kRecord = 20;
constexpr double kPi = 3.1415927410125732;           // π as a 32-bit float
constexpr double kHalfRoot = 0.7071067690849304;     // √½ as a 32-bit float
constexpr double kHalfRootBelow = 0.7071067094802856; // the float just below
constexpr double kNoDistance = 0.10000000149011612;  // 0.1 as a 32-bit float
constexpr double kOver127 = 0.007874015718698502;    // 1/127 as a 32-bit float
constexpr double kFadeShare = 0.6600000262260437;    // 0.66 as a 32-bit float

// A 16-byte name field: bytes up to the first zero, Latin-1.
std::string name_of(std::span<const std::uint8_t> field)
{
    // A field without a zero byte is a full 16-character name.
    auto const end = std::find(field.begin(), field.end(), std::uint8_t(0));
    return quelvara_base::latin1_to_utf8(std::string_view(reinterpret_cast<char const*>(field.data()), static_cast<std::size_t>(end - field.begin())));
}

// Truncated toward zero; 0 for NaN and magnitudes of 2^63 or more.
std::int64_t whole(double v) { return quelvara_base::checked_cast<std::int64_t>(v).value_or(0); }

bool same_ascii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // Folds A to Z only, independent of the locale; other bytes, accented letters among them,
        // must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

// ---- Sources and listeners ----

std::vector<Source> sources(quelvara2_data::wam::Wam const& world)
{
    using quelvara_base::read_f32le;
    std::vector<Source> out;
    for (auto const& object : world.ambient_objects) {
        std::span<const std::uint8_t> const record = object.record;
        // The fixed fields and the first name end at byte 76 (60 + 16), so a record that passes
        // this test covers each fixed read below.
        if (record.size() <= 75)
            continue;
        Source source;
        bool whole_record = true;
        for (std::size_t i = 0; i < 4; ++i) {
            std::size_t const at = 60 + kNameField * i;
            std::string name = name_of(record.subspan(at, kNameField));
            // An empty name ends the list before the length test below; a source whose first name
            // is empty is still kept, with no names.
            if (name.empty())
                break;
            source.names.push_back(std::move(name));
            // Another name field must fit after this one: after the first name, at byte 60, the
            // record needs 92 bytes. A shorter record drops the whole source, not just the missing
            // variant.
            if (i < 3 && record.size() < at + 2 * kNameField) {
                whole_record = false;
                break;
            }
        }
        if (!whole_record)
            continue;
        source.number = object.number;
        source.position = { *read_f32le(record, 20), *read_f32le(record, 24), *read_f32le(record, 28) };
        source.level = *read_f32le(record, 32);
        // The bytes are read as signed, so 0xFF becomes -1, not 255.
        for (std::size_t i = 0; i < 4; ++i)
            source.chances[i] = static_cast<std::int8_t>(record[56 + i]);
        out.push_back(std::move(source));
    }
    return out;
}

Listeners Listeners::from_exe(std::span<const std::uint8_t> exe, std::uint32_t names_at, std::uint32_t records_from, std::uint32_t records_to)
{
    Listeners listeners;
    // A program's table never holds more entries than the program holds
    // bytes for: sections that overlap would otherwise give the same bytes
    // under address after address.
    std::size_t const max_names = exe.size() / kNameField;
    std::size_t const max_spots = exe.size() / kRecord;
    // The 64-bit counter keeps the last step from wrapping round to address 0 near the top of the
    // 32-bit range.
    for (std::uint64_t at = names_at; at <= UINT32_MAX - kNameField && listeners.names.size() < max_names; at += kNameField) {
        auto field = quelvara_formats::pe::bytes_at(exe, static_cast<std::uint32_t>(at), kNameField);
        if (!field || field->empty() || (*field)[0] == 0)
            break;
        listeners.names.push_back(name_of(*field));
    }
    for (std::uint32_t at = records_from; at + 4u < records_to && listeners.spots.size() < max_spots; at += kRecord) {
        auto bytes = quelvara_formats::pe::bytes_at(exe, at, kRecord);
        if (!bytes || bytes->size() < kRecord)
            break;
        using namespace quelvara_base;
        listeners.spots.push_back({ *read_i32le(*bytes, 0), *read_i32le(*bytes, 4), { *read_f32le(*bytes, 8), *read_f32le(*bytes, 12), *read_f32le(*bytes, 16) } });
    }
    return listeners;
}

std::optional<std::size_t> Listeners::place(std::string_view name) const
{
    // Searches from the back, so that the later of two equal names wins. The decrement inside the
    // test lets the unsigned index stop after 0.
    for (std::size_t i = names.size(); i-- > 0;) {
        if (same_ascii(names[i], name))
            return i;
    }
    return std::nullopt;
}

ViewSound ViewSound::from_entry(std::array<std::uint32_t, 4> const& entry)
{
    // The words are reinterpreted bit for bit, not converted: 0x3F800000 becomes 1.0. Word 0, the
    // object's number, is not kept.
    return { std::bit_cast<float>(entry[1]), std::bit_cast<float>(entry[2]), entry[3] };
}

PlaceSounds PlaceSounds::make(Listeners listeners)
{
    PlaceSounds state;
    state.listeners = std::move(listeners);
    return state;
}

bool PlaceSounds::shared(std::size_t voice, std::int32_t slot) const
{
    for (std::size_t k = 0; k < kPlaceVoices; ++k) {
        if (k == voice)
            continue;
        // Unused entries hold -1, so asking about slot -1 finds any other voice with a free entry.
        auto const& slots = place_voices[k].slots;
        if (std::find(slots.begin(), slots.end(), slot) != slots.end())
            return true;
    }
    return false;
}

// ---- Arithmetic ----

Gains gains(std::uint8_t mode, Vec3 source, Vec3 listener, ViewSound view, float level, float yaw, float pitch)
{
    camera::Fpu const f(mode);
    // Mode 1 keeps the library's sines and cosines as 32-bit floats.
    auto trig = [&](double v) { return mode == camera::kFpuSingle ? static_cast<double>(static_cast<float>(v)) : v; };
    // Only the products n, q and r take the lower constant in mode 2; p and l use kHalfRoot in all
    // modes.
    double const m = mode == camera::kFpuTowardZero ? kHalfRootBelow : kHalfRoot;

    double const a = f.narrow(f.add(yaw, kPi));
    double const dx = f.narrow(f.sub(source[0], listener[0]));
    double const dy = f.narrow(f.sub(source[1], listener[1]));
    double const dz_wide = f.sub(source[2], listener[2]);
    double const dz = f.narrow(dz_wide);
    // The height difference is squared as its wide value times its narrowed one; using the same
    // value twice could change the last bits.
    double s = f.add(f.mul(dy, dy), f.mul(dz_wide, dz));
    s = f.add(f.mul(dx, dx), s);
    // A source exactly at the listener would otherwise divide by zero, both in ear and in gain.
    double const d = s == 0.0 ? kNoDistance : f.sqrt(s);

    double const sin_pitch = trig(quelvara_base::pm::sin(pitch));
    double const cp = trig(quelvara_base::pm::cos(pitch));
    double const k = f.narrow(f.mul(cp, trig(quelvara_base::pm::cos(a))));
    double const i = f.mul(trig(quelvara_base::pm::sin(a)), cp);
    double const j = f.narrow(-sin_pitch);
    // This is 1 / |cos pitch|; multiplied by k and i it takes the pitch out again, which leaves a
    // level unit vector for the sideways axis.
    double const c = f.div(1.0, f.sqrt(f.add(f.mul(sin_pitch, j), 1.0)));
    double const g = f.narrow(f.mul(i, c));
    double const w = -g;
    double const big_a = f.narrow(f.mul(c, k));

    double const n = f.mul(m, i);
    double const p = f.mul(big_a, kHalfRoot);
    double const q = f.mul(m, k);
    double const l = f.mul(w, kHalfRoot);
    double const r = f.narrow(f.mul(f.mul(m, j), dz));
    double const u = f.add(d, d);

    // Each ear axis lies 45 degrees to one side of the look direction. The source's offset along
    // it, over twice the distance, plus 0.5 runs from 0 (directly behind that axis) to 1 (directly
    // on it). A source straight ahead gives 0.7071 / 2 + 0.5, about 0.854, for both ears.
    auto ear = [&](double along_y, double along_x) {
        double const t1 = f.mul(along_x, dx);
        double const t2 = f.mul(along_y, dy);
        return static_cast<double>(f.narrow(f.add(f.div(f.add(f.add(t2, t1), r), u), 0.5)));
    };
    double const e1 = ear(f.sub(n, p), f.sub(q, l));
    double const e2 = ear(f.add(n, p), f.add(q, l));

    double const b = f.mul(level, view.view_gain);
    double const y = f.sub(1.0, view.omni);
    auto gain = [&](double e) {
        // omni blends the directional share towards 1, then the level falls with distance: share
        // 0.854, omni 0, b 10,000 and distance 100 give 85. With omni 1 the direction no longer
        // matters.
        double const v = f.div(f.mul(f.add(f.mul(e, y), view.omni), b), d);
        // The cap is applied in 64 bits, before the cast could wrap a large value. There is no
        // lower cap.
        return static_cast<std::int32_t>(std::min<std::int64_t>(whole(v), 255));
    };
    return { gain(e1), gain(e2), static_cast<std::int32_t>(whole(std::bit_cast<float>(view.view_extra))) };
}

PanVolume pan_volume(std::uint8_t mode, std::span<const std::int32_t, 128> table, std::int32_t scale, std::int32_t volume, std::int32_t first,
    std::int32_t second, bool apply_factor, bool halve, double factor)
{
    camera::Fpu const f(mode);
    double b = f.narrow(f.mul(f.mul(volume, second), kOver127));
    double w = f.mul(f.mul(volume, first), kOver127);
    if (apply_factor) {
        w = f.narrow(w);
        // A factor of 1 or more leaves the volumes alone, so the early part of a transition plays
        // at full level.
        if (factor < 1.0) {
            w = f.narrow(f.mul(factor, w));
            b = f.narrow(f.mul(factor, b));
        }
    }
    // The second ear's share of the sum, scaled to 0..20000. Scaling both ears by the same factor
    // changes this only by rounding.
    double const d = f.mul(f.div(b, f.add(b, w)), 20000.0);
    double const e = w > b ? w : b;
    // Both routes truncate: a louder ear of 7.9 gives 3 either way. A gain of 255 at volume 127
    // gives 127, the table's last index when scale is 256.
    std::int64_t const half = halve ? whole(e) / 2 : whole(f.mul(e, 0.5));
    // Only the low 32 bits of the product are kept.
    auto const product = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(scale) * half));
    std::int32_t const index = product < -255 ? 0 : std::clamp(product / 256, 0, 127);
    std::int32_t pan = 10000;
    // Equal ears give pan 0, the second alone -10000 and the first alone 10000. Two silent ears
    // make 0 / 0, which does not convert, so the pan stays 10000.
    if (auto const whole_d = quelvara_base::checked_cast<std::int64_t>(d))
        pan = static_cast<std::int32_t>(10000 - *whole_d);
    return { table[static_cast<std::size_t>(index)], pan };
}

double transition_factor(std::uint8_t mode, double length, double frame)
{
    camera::Fpu const f(mode);
    // For length 100 the factor is about 1.52 at frame 0, 1 at frame 34, 0.76 at frame 50 and 0 at
    // frame 100.
    return f.div(f.sub(length, frame), f.mul(length, kFadeShare));
}

} // namespace quelvara2_engine::place_sound
