// Reading and writing "settings.ini": the line grammar, the value words and
// the commented template.
#include "quelvara_engine/services/settings.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara_engine {

namespace {

// Turns the settings text into a Settings value and back, through a SaveStore. On the way in, load
// reads the entry's bytes, makes them valid UTF-8 and hands them to parse, which starts from the
// defaults and changes a field only where a line gives a usable value. On the way out, save writes
// the whole text that to_text builds. Both directions share one set of keys and value words, so a
// word written by to_text has to stay one that parse accepts. load and save both call
// kept_unreadable, and save must do so before it writes.
constexpr char kSettingsLog[] = "quelvara_engine::persist";


std::string_view on_off(bool on) { return on ? "on" : "off"; }

// Digits of `base` with an optional leading '+', at most `max`.
std::optional<std::uint64_t> unsigned_number(std::string_view value, unsigned base, std::uint64_t max)
{
    // Only one sign is dropped: "+5" reads as 5, "++5" fails at the second '+', and a lone "+" is
    // left empty and refused below.
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        // The limit is checked after each digit, so n is at most max before the next
        // multiplication. With the 32-bit limit used here the 64-bit product cannot wrap, however
        // long the input. With max 255, "256" goes 2, 25, 256 and is refused at the last digit.
        n = n * base + digit;
        if (n > max)
            return std::nullopt;
    }
    return n;
}

// The comment lines of the template; every item ends with a line feed.
constexpr std::string_view kFixComment[] = {
    "# Enhancements: where the port may differ from the original game",
    "# Bug fixes (off: as the original; options menu, F10, \"Choose the",
    "# bug fixes...\"): the music loops seamlessly; the second",
    "# cinematic's sound; the talking heads' overlay (the guards' coif,",
    "# the pilot's scarf); no icons left as the inventory bar slides out; a",
    "# picked-up object's icon in its slot; each menu its own click",
    "# areas; OK on the fifth player; the snakes puzzle's false first",
    "# win; and those of some builds: the hexagon puzzle's pieces (1997",
    "# and Chinese builds), LOADMUSIK track by track (French May 1997),",
    "# the sharp s (German), credits and fonts of disc 1 (Dutch, German",
    "# May 1997), OK and Annulla clicks (Italian), the subtitle rows",
    "# (Simplified Chinese), the SUBTITLES record (Chinese)",
};

} // namespace

std::optional<Graphics> graphics_from_name(std::string_view name)
{
    auto lower = quelvara_base::ascii_lowercase(name);
    if (lower == "original")
        return Graphics::Original;
    if (lower == "hd")
        return Graphics::Hd;
    return std::nullopt;
}

// These words go into the file, so graphics_from_name has to accept both of them.
std::string_view name_of(Graphics graphics) { return graphics == Graphics::Hd ? "hd" : "original"; }

namespace settings_value {

std::optional<bool> boolean(std::string_view value)
{
    auto lower = quelvara_base::ascii_lowercase(value);
    if (lower == "1" || lower == "on" || lower == "yes" || lower == "true")
        return true;
    if (lower == "0" || lower == "off" || lower == "no" || lower == "false")
        return false;
    return std::nullopt;
}

std::optional<std::uint8_t> volume(std::string_view value)
{
    // There are two limits: up to 255 is accepted and then lowered to 127, while anything larger
    // is refused. So "200" gives 127, but "300" gives none and the caller keeps the volume it had.
    auto n = unsigned_number(value, 10, 255);
    if (!n)
        return std::nullopt;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 127));
}

std::optional<std::uint32_t> bit_set(std::string_view value)
{
    // The digits stand alone: "0x1f" is refused at the 'x', while "1f" gives 31. This matches the
    // form to_text writes.
    auto n = unsigned_number(value, 16, 0xFFFFFFFFu);
    if (!n)
        return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::vector<Line> lines(std::string_view text)
{
    // The text and value of each Line are views into the caller's text, which must outlive the
    // returned vector. The key is a string of its own because it is lower-cased.
    std::vector<Line> out;
    for (auto raw : quelvara_base::split_lines(text)) {
        std::string_view const line = quelvara_base::trim_ascii(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        Line l;
        l.text = line;
        // The split is at the first '=', so "a = b = c" has the key "a" and the value "b = c". A
        // line without '=' is still returned, with has_value false, so that parse can warn about
        // it. A '#' after a value does not start a comment: "on # note" stays one value, which
        // boolean refuses.
        if (auto eq = line.find('='); eq != std::string_view::npos) {
            l.has_value = true;
            l.key = quelvara_base::ascii_lowercase(quelvara_base::trim_ascii(line.substr(0, eq)));
            l.value = quelvara_base::trim_ascii(line.substr(eq + 1));
        }
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace settings_value

void Settings::set_volume(Volume v, std::uint8_t value)
{
    unsigned const shift = 8 * unsigned(v);
    // The mask clears one byte and leaves the other three volumes alone. The limit of 127 keeps
    // each byte in range: Effects set to 200 on the default 0x6e6e6e7f puts 0x7f at bit 16 and
    // gives 0x6e7f6e7f.
    volumes = (volumes & ~(0xFFu << shift)) | (std::uint32_t(std::min<std::uint8_t>(value, 127)) << shift);
}

// The reverse of enhancements(), leaving the other settings untouched. A new switch in
// Enhancements has to be added to both, and to parse and to_text if it is to be stored.
void Settings::set_enhancements(Enhancements const& e)
{
    fixes = e.fixes;
    restored_content = e.restored_content;
    ui_ux = e.ui_ux;
    arrow_keys = e.arrow_keys;
    background_run = e.background_run;
}

Settings Settings::parse(std::string_view text)
{
    Settings s;
    // One bit per BugFix value, set for the fixes that have a valid line of their own. The values
    // must stay below 32 for the shift to fit.
    std::uint32_t named_fixes = 0;
    // Empty means the file has no valid line for this key, which is different from a line that
    // says off.
    std::optional<bool> minor_bug_fixes;

    for (auto const& setting : settings_value::lines(text)) {
        if (!setting.has_value) {
            quelvara_base::log::warn(kSettingsLog, "{}: '{}' not understood", kSettingsEntry, setting.text);
            continue;
        }
        std::string_view const line = setting.text;
        std::string const& key = setting.key;
        std::string_view const value = setting.value;

        // Stays false both for an unknown key and for a known key with a bad value, so the one
        // warning after the chain serves both.
        bool understood = false;
        // The field is written only when the word is valid, so a bad value keeps the default or
        // what an earlier line set. When a key is repeated, the last valid line wins.
        auto set_bool = [&](bool& field) {
            if (auto b = settings_value::boolean(value)) {
                field = *b;
                understood = true;
            }
        };
        auto set_volume = [&](Volume v) {
            if (auto n = settings_value::volume(value)) {
                s.set_volume(v, *n);
                understood = true;
            }
        };

        if (key == "subtitles") {
            set_bool(s.subtitles);
        } else if (key == "orvi3d_mode2") {
            set_bool(s.orvi3d_mode2);
        } else if (key == "volume_master") {
            set_volume(Volume::Master);
        } else if (key == "volume_music") {
            set_volume(Volume::Music);
        } else if (key == "volume_effects") {
            set_volume(Volume::Effects);
        } else if (key == "volume_voices") {
            set_volume(Volume::Voices);
        } else if (auto fix = bug_fix_from_key(key)) {
            if (auto b = settings_value::boolean(value)) {
                s.fixes.set(*fix, *b);
                // Marked only when the value was valid: a fix with an unreadable value still
                // follows minor_bug_fixes.
                named_fixes |= 1u << unsigned(*fix);
                understood = true;
            }
        } else if (key == "minor_bug_fixes") {
            if (auto b = settings_value::boolean(value)) {
                minor_bug_fixes = *b;
                understood = true;
            }
        } else if (key == "restored_content") {
            set_bool(s.restored_content);
        } else if (key == "ui_ux") {
            set_bool(s.ui_ux);
        } else if (key == "arrow_keys") {
            set_bool(s.arrow_keys);
        } else if (key == "background_run") {
            set_bool(s.background_run);
        } else if (key == "music_on_disk") {
            if (auto bits = settings_value::bit_set(value)) {
                s.music_on_disk = *bits;
                understood = true;
            }
        } else if (key == "graphics") {
            if (auto g = graphics_from_name(value)) {
                s.graphics = *g;
                understood = true;
            }
        } else if (key == "hd_panorama") {
            if (auto f = pano_filter_from_name(value)) {
                s.hd.panorama = *f;
                understood = true;
            }
        } else if (key == "hd_sharpen") {
            set_bool(s.hd.sharpen);
        } else if (key == "hd_interface") {
            auto lower = quelvara_base::ascii_lowercase(value);
            if (lower == "smooth" || lower == "pixels") {
                s.hd.smooth_interface = lower == "smooth";
                understood = true;
            }
        } else if (key == "hd_sharp_subtitles") {
            set_bool(s.hd.sharp_subtitles);
        } else if (key == "hd_widescreen") {
            set_bool(s.hd.widescreen);
        } else if (key == "hd_video_sides") {
            if (auto v = video_sides_from_name(value)) {
                s.hd.video_sides = *v;
                understood = true;
            }
        } else if (key == "fullscreen") {
            set_bool(s.fullscreen);
        }
        if (!understood)
            quelvara_base::log::warn(kSettingsLog, "{}: '{}' not understood", kSettingsEntry, line);
    }

    // The old single switch covers every fix the file does not name itself.
    if (minor_bug_fixes) {
        // Runs after the loop so that the order of lines does not matter: a fix named "on" stays
        // on whether "minor_bug_fixes = off" stands above or below it.
        for (std::size_t bit = 0; bit < kBugFixCount; ++bit) {
            if (!(named_fixes & (1u << bit)))
                s.fixes.set(BugFix(bit), *minor_bug_fixes);
        }
    }
    return s;
}

std::string Settings::to_text() const
{
    // The text is built from the fields alone, so a player's own comments and unknown keys in the
    // old file are not carried over.
    std::string out;
    auto line = [&](std::string_view text) {
        out += text;
        out += '\n';
    };
    auto item = [&](std::string_view key, std::string_view value) { line(fmt::format("{} = {}", key, value)); };
    line("# Quelvara Brisel settings");
    line("# The options of the game's menus");
    item("subtitles", on_off(subtitles));
    item("orvi3d_mode2", on_off(orvi3d_mode2));
    item("volume_master", std::to_string(volume(Volume::Master)));
    item("volume_music", std::to_string(volume(Volume::Music)));
    item("volume_effects", std::to_string(volume(Volume::Effects)));
    item("volume_voices", std::to_string(volume(Volume::Voices)));
    for (auto comment : kFixComment)
        line(comment);
    // Each fix gets its own line and minor_bug_fixes is not written, so a file that used the
    // single switch names the catalogue's fixes separately once saved.
    for (auto const& info : bug_fix_catalogue())
        item(info.key, on_off(fixes.has(info.fix)));
    line("# Content the original never shows, interface changes");
    item("restored_content", on_off(restored_content));
    item("ui_ux", on_off(ui_ux));
    line("# The arrow keys turn the view (off: F5..F8 only, as the original)");
    item("arrow_keys", on_off(arrow_keys));
    line("# The game goes on in a window that is not the active one (off:");
    line("# it stops, as the original)");
    item("background_run", on_off(background_run));
    line("# The music tracks LoadMusik copied (hexadecimal bit set)");
    // Written without a prefix because bit_set refuses one: tracks 0 and 4 give "11".
    item("music_on_disk", fmt::format("{:x}", music_on_disk));
    line("# The port's graphics (options menu, F10): original or hd");
    item("graphics", name_of(graphics));
    line("# HD mode: panorama filter (bicubic or bilinear), its sharpening,");
    line("# the interface art (smooth: xBR, or pixels), sharp subtitles,");
    line("# widescreen (the panorama fills the sides of a wide window) and");
    line("# the bars beside the videos (black, blur, zoom or panorama)");
    item("hd_panorama", name_of(hd.panorama));
    item("hd_sharpen", on_off(hd.sharpen));
    item("hd_interface", hd.smooth_interface ? "smooth" : "pixels");
    item("hd_sharp_subtitles", on_off(hd.sharp_subtitles));
    item("hd_widescreen", on_off(hd.widescreen));
    item("hd_video_sides", name_of(hd.video_sides));
    line("# The window opens in full screen (options menu, F10; switching");
    line("# full screen during a game changes it too)");
    item("fullscreen", on_off(fullscreen));
    return out;
}

bool kept_unreadable(SaveStore const& store, std::string_view entry)
{
    // An empty answer means there is no unreadable entry to report, so no notice is posted and the
    // callers go on as usual.
    auto const why = store.unreadable_entry(entry);
    if (!why)
        return false;
    quelvara_base::post_notice(quelvara_base::FileNotice { why->file.string(), quelvara_base::trouble_of(why->reason),
        "the default settings are used and the file is left as it is", quelvara_base::Remedy::NoAdvice, {} });
    return true;
}

std::optional<Settings> Settings::load(SaveStore const& store)
{
    auto bytes = store.read(kSettingsEntry);
    if (!bytes) {
        // The result is not needed, since load gives none either way; the call is there to post
        // the notice when the entry exists but cannot be read.
        kept_unreadable(store, kSettingsEntry);
        return std::nullopt;
    }
    // The converted text is a local that lives until parse returns, which the views made by lines
    // depend on.
    auto text = quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
    return parse(text);
}

bool Settings::save(Settings const& settings, SaveStore& store)
{
    // Has to come before the write, which would otherwise go over the file the notice says is left
    // as it is.
    if (kept_unreadable(store, kSettingsEntry)) {
        quelvara_base::log::warn(kSettingsLog, "{}: cannot be read, kept as it is: the settings hold for this run only", kSettingsEntry);
        return false;
    }
    auto const written = store.write_text(kSettingsEntry, settings.to_text());
    if (written)
        return true;
    quelvara_base::log::warn(kSettingsLog, "{}: not saved: {}", kSettingsEntry, written.error().reason);
    return false;
}

} // namespace quelvara_engine
