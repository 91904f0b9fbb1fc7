// "Quelvara4.cfg": the reader over the defaults, the conversion into the
// game-3 record, and the writer of the changed keys.
#include "quelvara3_data/tidefall2004/cfg.h"

#include "quelvara3_data/cfg_lines.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quelvara3_data::tidefall2004_cfg {

namespace {

// parse starts from a default Config and lets apply lay the file's lines over it, and a value that
// apply objects to goes through warn, which logs it and keeps it in warnings. to_q3 copies the
// values into the game-3 record but leaves the warnings behind. write goes the other way, from
// such a record and a separate puzzle array to text. The defaults in Config tie both directions
// together: a line may be left out only where reading the file without it gives the same value.
constexpr std::string_view kTidefall2004CfgLog = "quelvara3_data::tidefall2004_cfg";

// Decimal byte values keep unprintable bytes visible in the log: the value 30 prints as [51, 48].
std::string byte_list(tokens::ByteString const& bytes) { return fmt::format("[{}]", fmt::join(bytes, ", ")); }

// Out-of-range volumes are clamped without a warning: 150 becomes 99 and -3 becomes 0. A fraction
// such as 42.5 stays in the field until to_q3 makes an integer of it.
float float_volume(tokens::Bytes value) { return std::clamp(static_cast<float>(tokens::atof_f64(value)), 0.0f, 99.0f); }

} // namespace

std::string CfgWarning::debug() const
{
    switch (kind) {
    case Kind::Resolution:
        return fmt::format("Resolution({}, {})", first, second);
    case Kind::PixelFormat:
        return fmt::format("PixelFormat({})", byte_list(value));
    case Kind::WarpRes:
        return fmt::format("WarpRes({})", first);
    case Kind::Bool:
        break;
    }
    return fmt::format("Bool(\"{}\", {})", key, byte_list(value));
}

Config Config::parse(tokens::Bytes text)
{
    Config config;
    config.apply(text);
    return config;
}

void Config::warn(CfgWarning warning)
{
    // Logged before the move below, which may empty the key and value that debug reads.
    quelvara_base::log::warn(kTidefall2004CfgLog, "Quelvara4.cfg: {}", warning.debug());
    warnings.push_back(std::move(warning));
}

void Config::bool_value(std::string_view key, tokens::Bytes value, bool& field)
{
    if (tokens::equals(value, "true"))
        field = true;
    else if (tokens::equals(value, "false"))
        field = false;
    else
        warn({ .kind = CfgWarning::Kind::Bool, .key = std::string(key), .value = tokens::ByteString(value.begin(), value.end()) });
}

void Config::apply(tokens::Bytes text)
{
    struct BoolKey {
        std::string_view key;
        bool Config::*field;
    };
    // These keys are looked up last, after the named ones in the chain below. A new switch needs a
    // row here and also a line in to_q3 to reach the engine.
    static constexpr BoolKey kBools[] = {
        { "FullScreen", &Config::full_screen },
        { "SubTitleOn", &Config::subtitle_on },
        { "Smooth", &Config::smooth },
        { "Cursor", &Config::cursor },
        { "Humeur", &Config::humeur },
        { "LogFile", &Config::log_file },
        { "SuperCine", &Config::super_cine },
        { "InvertMouseY", &Config::invert_mouse_y },
    };

    cfg::for_each_line(text, [this](std::string_view key, tokens::Reader& reader) {
        // The number lists are read straight from the reader, before value_of takes the first
        // value from it. The Puzzles line that write makes has no equals sign.
        if (key == "Time") {
            cfg::read_numbers(reader, time);
            return;
        }
        if (key == "Puzzles") {
            cfg::read_numbers(reader, puzzles);
            return;
        }
        auto const value = cfg::value_of(reader);
        if (key == "Langue") {
            langue = cfg::text_of(value);
        } else if (key == "SousTitre") {
            sous_titre = cfg::text_of(value);
        } else if (key == "Version") {
            version = cfg::text_of(value);
        } else if (key == "Install") {
            install = cfg::text_of(value);
        } else if (key == "Resolution") {
            std::int32_t const w = qvl::atoi(value);
            // The height is the word after the value, so the width has to be taken first: "1280
            // 1024" gives w 1280 and h 1024.
            std::int32_t const h = qvl::atoi(reader.word());
            // Stored before the check, so a resolution that draws a warning is still used.
            resolution = { w, h };
            if (!cfg::accepted_resolution(w, h))
                warn({ .kind = CfgWarning::Kind::Resolution, .first = w, .second = h });
        } else if (key == "PixelFormat") {
            // Unlike a resolution, an unknown name changes nothing: the format of an earlier line,
            // or the default, stays.
            if (auto format = cfg::pixel_format_from_name(tokens::view_of(value)))
                pixel_format = *format;
            else
                warn({ .kind = CfgWarning::Kind::PixelFormat, .value = tokens::ByteString(value.begin(), value.end()) });
        } else if (key == "WarpRes") {
            warp_res = qvl::atoi(value);
            // The warning does not reject the number: 600 is reported, kept in warp_res and passed
            // on by to_q3.
            if (warp_res != 512 && warp_res != 768 && warp_res != 1024)
                warn({ .kind = CfgWarning::Kind::WarpRes, .first = warp_res });
            screen = { 800, 600 };
        } else if (key == "GlobalVolume") {
            global_volume = float_volume(value);
        } else if (key == "MusicVolume1") {
            music_volume1 = float_volume(value);
        } else if (key == "SFXVolume") {
            sfx_volume = cfg::volume_of(value);
        } else if (key == "VoicesVolume") {
            voices_volume = cfg::volume_of(value);
        } else {
            // A key missing from the table as well is skipped without a warning.
            auto const b = std::ranges::find(kBools, key, &BoolKey::key);
            if (b != std::end(kBools))
                bool_value(key, value, this->*(b->field));
        }
    });
}

cfg::Config Config::to_q3() const
{
    cfg::Config q3;
    q3.langue = langue;
    q3.sous_titre = sous_titre;
    q3.version = version;
    q3.install = install;
    q3.resolution = resolution;
    q3.screen_size = screen;
    q3.time = time;
    q3.warp_res = warp_res;
    // The record holds whole numbers, so the two float volumes are converted here; the other two
    // were integers from the start.
    q3.global_volume = quelvara_base::to_i32(global_volume);
    q3.sfx_volume = sfx_volume;
    q3.voices_volume = voices_volume;
    q3.music_volume = quelvara_base::to_i32(music_volume1);
    q3.full_screen = full_screen;
    q3.smooth = smooth;
    q3.cursor = cursor;
    q3.invert_mouse_y = invert_mouse_y;
    q3.sub_title_on = subtitle_on;
    q3.log_file = log_file;
    q3.humeur = humeur;
    q3.super_cine = super_cine;
    q3.pixel_format = pixel_format;
    return q3;
}

std::string write(cfg::Config const& r, std::array<std::int32_t, 8> const& p, std::string_view voice_language, std::string_view text_language)
{
    std::string out;
    auto line = [&out](std::string_view text) { cfg::append_line(out, text); };
    // The original compared with 800 × 600 and wrote no line for it, which
    // read back as the reader's 1024 × 768: the test is against that default.
    if (r.resolution != Config {}.resolution)
        line(fmt::format("Resolution\t\t= {} {}", r.resolution[0], r.resolution[1]));
    // The original wrote "32bits" for both 32-bit formats and nothing for the
    // 16-bit ones, so R5G5B5 read back as R5G6B5 and R8G8B8 as X8R8G8B8.
    switch (r.pixel_format) {
    case PixelFormat::X8R8G8B8:
        line("PixelFormat\t\t= 32bits");
        break;
    case PixelFormat::R8G8B8:
        line("PixelFormat\t\t= r8g8b8");
        break;
    case PixelFormat::R5G5B5:
        line("PixelFormat\t\t= r5g5b5");
        break;
    // No line is needed because Config starts with this format. The resolution test reads its
    // default from Config, but this case names it, so a changed default must be changed here too.
    case PixelFormat::R5G6B5:
        break;
    }
    // The shared writer gets what is particular to this edition, such as the music key, which must
    // match the name that apply looks for.
    cfg::write_lines(r, { "FullScreen\t= false", voice_language, text_language, "MusicVolume1", 99 }, out);
    // Has to stay the last line written, because its presence shows that the file was not cut
    // between two lines.
    line(fmt::format("Puzzles\t\t{} {} {} {} {} {} {} {}", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]));
    return out;
}

} // namespace quelvara3_data::tidefall2004_cfg
