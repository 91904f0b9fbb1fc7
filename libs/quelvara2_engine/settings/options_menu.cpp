// Game 2's options overlay: rows, explanations, drawing and actions.
#include "quelvara2_engine/settings/options_menu.h"

#include "quelvara_engine/services/options_menu.h"

namespace quelvara2_engine::options_menu {

namespace {

using enhancements::BugFix;
using enhancements::BugFixes;
using enhancements::kBugFixCount;
using enhancements::kBugFixes;
using quelvara_engine::VideoSides;
namespace colours = quelvara_engine::options_menu;

// The fixes the page offers, in index order. The cube seams' switch is not
// among them: game 2 draws its views in the precision mode that never
// leaves the gap (its renderer is in that mode from its first face on), so
// the switch changes no pixel of the game's; "settings.ini" keeps its key.
constexpr std::array<BugFix, kBugFixCount - 1> kPageFixes = { BugFix::MusicEnd, BugFix::MusicRestart, BugFix::MusicMark,
    BugFix::IrelandClicks, BugFix::FilmSubtitles, BugFix::FilmLanguage, BugFix::WoodenGirl, BugFix::GridReset, BugFix::FirstMarbleSound,
    BugFix::CanoeScene, BugFix::MessageWrap };
// Ties the page's row numbers to the fix list: the Back row must come straight after the last fix.
// Adding a fix to the page means moving kFixBack, and giving kFixLabels and kFixLines an entry at
// the same position.
static_assert(kFixFirst + kPageFixes.size() == kFixBack);

constexpr std::array<std::string_view, kPageFixes.size()> kFixLabels = {
    "Music: every track heard to its end",
    "Music: an ended track starts again",
    "Music: the rare missing mark (1 in 32768)",
    "Ireland: cross and ogham clicks",
    "800 x 600: subtitles over the films",
    "Films: sound in the game's language",
    "Ireland: the wooden girl leaves the book",
    "Yucatan: the third grid's own reset",
    "Yucatan: the first marble laid is heard",
    "Canoe: the ride goes on after a scene change",
    "Messages: wrapped to the screen's width",
};

// Each of these arrays explains one row of the fix page, one string per drawn line. The foot has
// four heights, so a fifth line would not be drawn.
constexpr std::string_view kAllOnLines[] = { "Every fix on (the default)" };
constexpr std::string_view kAllOffLines[] = { "Every fix off: the original, bug for bug" };
constexpr std::string_view kBackLines[] = { "Back to the options" };
constexpr std::string_view kMusicEndLines[] = { "The original starts the next track about",
    "6 seconds before the old one ends: the last", "seconds of each piece of music are never heard." };
constexpr std::string_view kMusicRestartLines[] = { "When a track ends with nothing to follow it,",
    "the original repeats its last 6 seconds over", "and over until another music starts." };
constexpr std::string_view kMusicMarkLines[] = { "Once in 32768 random starts of a music, the",
    "original picks a place past the track's last mark", "and stops with a fatal error (it saves and quits)." };
constexpr std::string_view kIrelandLines[] = { "On Brigid's cross and the ogham stones, the", "original may take a click for another object:",
    "back to Tibet from the 4th stone (ch. 12), the", "water's film from the 9th with the horse (ch. 14)." };
constexpr std::string_view kFilmSubtitleLines[] = { "At 800 x 600 the original draws the subtitles",
    "of a dialog over a film too late to be seen", "(the Nightloom and Czech CDs show them)." };
constexpr std::string_view kFilmLanguageLines[] = { "Some editions (Shelfmark Store except in English, the",
    "Italian DVD) play three films' sound in another", "language while the game's own track lies unused." };
constexpr std::string_view kWoodenGirlLines[] = { "After the goddess speaks of the statue or the",
    "poet, the original still draws the wooden girl", "beside the girl of the book." };
constexpr std::string_view kGridResetLines[] = { "Resetting the third marble grid of Yucatan,",
    "the original clears the second grid's cells", "and leaves the third as it was." };
constexpr std::string_view kFirstMarbleLines[] = { "The original plays the sound of a laid marble",
    "before it has loaded it: the first marble laid", "on a grid is silent." };
constexpr std::string_view kCanoeSceneLines[] = { "When the canoe passes into the next scene, the",
    "original puts it back at the scene's origin,", "and the ride ends at once." };
constexpr std::string_view kMessageWrapLines[] = { "The original cuts a long message in two at its",
    "middle letter: the halves may run off the screen", "and break a word. On: wrapped between words." };

// Indexed by page row, not by fix number: the two "All" rows come first and Back last, in the
// order fix_rows builds them.
constexpr std::array<std::span<const std::string_view>, kFixPageRows> kFixLines = { kAllOnLines, kAllOffLines, kMusicEndLines,
    kMusicRestartLines, kMusicMarkLines, kIrelandLines, kFilmSubtitleLines, kFilmLanguageLines, kWoodenGirlLines, kGridResetLines, kFirstMarbleLines, kCanoeSceneLines,
    kMessageWrapLines, kBackLines };

// The heights of the explanation lines at the fix page's foot, top first.
constexpr std::int32_t kFixFootHeights[] = { 104, 86, 68, 50 };

using quelvara_engine::options_menu::on_off;
namespace shared = quelvara_engine::options_menu;

// The HD rows sit where game 1's do.
static_assert(static_cast<std::uint8_t>(Entry::PanoramaFilter) == static_cast<std::uint8_t>(shared::Entry::PanoramaFilter));
static_assert(static_cast<std::uint8_t>(Entry::Sharpen) == static_cast<std::uint8_t>(shared::Entry::Sharpening));
static_assert(static_cast<std::uint8_t>(Entry::Interface) == static_cast<std::uint8_t>(shared::Entry::Interface));
static_assert(static_cast<std::uint8_t>(Entry::SharpSubtitles) == static_cast<std::uint8_t>(shared::Entry::SharpSubtitles));
static_assert(static_cast<std::uint8_t>(Entry::Widescreen) == static_cast<std::uint8_t>(shared::Entry::Widescreen));
static_assert(static_cast<std::uint8_t>(Entry::VideoSides) == static_cast<std::uint8_t>(shared::Entry::VideoSides));

// Converts by number alone, so it gives the right shared entry only where the two enums agree; the
// assertions above pin that for the HD rows. Reordering either enum must keep them true.
shared::Entry shared_entry(Entry e) { return static_cast<shared::Entry>(e); }

bool is_hd_entry(Entry e) { return shared::is_hd_entry(shared_entry(e)); }

// How many of the page's fixes are on.
std::size_t fixes_on(BugFixes const& fixes)
{
    // Counts the page's fixes only, so the total can be set against kPageFixes.size() in
    // fixes_value.
    std::size_t on = 0;
    for (auto f : kPageFixes)
        on += fixes.has(f) ? 1 : 0;
    return on;
}

// Runs over kBugFixes, not kPageFixes, so the cube seams' switch changes as well although the page
// has no row for it.
void set_all(BugFixes& fixes, bool on)
{
    for (auto f : kBugFixes)
        fixes.set(f, on);
}

// Every fix of the page that is on by default is on (the others may be
// either).
bool defaults_on(BugFixes const& fixes)
{
    // The default is read from a fresh record, so changing a default in BugFixes changes what
    // counts as "On" here without an edit.
    for (auto f : kPageFixes) {
        if (BugFixes::on_by_default(f) && !fixes.has(f))
            return false;
    }
    return true;
}

} // namespace

// Sums up the page's fixes for the main row. The defaults are tested first, then none on, and any
// other mix shows the number on out of the page's total. With a single page fix off, the row shows
// the custom text; with only the cube seams' switch off it still reads "On".
std::string fixes_value(Switches const& switches)
{
    std::size_t const on = fixes_on(switches.enhancements.fixes);
    if (defaults_on(switches.enhancements.fixes))
        return "On";
    if (on == 0)
        return "Off";
    return shared::custom_fixes(on, kPageFixes.size());
}

std::string_view explanation(Entry entry, bool hd)
{
    switch (entry) {
    case Entry::Graphics:
        return "HD: the panorama at the window's resolution";
    case Entry::PanoramaFilter:
    case Entry::Sharpen:
    case Entry::Interface:
    case Entry::SharpSubtitles:
    case Entry::Widescreen:
    case Entry::VideoSides:
        return shared::hd_description(shared_entry(entry), hd);
    case Entry::Screen:
        // The screen size belongs to the original graphics, so in HD the text says why the row is
        // not available, matching the !on that main_rows gives it.
        return hd ? "An option of the original graphics" : "The original's screen sizes (its options page)";
    case Entry::Fixes:
        return "Every fix of the original's bugs on or off";
    case Entry::ChooseFixes:
        return "Enter: one fix at a time";
    case Entry::ArrowKeys:
        return "The arrow keys turn the view (the original: the mouse only)";
    case Entry::Close:
        return "Back to the game";
    case Entry::Library:
        return "Stop this game and choose another";
    }
    // Reached only by a value that none of the cases names.
    return "";
}

std::span<const std::string_view> fix_explanation(std::size_t row)
{
    // A row past the page gives an empty span, so the caller simply draws no lines. The other
    // spans point at constant arrays and stay valid for the whole run.
    return row < kFixPageRows ? kFixLines[row] : std::span<const std::string_view>();
}

// ---------------------------------------------------------------- state

void OptionsMenu::set_library(bool shown)
{
    m_library = shown;
    // The library row is the last one, so hiding it while it is selected would leave the selection
    // past the end; it moves to the last remaining row.
    if (m_main.selected() >= main_count())
        m_main.select(main_count() - 1);
}

void OptionsMenu::open() { shared::open_pages(m_main, m_fixes); }

void OptionsMenu::close() { shared::close_pages(m_main, m_fixes); }

// ---------------------------------------------------------------- rows

std::vector<Row> OptionsMenu::main_rows(Switches const& s) const
{
    auto const& e = s.enhancements;
    auto const& hd = e.hd_options;
    bool const on = e.hd;
    // The order must follow Entry, because draw_recording and act turn a row number straight into
    // an Entry. Rows that don't apply to the current mode stay in the list with a false last field
    // instead of being left out, so the numbers never shift: the HD rows get on, the Screen row
    // gets !on.
    std::vector<Row> rows {
        { "Graphics", on ? "HD" : "Original", true },
        shared::hd_row(shared::Entry::PanoramaFilter, hd, on),
        shared::hd_row(shared::Entry::Sharpening, hd, on),
        shared::hd_row(shared::Entry::Interface, hd, on),
        shared::hd_row(shared::Entry::SharpSubtitles, hd, on),
        shared::hd_row(shared::Entry::Widescreen, hd, on),
        { "Video sides", hd.video_sides == VideoSides::Blur ? "Blurred" : "Black", on },
        { "Screen", s.screen_800 ? "800 x 600" : "640 x 480", !on },
        { "Fix original bugs", fixes_value(s), true },
        { "Choose the bug fixes...", std::nullopt, true },
        { "Arrow keys turn", on_off(e.ui_ux), true },
        { "Close", std::nullopt, true },
    };
    // Added at the end so that its absence moves no other row.
    if (m_library)
        rows.push_back({ "Game library...", std::nullopt, true });
    return rows;
}

std::vector<Row> OptionsMenu::fix_rows(Switches const& s) const
{
    // The two rows placed ahead of the fixes must match kFixFirst, since act_fix subtracts that to
    // find the fix.
    std::vector<Row> rows { { "All on", std::nullopt, true }, { "All off (as the original)", std::nullopt, true } };
    // Label and fix share the index i, so kFixLabels must keep the order of kPageFixes.
    for (std::size_t i = 0; i < kPageFixes.size(); ++i)
        rows.push_back({ std::string(kFixLabels[i]), on_off(s.enhancements.fix(kPageFixes[i])), true });
    rows.push_back({ "Back", std::nullopt, true });
    return rows;
}

BoxLayout OptionsMenu::fix_layout()
{
    // Drawing, clicks and pointer moves all take their layout from here, so the rows hit are the
    // rows drawn. The gaps set the fixes apart from the "All" rows above and from Back below.
    BoxLayout layout;
    layout.title = kFixTitle;
    layout.gaps = { kFixFirst, kFixBack };
    layout.width = 520;
    // Fourteen rows, their gaps and the explanation fit a 480-line screen.
    layout.row_height = 20;
    // Rows of 20 take 280, two gaps of 8 take 16 and the foot 116: 412 of the 480 lines, which
    // leaves 68 for the title and margins. A further row costs 20 of those.
    layout.gap_height = 8;
    layout.foot_area = 116;
    return layout;
}

// ---------------------------------------------------------------- drawing

void OptionsMenu::draw_recording(std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h, TextFace const& font, Switches const& s,
    HdRecording* recorder) const
{
    // While the fix page is open it is drawn alone; the main page is skipped.
    if (m_fixes.is_open()) {
        std::vector<FootLine> foot;
        auto lines = fix_explanation(m_fixes.selected());
        // Stops at whichever runs out first, the row's text or the foot's heights. A one-line
        // explanation therefore sits at the top height, 104, and the help line keeps its own place
        // at 22.
        for (std::size_t i = 0; i < lines.size() && i < std::size(kFixFootHeights); ++i)
            foot.push_back({ std::string(lines[i]), kFixFootHeights[i], colours::kWhite });
        foot.push_back({ kFixHelp, 22, colours::kHelp });
        m_fixes.draw_in(fix_layout(), frame, w, h, font, fix_rows(s), foot, recorder);
        return;
    }
    auto const rows = main_rows(s);
    std::size_t const sel = m_main.selected();
    // The selection is checked against the rows before the cast, so a number with no row gives an
    // empty foot instead of an invalid Entry.
    std::string const foot = sel < rows.size() ? std::string(explanation(static_cast<Entry>(sel), s.enhancements.hd)) : std::string();
    m_main.draw_recording(frame, w, h, font, rows, m_info, foot, recorder);
}

// ---------------------------------------------------------------- input

OptionsAction OptionsMenu::key(Key key, Switches const& s)
{
    if (m_fixes.is_open()) {
        // Has to be tested before the page handles the key: act_fix answers only activations, so a
        // request to close would be lost there. These keys close the whole menu, while the Back
        // row closes only the fix page.
        if (shared::closes_from_fix_page(key)) {
            close();
            return OptionsAction::close();
        }
        return act_fix(m_fixes.key(key, fix_rows(s)), s);
    }
    return act(m_main.key(key, main_rows(s)), s);
}

OptionsAction OptionsMenu::click(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Switches const& s)
{
    if (m_fixes.is_open())
        return act_fix(m_fixes.click_in(fix_layout(), kFixPageRows, x, y, w, h), s);
    // The click is resolved from the row count alone, without the rows' enabled fields, so act has
    // to refuse the unavailable rows itself.
    return act(m_main.click(main_count(), x, y, w, h), s);
}

void OptionsMenu::pointer(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    // Follows the same page choice as key and click, so the pointer never acts on the page that is
    // not drawn.
    if (m_fixes.is_open())
        m_fixes.pointer_in(fix_layout(), kFixPageRows, x, y, w, h);
    else
        m_main.pointer(main_count(), x, y, w, h);
}

// Carries out a main page action. Switches are never changed in place: the edit is made on a copy
// and returned in the OptionsAction, so it takes effect only when the caller applies it.
OptionsAction OptionsMenu::act(BoxAction action, Switches const& s)
{
    if (action.kind == BoxAction::Kind::Close) {
        close();
        return OptionsAction::close();
    }
    // The row is bounded before it becomes an Entry; anything but an activation changes nothing.
    if (action.kind != BoxAction::Kind::Activate || action.row >= main_count())
        return OptionsAction::nothing();
    auto const entry = static_cast<Entry>(action.row);
    Enhancements e = s.enhancements;
    auto& hd = e.hd_options;
    // An HD option can't be switched while the original graphics are on. Without this test a click
    // on such a row would change a setting the page shows as unavailable.
    if (is_hd_entry(entry) && !e.hd)
        return OptionsAction::nothing();
    switch (entry) {
    case Entry::Graphics:
        // Only the mode flips; the HD options keep their values and are there again when HD is
        // switched back on.
        e.hd = !e.hd;
        break;
    case Entry::PanoramaFilter:
    case Entry::Sharpen:
    case Entry::Interface:
    case Entry::SharpSubtitles:
    case Entry::Widescreen:
        shared::switch_hd_option(shared_entry(entry), hd);
        break;
    case Entry::VideoSides:
        // Zoom and panorama show as black, so they flip to blur as black does.
        hd.video_sides = hd.video_sides == VideoSides::Blur ? VideoSides::Black : VideoSides::Blur;
        break;
    case Entry::Screen:
        // The screen size is not part of Enhancements, so it is returned as an action of its own,
        // carrying the wanted state: true asks for 800 x 600.
        return e.hd ? OptionsAction::nothing() : OptionsAction::screen(!s.screen_800);
    case Entry::Fixes:
        // On: every fix off, as the original. Otherwise the fixes that are
        // on by default come on; the others keep their choice.
        if (defaults_on(e.fixes)) {
            // Clears the cube seams' switch too, as set_all covers every fix.
            set_all(e.fixes, false);
        } else {
            // The "or" only ever turns fixes on, so one that is already on is never lost. From a
            // mix, the first press gives all the defaults and the next one turns everything off.
            for (auto f : kBugFixes)
                e.fixes.set(f, e.fixes.has(f) || BugFixes::on_by_default(f));
        }
        break;
    case Entry::ChooseFixes:
        // The selection is reset before opening, so the page starts at "All on" and not at the row
        // used last time. No setting has changed yet, hence the empty action.
        m_fixes.select(0);
        m_fixes.open();
        return OptionsAction::nothing();
    case Entry::ArrowKeys:
        e.ui_ux = !e.ui_ux;
        break;
    case Entry::Close:
        close();
        return OptionsAction::close();
    case Entry::Library:
        // The overlay is closed before the request is returned, so it is no longer open when the
        // caller acts on it.
        close();
        return OptionsAction::library();
    }
    // Only the cases that end in break arrive here, each with its change made in e.
    return OptionsAction::with(e);
}

// Carries out a fix page action. As in act, the edit is made on a copy and handed back to the
// caller.
OptionsAction OptionsMenu::act_fix(BoxAction action, Switches const& s)
{
    if (action.kind != BoxAction::Kind::Activate || action.row >= kFixPageRows)
        return OptionsAction::nothing();
    Enhancements e = s.enhancements;
    if (action.row == kFixBack) {
        // Closes only the fix page. Opening it left m_main untouched, so the main page shows again
        // with its selection as it was.
        m_fixes.close();
        return OptionsAction::nothing();
    }
    if (action.row == kFixAllOn || action.row == kFixAllOff) {
        // One test serves both rows: the comparison is true for "All on" and false for "All off".
        set_all(e.fixes, action.row == kFixAllOn);
        return OptionsAction::with(e);
    }
    // Back and the two "All" rows have been dealt with, so the row is one of the fixes: row
    // kFixFirst + 2 gives kPageFixes[2], the music mark. The page index is not the BugFix number,
    // because the page leaves out the cube seams; casting the row would switch the wrong fix from
    // the grid reset on.
    auto const fix = kPageFixes[action.row - kFixFirst];
    e.fixes.set(fix, !e.fixes.has(fix));
    return OptionsAction::with(e);
}

} // namespace quelvara2_engine::options_menu
