// Reading and writing game 2's "settings.ini" over the value words and line
// grammar the settings files share.
#include "quelvara2_engine/settings/settings.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/settings.h"

#include <fmt/format.h>

namespace quelvara2_engine::settings {

namespace {

// Turns the settings text into a Settings record and back, and moves that text through a
// SaveStore. load reads the entry and hands its text to parse, and save has to_text build the
// whole file anew and writes it. parse and to_text share no table for the general and HD options,
// so a new one needs a branch in parse and an item in to_text under the same key and value words.
// A line that does not fit only costs a warning, while an entry that cannot be read is left alone
// by save.
constexpr std::string_view kSettingsLog = "quelvara2_engine::settings";

using quelvara_engine::VideoSides;
using enhancements::BugFix;
using enhancements::kBugFixCount;

std::string_view on_off(bool on) { return on ? "on" : "off"; }

// Each string becomes one line of the file: it carries its own "#" and no line break, which
// to_text adds.
constexpr std::string_view kHeader[] = {
    "# Quelvara Brisel settings (Quelvara II)",
    "# Enhancements: where the port may differ from the original game",
    "# Bug fixes (off: as the original): every music track heard to",
    "# its end; a track that ends with nothing to follow plays again",
    "# from its start; the random music mark one past the last (one",
    "# draw in 32768, a fatal error in the original); Ireland's",
    "# cross and ogham stones take a click for their puzzle only;",
    "# fix_cube_seams changes nothing (game 2's views never leave a",
    "# pixel undrawn where two cube faces meet); fix_grid_reset clears",
    "# Yucatan's third marble grid by its own reset;",
    "# fix_first_marble_sound lets the first marble laid be heard;",
    "# fix_canoe_scene keeps the canoe going from where it is after a",
    "# scene change; fix_message_wrap wraps a long message between",
    "# words at the screen's width",
};

// Written between the "graphics" line and the hd_ lines it explains. The value words named here
// should stay those that parse takes.
constexpr std::string_view kHdComment[] = {
    "# HD mode: panorama filter (bicubic or bilinear), its sharpening,",
    "# the interface art (smooth: xBR, or pixels), the texts drawn at",
    "# the window's resolution, widescreen (the panorama fills the",
    "# sides of a wide window) and the bars beside the videos (black",
    "# or blur)",
};

// Sets `field` from a value word; false when the word does not fit.
bool set_bool(bool& field, std::string_view value)
{
    // A word that is no boolean leaves the field as it was, so the default or an earlier line's
    // value stands.
    auto b = quelvara_engine::settings_value::boolean(value);
    if (b)
        field = *b;
    return b.has_value();
}

} // namespace

Settings Settings::parse(std::string_view text)
{
    Settings s;
    auto& e = s.enhancements;
    auto& hd = e.hd_options;
    // Optional, so that a file without the old switch differs from one that sets it to off. If the
    // line is repeated, the last usable value counts.
    std::optional<bool> master;
    // Marked by the fix's enum value but read below by its place in kBugFixes, so kBugFixes[i]
    // must be the fix whose value is i.
    std::array<bool, kBugFixCount> named {};

    for (auto const& setting : quelvara_engine::settings_value::lines(text)) {
        bool understood = false;
        if (setting.has_value) {
            auto const& key = setting.key;
            // Only the value is lowercased here: "graphics = HD" reads as hd, while the key is
            // compared as lines() gave it.
            std::string const value = quelvara_base::ascii_lowercase(setting.value);
            // A fix key with an unusable value is not marked as named. With "minor_bug_fixes =
            // off" in the same file, such a fix still follows the old switch and goes off if it is
            // on by default.
            if (auto fix = enhancements::bug_fix_from_key(key)) {
                if (auto b = quelvara_engine::settings_value::boolean(value)) {
                    e.fixes.set(*fix, *b);
                    named[static_cast<std::size_t>(*fix)] = true;
                    understood = true;
                }
            } else if (key == "minor_bug_fixes") {
                if (auto b = quelvara_engine::settings_value::boolean(value)) {
                    master = *b;
                    understood = true;
                }
            } else if (key == "ui_ux") {
                understood = set_bool(e.ui_ux, value);
            } else if (key == "graphics") {
                if (auto g = quelvara_engine::graphics_from_name(value)) {
                    e.hd = *g == quelvara_engine::Graphics::Hd;
                    understood = true;
                }
            } else if (key == "hd_panorama") {
                if (auto f = quelvara_engine::pano_filter_from_name(value)) {
                    hd.panorama = *f;
                    understood = true;
                }
            } else if (key == "hd_sharpen") {
                understood = set_bool(hd.sharpen, value);
            } else if (key == "hd_interface") {
                // Both words are tested before the field is set; with the second comparison alone,
                // a mistyped word would silently choose pixels.
                if (value == "smooth" || value == "pixels") {
                    hd.smooth_interface = value == "smooth";
                    understood = true;
                }
            } else if (key == "hd_sharp_subtitles") {
                understood = set_bool(hd.sharp_subtitles, value);
            } else if (key == "hd_widescreen") {
                understood = set_bool(hd.widescreen, value);
            } else if (key == "hd_video_sides") {
                // Game 2 draws black or blurred bars only; zoom and
                // panorama are game 1's and read as black here.
                if (auto v = quelvara_engine::video_sides_from_name(value)) {
                    hd.video_sides = *v == VideoSides::Blur ? VideoSides::Blur : VideoSides::Black;
                    understood = true;
                }
            }
        }
        // A line without a value skips the whole chain above and is logged here too, with its full
        // text.
        if (!understood)
            quelvara_base::log::warn(kSettingsLog, "{}: '{}' not understood", kEntry, setting.text);
    }

    // The old single switch covers every fix the file does not name itself,
    // wherever its line stood, of those it knew: a fix that is off by
    // default comes on only by its own key.
    if (master) {
        for (std::size_t i = 0; i < kBugFixCount; ++i) {
            // With "minor_bug_fixes = off" and one fix set to on by its own key, that fix stays on
            // and the other default fixes go off.
            if (!named[i] && enhancements::BugFixes::on_by_default(enhancements::kBugFixes[i]))
                e.fixes.set(enhancements::kBugFixes[i], *master);
        }
    }
    return s;
}

std::string Settings::to_text() const
{
    auto const& e = enhancements;
    auto const& hd = e.hd_options;
    std::string out;
    auto line = [&](std::string_view text) {
        out += text;
        out += '\n';
    };
    auto item = [&](std::string_view key, std::string_view value) { line(fmt::format("{} = {}", key, value)); };
    for (auto comment : kHeader)
        line(comment);
    // The old single switch is not written back: once such a file is loaded and saved, its effect
    // stands in the separate fix lines. settings_key must give the names that bug_fix_from_key
    // finds again.
    for (auto fix : enhancements::kBugFixes)
        item(enhancements::settings_key(fix), on_off(e.fix(fix)));
    line("# Interface conveniences the original lacks (the arrow keys turn)");
    item("ui_ux", on_off(e.ui_ux));
    line("# The port's graphics (options menu, F10): original or hd");
    item("graphics", e.hd ? "hd" : "original");
    for (auto comment : kHdComment)
        line(comment);
    item("hd_panorama", quelvara_engine::name_of(hd.panorama));
    item("hd_sharpen", on_off(hd.sharpen));
    item("hd_interface", hd.smooth_interface ? "smooth" : "pixels");
    item("hd_sharp_subtitles", on_off(hd.sharp_subtitles));
    item("hd_widescreen", on_off(hd.widescreen));
    // Two words are enough because parse stores no other kind; a record filled elsewhere with
    // another kind is written as black.
    item("hd_video_sides", hd.video_sides == VideoSides::Blur ? "blur" : "black");
    line("# The original's options (subtitles, volumes, the 800 x 600");
    line("# screen) are in quelvr2.cfg, as the original keeps them");
    return out;
}

std::optional<Settings> Settings::load(quelvara_engine::SaveStore const& store)
{
    // An empty entry is not a failed read: it goes through parse and gives the defaults, while a
    // failed read gives no settings at all.
    auto bytes = store.read(kEntry);
    if (!bytes) {
        quelvara_engine::kept_unreadable(store, kEntry);
        return std::nullopt;
    }
    // The lossy conversion lets a file with badly encoded bytes still reach parse, which then
    // judges it line by line.
    return parse(quelvara_base::utf8_lossy(quelvara_base::as_text(*bytes)));
}

bool Settings::save(Settings const& settings, quelvara_engine::SaveStore& store)
{
    // Asked before the write, because writing would replace the entry that could not be read.
    if (quelvara_engine::kept_unreadable(store, kEntry)) {
        quelvara_base::log::warn(kSettingsLog, "{}: cannot be read, kept as it is: the settings hold for this run only", kEntry);
        return false;
    }
    // The file is replaced as a whole, so lines parse did not understand and comments added by
    // hand do not survive a save.
    auto const written = store.write_text(kEntry, settings.to_text());
    if (written)
        return true;
    quelvara_base::log::warn(kSettingsLog, "{}: not saved: {}", kEntry, written.error().reason);
    return false;
}

} // namespace quelvara2_engine::settings
