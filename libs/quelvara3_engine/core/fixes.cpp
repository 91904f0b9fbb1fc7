/*
 * Converts a set of named switches to and from settings text and a packed integer, and applies two
 * of them to a loaded configuration. Parsing and writing walk the whole key table, while packing
 * covers only its first kPackedKeys entries. Applying reads its switches directly and edits the
 * configuration in place, so it has to run before the screen size, warp resolution or pixel format
 * are used.
 */
#include "quelvara3_engine/core/fixes.h"

#include "quelvara3_data/files.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara3_engine::core {

namespace {
constexpr std::string_view kFixesLog = "quelvara3_engine::fixes";

} // namespace

// Order matters: an entry's index is its byte position in the packed form, so reordering the
// leading entries changes what an already packed value means.
std::array<Fixes::Key, 11> const Fixes::KEYS = { {
    { "fix_warpres_cd", &Fixes::warpres_cd },
    { "fix_32bits", &Fixes::depth_32 },
    { "fix_smooth_turn", &Fixes::smooth_turn },
    { "fix_cfg_name", &Fixes::cfg_name },
    { "fix_load_rows", &Fixes::load_rows },
    { "fix_clip_blend_2004", &Fixes::clip_blend_2004 },
    { "fix_feather_weights", &Fixes::feather_weights },
    { "fix_god_energy_floor", &Fixes::god_energy_floor },
    { "fix_puzzle_sounds_2004", &Fixes::puzzle_sounds_2004 },
    { "fix_cube_seams", &Fixes::cube_seams },
    { "fix_faced_passage", &Fixes::faced_passage },
} };

// Switches beyond the packed ones keep their default values.
Fixes Fixes::unpack(std::uint32_t packed)
{
    Fixes f;
    for (std::size_t i = 0; i < kPackedKeys; ++i)
        f.*KEYS[i].field = static_cast<std::uint8_t>((packed >> (8 * i)) & 0xFF);
    return f;
}

// Byte i holds entry i, lowest first: with only the second entry at 1, the result is 1 << 8 = 256.
std::uint32_t Fixes::packed() const
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < kPackedKeys; ++i)
        v |= std::uint32_t(this->*KEYS[i].field) << (8 * i);
    return v;
}

// Starts from the defaults, so a key that is absent or has a bad value keeps what it had; when a
// key is repeated, the last valid line wins.
Fixes Fixes::parse(std::string_view text)
{
    Fixes f;
    while (!text.empty()) {
        auto const end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a final newline, the rest becomes empty here, which ends the loop.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        auto const line = quelvara_base::trim_ascii(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        auto const not_understood = [&] { quelvara_base::log::warn(kFixesLog, "{}: '{}' not understood", "settings.ini", line); };
        auto const eq = line.find('=');
        if (eq == std::string_view::npos) {
            not_understood();
            continue;
        }
        auto const key = quelvara_base::trim_ascii(line.substr(0, eq));
        auto const value = quelvara_base::ascii_lowercase(quelvara_base::trim_ascii(line.substr(eq + 1)));
        Key const* found = nullptr;
        for (auto const& k : KEYS) {
            if (!key.empty() && quelvara_base::ascii_iequals(key, k.name))
                found = &k;
        }
        // Stays empty for an unrecognised value, which keeps "off" distinct from "not understood".
        std::optional<std::uint8_t> on;
        if (value == "1" || value == "on" || value == "yes" || value == "true")
            on = 1;
        else if (value == "0" || value == "off" || value == "no" || value == "false")
            on = 0;
        if (!found || !on) {
            not_understood();
            continue;
        }
        f.*found->field = *on;
    }
    return f;
}

// Any nonzero field is written as 1, so a byte of 3 taken in by unpack reads back as 1.
std::string Fixes::to_text() const
{
    std::string out = "# Quelvara Brisel: Quelvara III's bug fixes (1 = on, 0 = the original's behaviour)\n";
    for (auto const& k : KEYS)
        out += fmt::format("{} = {}\n", k.name, this->*k.field ? 1 : 0);
    return out;
}

void Fixes::apply(quelvara3_data::cfg::Config& config, quelvara3_data::Q3Files const& files) const
{
    if (warpres_cd && config.warp_res != 512) {
        bool const present = files.has_dir("warp/Warp1024");
        // A "CD" version drops to 512 even when the directory exists; other versions do so only
        // when it is missing.
        if (config.version == "CD" || !present) {
            quelvara_base::log::info(kFixesLog, "fix_warpres_cd: WarpRes {} \u2192 512 (Version {}, warp\\Warp1024 {})", config.warp_res,
                config.version, present ? "present" : "missing");
            config.warp_res = 512;
            config.screen_size = { 640, 480 };
        }
    }
    if (depth_32) {
        config.pixel_format_line = true;
        // A pixel format the configuration gave explicitly is kept.
        if (!config.pixel_format_given) {
            config.pixel_format = quelvara3_data::cfg::PixelFormat::X8R8G8B8;
            quelvara_base::log::info(kFixesLog, "fix_32bits: no PixelFormat in Quelvara3.cfg, 32 bits");
        }
    }
}

} // namespace quelvara3_engine::core
