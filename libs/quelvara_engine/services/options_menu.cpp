// The options overlay: its entries, rows, layouts, drawing and actions.
#include "quelvara_engine/services/options_menu.h"

#include <fmt/format.h>

namespace quelvara_engine::options_menu {

namespace {

// Turns keys, clicks and pointer moves into MenuAction values for the host, and draws whichever of
// two pages is open. While m_fixes is open, the fix page takes the input and the drawing;
// otherwise the main page does. A MenuBox knows its rows only by index, so drawing, hit testing
// and acting each rebuild the same list, entries() or fix_rows(), and look the index up there.
// Settings arrive with each call; act() and act_fix() change a copy and return it, so a new value
// shows only once the host passes it back in.
constexpr char kDonationLabel[] = "Support the project...";

char const* sides_name(VideoSides sides)
{
    switch (sides) {
    case VideoSides::Black:
        return "Black";
    case VideoSides::Blur:
        return "Blurred";
    case VideoSides::Zoom:
        return "Zoomed";
    case VideoSides::Panorama:
        return "Panorama";
    }
    return "Black";
}

// Steps through a closed ring, Black, Blur, Zoom, Panorama and back to Black, so repeated
// activation reaches every value. A new enumerator has to be linked in here and named in
// sides_name().
VideoSides next_sides(VideoSides sides)
{
    switch (sides) {
    case VideoSides::Black:
        return VideoSides::Blur;
    case VideoSides::Blur:
        return VideoSides::Zoom;
    case VideoSides::Zoom:
        return VideoSides::Panorama;
    case VideoSides::Panorama:
        return VideoSides::Black;
    }
    // Reached only by a value that is none of the enumerators; it falls back to Black, as
    // sides_name() does.
    return VideoSides::Black;
}

// The action carries the complete HD options, not just the one that changed, so the caller must
// start from the current values. The fields of the other kinds keep their defaults and mean
// nothing for this kind.
MenuAction set_hd(HdOptions hd)
{
    MenuAction a = MenuAction::of(MenuAction::Kind::SetHd);
    a.hd = hd;
    return a;
}

MenuAction set_enhancements(Enhancements e)
{
    MenuAction a = MenuAction::of(MenuAction::Kind::SetEnhancements);
    a.enhancements = e;
    return a;
}

MenuAction set_flag(MenuAction::Kind kind, bool on)
{
    MenuAction a = MenuAction::of(kind);
    a.on = on;
    return a;
}

} // namespace

// ---------------------------------------------------------------- shared with game 2's overlay

bool is_hd_entry(Entry entry) { return entry >= Entry::PanoramaFilter && entry <= Entry::VideoSides; }

char const* on_off(bool on) { return on ? "On" : "Off"; }

// The third member of the row is its selectable flag, so the row stays listed while the HD
// graphics are off but cannot be selected. Keeping it listed means that the row indices do not
// shift when HD is switched.
Row hd_row(Entry entry, HdOptions const& hd, bool hd_graphics)
{
    switch (entry) {
    case Entry::PanoramaFilter:
        return { "Panorama filter", hd.panorama == PanoFilter::Bicubic ? "Bicubic" : "Bilinear", hd_graphics };
    case Entry::Sharpening:
        return { "Panorama sharpening", on_off(hd.sharpen), hd_graphics };
    case Entry::Interface:
        return { "Interface", hd.smooth_interface ? "Smooth" : "Pixels", hd_graphics };
    case Entry::SharpSubtitles:
        return { "Sharp subtitles", on_off(hd.sharp_subtitles), hd_graphics };
    case Entry::Widescreen:
        return { "Widescreen", on_off(hd.widescreen), hd_graphics };
    // VideoSides ends here too: it has four values, and OptionsMenu::rows() builds its row itself.
    default:
        return { "", std::nullopt, false };
    }
}

std::string_view hd_description(Entry entry, bool hd_graphics)
{
    // This test comes before the switch, so with HD off every entry gets the same line, which
    // explains why its row is greyed.
    if (!hd_graphics)
        return "An option of the HD graphics";
    switch (entry) {
    case Entry::PanoramaFilter:
        return "The panorama's sampling: Bicubic is sharper";
    case Entry::Sharpening:
        return "A mild sharpening of the panorama, without halos";
    case Entry::Interface:
        return "Menus, bars and videos: Smooth (xBR) or Pixels";
    case Entry::SharpSubtitles:
        return "Subtitles drawn at the window's resolution";
    case Entry::Widescreen:
        return "The panorama fills the sides of a wide window";
    case Entry::VideoSides:
        return "Widescreen: the bars beside the videos";
    default:
        return "";
    }
}

bool switch_hd_option(Entry entry, HdOptions& hd)
{
    switch (entry) {
    case Entry::PanoramaFilter:
        hd.panorama = hd.panorama == PanoFilter::Bicubic ? PanoFilter::Bilinear : PanoFilter::Bicubic;
        return true;
    case Entry::Sharpening:
        hd.sharpen = !hd.sharpen;
        return true;
    case Entry::Interface:
        hd.smooth_interface = !hd.smooth_interface;
        return true;
    case Entry::SharpSubtitles:
        hd.sharp_subtitles = !hd.sharp_subtitles;
        return true;
    case Entry::Widescreen:
        hd.widescreen = !hd.widescreen;
        return true;
    // VideoSides is not a two-way switch and leaves hd untouched here; OptionsMenu::act() steps it
    // with next_sides().
    default:
        return false;
    }
}

void open_pages(MenuBox& main, MenuBox& fixes)
{
    main.select(0);
    main.open();
    // Input and drawing look at the fix page first, so a fix page left open would hide the main
    // page just opened.
    fixes.close();
}

// Both flags have to fall together: is_open() asks only the main page, while key() and click() ask
// only the fix page.
void close_pages(MenuBox& main, MenuBox& fixes)
{
    main.close();
    fixes.close();
}

// Character keys differ by case, so both forms of the letter are compared. OptionsMenu::key() asks
// this before the fix box sees the key.
bool closes_from_fix_page(Key key) { return (key.tag == Key::Tag::Char && (key.value == 'o' || key.value == 'O')) || key == Key::function(10); }

std::string custom_fixes(std::size_t on, std::size_t count) { return fmt::format("Custom ({}/{})", on, count); }

// ---------------------------------------------------------------- the overlay

OptionsMenu::OptionsMenu() { set_game(std::nullopt, std::nullopt); }

// Without a list of fixes all twelve, bits 0 to 11, are offered. An empty list is different from
// none: it leaves the fix page with only All on, All off and Back.
void OptionsMenu::set_game(std::optional<std::string> const& name, std::optional<std::vector<BugFix>> const& fixes)
{
    if (fixes) {
        m_offered = *fixes;
    } else {
        m_offered.clear();
        for (unsigned bit = 0; bit < 12; ++bit)
            m_offered.push_back(static_cast<BugFix>(bit));
    }
    m_fix_title = name ? fmt::format("Bug fixes: {}", *name) : std::string("Original bug fixes");
    // The fix page's rows come from m_offered, so its old selection may now point at another fix.
    // Closing the page is enough, because act() selects row 0 whenever it opens it again.
    m_fixes.close();
}

void OptionsMenu::set_library(bool shown)
{
    m_library = shown;
    // Library is the last entry, so hiding it can leave the selection one past the end: with 14
    // entries and row 13 selected, 13 remain and row 12 is selected. The count is never 0, since
    // entries such as Close are listed unconditionally, so count - 1 cannot wrap.
    auto const count = entries().size();
    if (m_main.selected() >= count)
        m_main.select(count - 1);
}

// Start in full screen sits in the middle of the list, so showing or hiding it moves the later
// entries by one row. The selection keeps its index, not its entry, and is only pulled back when
// it falls past the end.
void OptionsMenu::set_fullscreen_entry(bool shown)
{
    m_fullscreen = shown;
    auto const count = entries().size();
    if (m_main.selected() >= count)
        m_main.select(count - 1);
}

void OptionsMenu::open() { open_pages(m_main, m_fixes); }

void OptionsMenu::close() { close_pages(m_main, m_fixes); }

// Gives the main page's row order: position i here is row i of the box. The bare members set at
// construction list 13 entries, without StartFullscreen and Library.
std::vector<Entry> OptionsMenu::entries() const
{
    std::vector<Entry> list;
    // The bound is the code of Entry::Library; an entry added after it would not be listed until
    // the bound is raised.
    for (unsigned code = 0; code <= 14; ++code) {
        auto const e = static_cast<Entry>(code);
        // The comparison relies on the enum order and covers codes 0 to 6, so it drops the
        // Graphics entry together with the HD options.
        if (e <= Entry::VideoSides && !m_graphics)
            continue;
        if (e == Entry::StartFullscreen && !m_fullscreen)
            continue;
        if (e == Entry::Donation && !m_donation)
            continue;
        if (e == Entry::Library && !m_library)
            continue;
        list.push_back(e);
    }
    return list;
}

std::string_view OptionsMenu::description(Entry entry, bool hd_graphics)
{
    switch (entry) {
    case Entry::Graphics:
        return "HD: the panorama and the faces at the window's resolution";
    case Entry::PanoramaFilter:
    case Entry::Sharpening:
    case Entry::Interface:
    case Entry::SharpSubtitles:
    case Entry::Widescreen:
    case Entry::VideoSides:
        return hd_description(entry, hd_graphics);
    case Entry::StartFullscreen:
        return "The window opens in full screen (F switches)";
    case Entry::FixAll:
        return "Every fix of the original's bugs on or off";
    case Entry::ChooseFixes:
        return "Enter: one fix at a time";
    case Entry::RestoredContent:
        return "Restores lines the original never plays (off by default)";
    case Entry::ModernUi:
        return "Modern comforts, e.g. no error box (off by default)";
    case Entry::Donation:
        return "Enjoying it? Support the project (opens the browser)";
    case Entry::Close:
        return "Back to the game";
    case Entry::Library:
        return "Stop this game and choose another edition";
    }
    return "";
}

// Each case pushes exactly one row, so rows()[i] belongs to entries()[i]. act() depends on this: a
// case that pushed none or two would make the later rows trigger the wrong entry.
std::vector<Row> OptionsMenu::rows(OverlayValues const& v, std::string const& fixes_text) const
{
    std::vector<Row> out;
    bool const hd = v.hd_graphics;
    for (auto e : entries()) {
        switch (e) {
        case Entry::Graphics:
            out.push_back({ "Graphics", hd ? "HD" : "Original", true });
            break;
        case Entry::PanoramaFilter:
        case Entry::Sharpening:
        case Entry::Interface:
        case Entry::SharpSubtitles:
        case Entry::Widescreen:
            out.push_back(hd_row(e, v.hd, hd));
            break;
        case Entry::VideoSides:
            out.push_back({ "Video sides", sides_name(v.hd.video_sides), hd });
            break;
        case Entry::StartFullscreen:
            out.push_back({ "Start in full screen", on_off(v.start_fullscreen), true });
            break;
        case Entry::FixAll:
            out.push_back({ "Fix original bugs", fixes_text, true });
            break;
        case Entry::ChooseFixes:
            out.push_back({ "Choose the bug fixes...", std::nullopt, true });
            break;
        case Entry::RestoredContent:
            out.push_back({ "Restored content", on_off(v.enhancements.restored_content), true });
            break;
        case Entry::ModernUi:
            out.push_back({ "Modern UI/UX", on_off(v.enhancements.ui_ux), true });
            break;
        case Entry::Donation:
            out.push_back({ kDonationLabel, std::nullopt, true });
            break;
        case Entry::Close:
            out.push_back({ "Close", std::nullopt, true });
            break;
        case Entry::Library:
            out.push_back({ "Game library...", std::nullopt, true });
            break;
        }
    }
    return out;
}

// Two rows before the fixes and one after them. Fix k of m_offered is therefore row k + 2 and Back
// is row m_offered.size() + 2, which fix_layout() uses to place its gaps. The codes of fixes must
// stay clear of 21, 22 and 24, or they would be taken for the fixed rows.
std::vector<std::uint8_t> OptionsMenu::fix_rows() const
{
    std::vector<std::uint8_t> out { kAllOn, kAllOff };
    for (auto f : m_offered)
        out.push_back(static_cast<std::uint8_t>(f));
    out.push_back(kBack);
    return out;
}

// Counts only the offered fixes; other bits that are set do not show. Of twelve offered, none on
// gives "Off", twelve "On" and five "Custom (5/12)".
std::string OptionsMenu::fixes_value(std::span<const BugFix> offered, BugFixes bits)
{
    std::size_t on = 0;
    for (auto f : offered)
        on += bits.has(f) ? 1 : 0;
    // Tested before the full count, so an empty offer, where both are 0, reads "Off".
    if (on == 0)
        return "Off";
    if (on == offered.size())
        return "On";
    return custom_fixes(on, offered.size());
}

// Fourteen rows need 14 * 24 + 136 = 472 of the frame's 480 lines and keep the height of 24.
// Fifteen would need 496, so they get 20, which makes 436. Drawing, clicks and pointer moves must
// all use this layout, or a click would hit another row than the one seen.
BoxLayout OptionsMenu::main_layout() const
{
    BoxLayout layout;
    if (entries().size() * 24 + 136 > 480)
        layout.row_height = 20;
    return layout;
}

BoxLayout OptionsMenu::fix_layout() const
{
    BoxLayout layout;
    layout.title = m_fix_title;
    auto const rows = static_cast<std::int32_t>(m_offered.size() + 3);
    // Gaps set All on and All off apart from the fixes, and Back apart from the last fix.
    layout.gaps = { 2, m_offered.size() + 2 };
    layout.width = 580;
    layout.foot_area = 98;
    layout.gap_height = 8;
    std::int32_t const gaps = 2;
    layout.row_height = 0;
    // Takes the tallest row that fits. Twelve fixes make 15 rows: at 24 that is 360 + 16 + 148 =
    // 524, too much, and at 20 it is 464, which fits.
    for (std::int32_t height : { 24, 20, 18, 17 }) {
        if (rows * height + 8 * gaps + 148 <= 480) {
            layout.row_height = height;
            break;
        }
    }
    // Zero marks that no height fitted, which starts at 19 rows: 323 + 16 + 148 = 487. Halving the
    // gaps brings that to 479.
    if (layout.row_height == 0) {
        layout.row_height = 17;
        layout.gap_height = 4;
    }
    return layout;
}

// ---------------------------------------------------------------- drawing

void OptionsMenu::draw_recording(std::span<std::uint16_t> frame, TextFace const& font, OverlayValues const& v, HdRecording* recorder) const
{
    // The boxes are drawn for a fixed 640 x 480 frame, so a smaller one is left untouched, and so
    // is the recorder.
    if (frame.size() < 640u * 480u)
        return;
    if (m_fixes.is_open()) {
        auto codes = fix_rows();
        std::vector<Row> rows;
        for (auto code : codes) {
            if (code == kAllOn)
                rows.push_back({ "All on", std::nullopt, true });
            else if (code == kAllOff)
                rows.push_back({ "All off (as the original)", std::nullopt, true });
            else if (code == kBack)
                rows.push_back({ "Back", std::nullopt, true });
            else
                rows.push_back({ std::string(bug_fix_info(static_cast<BugFix>(code)).title), on_off(v.enhancements.fix(code)), true });
        }
        std::vector<FootLine> foot;
        std::size_t const sel = m_fixes.selected();
        // A selection past the end is treated as Back, so the lookup stays inside the list.
        std::uint8_t const code = sel < codes.size() ? codes[sel] : kBack;
        std::int32_t const distances[3] = { 86, 68, 50 };
        if (code == kAllOn) {
            foot.push_back({ "Every fix on (the default)", 86, kWhite });
        } else if (code == kAllOff) {
            foot.push_back({ "Every fix off: the original, bug for bug", 86, kWhite });
        } else if (code == kBack) {
            foot.push_back({ "Back to the options", 86, kWhite });
        } else {
            auto const& d = bug_fix_info(static_cast<BugFix>(code)).description;
            // Each fix's description must have at least three lines. They are placed 18 pixels
            // apart, above the help line at 22.
            for (std::size_t i = 0; i < 3; ++i)
                foot.push_back({ std::string(d[i]), distances[i], kWhite });
        }
        foot.push_back({ kFixHelpLine, 22, kHelp });
        m_fixes.draw_in(fix_layout(), frame, 640, 480, font, rows, foot, recorder);
        return;
    }
    auto listed = entries();
    // The value of the Fix original bugs row is worked out from the offered fixes on each draw, so
    // it follows single switches made on the fix page.
    auto rows_now = rows(v, fixes_value(m_offered, v.enhancements.fixes));
    std::size_t const sel = m_main.selected();
    std::string status = sel < listed.size() ? std::string(description(listed[sel], v.hd_graphics)) : std::string();
    m_main.draw_recording_in(main_layout(), frame, 640, 480, font, rows_now, m_info, status, recorder);
}

// The texts are drawn into the frame as well as recorded. If the frame is too small, an empty
// recording is passed on.
void OptionsMenu::draw_hd(std::span<std::uint16_t> frame, TextFace const& font, OverlayValues const& v, hd::HdText& text) const
{
    HdRecording recording;
    draw_recording(frame, font, v, &recording);
    set_hd_text(std::move(recording), text);
}

// ---------------------------------------------------------------- input

MenuAction OptionsMenu::key(Key key, OverlayValues const& v)
{
    if (m_fixes.is_open()) {
        if (closes_from_fix_page(key)) {
            close();
            return MenuAction::of(MenuAction::Kind::Close);
        }
        auto codes = fix_rows();
        std::vector<Row> rows(codes.size(), Row { "", std::string("x"), true }); // every fix-page row acts on Left and Right
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == kAllOn || codes[i] == kAllOff || codes[i] == kBack)
                rows[i].value.reset();
        return act_fix(m_fixes.key(key, rows), v.enhancements);
    }
    auto rows_now = rows(v, fixes_value(m_offered, v.enhancements.fixes));
    return act(m_main.key(key, rows_now), v);
}

MenuAction OptionsMenu::click(OverlayValues const& v, std::int32_t x, std::int32_t y)
{
    // Only the number of rows goes to the box, not their selectable flags, so act() has to check
    // for itself whether a row may be used.
    if (m_fixes.is_open())
        return act_fix(m_fixes.click_in(fix_layout(), fix_rows().size(), x, y, 640, 480), v.enhancements);
    return act(m_main.click_in(main_layout(), entries().size(), x, y, 640, 480), v);
}

void OptionsMenu::pointer(std::int32_t x, std::int32_t y)
{
    if (m_fixes.is_open())
        m_fixes.pointer_in(fix_layout(), fix_rows().size(), x, y, 640, 480);
    else
        m_main.pointer_in(main_layout(), entries().size(), x, y, 640, 480);
}

MenuAction OptionsMenu::act(BoxAction action, OverlayValues const& v)
{
    if (action.kind == BoxAction::Kind::Nothing)
        return MenuAction::of(MenuAction::Kind::Nothing);
    if (action.kind == BoxAction::Kind::Close)
        return MenuAction::of(MenuAction::Kind::Close);
    auto listed = entries();
    if (action.row >= listed.size())
        return MenuAction::of(MenuAction::Kind::Nothing);
    auto const entry = listed[action.row];
    // A click can reach a greyed HD row, so it is refused here; otherwise an HD option would
    // change while the HD graphics are off.
    if (is_hd_entry(entry) && !v.hd_graphics)
        return MenuAction::of(MenuAction::Kind::Nothing);
    HdOptions hd = v.hd;
    Enhancements e = v.enhancements;
    switch (entry) {
    case Entry::Graphics:
        return set_flag(MenuAction::Kind::SetGraphics, !v.hd_graphics);
    case Entry::PanoramaFilter:
    case Entry::Sharpening:
    case Entry::Interface:
    case Entry::SharpSubtitles:
    case Entry::Widescreen:
        // The result can be ignored, because the five cases above are exactly the ones the
        // function switches.
        switch_hd_option(entry, hd);
        return set_hd(hd);
    case Entry::VideoSides:
        hd.video_sides = next_sides(hd.video_sides);
        return set_hd(hd);
    case Entry::StartFullscreen:
        return set_flag(MenuAction::Kind::SetFullscreen, !v.start_fullscreen);
    case Entry::FixAll: {
        // If any offered fix is off, all are turned on; only a full set is turned off. With 5 of
        // 12 on, the first use gives 12 and the next gives 0. Fixes that are not offered keep
        // their bits.
        if (!m_offered.empty()) {
            bool all_on = true;
            for (auto f : m_offered)
                all_on = all_on && e.fixes.has(f);
            for (auto f : m_offered)
                e.fixes.set(f, !all_on);
        }
        return set_enhancements(e);
    }
    case Entry::ChooseFixes:
        // The main page stays open underneath with its selection, so Back returns to this same
        // row. The host has nothing to do, hence Nothing.
        m_fixes.select(0);
        m_fixes.open();
        return MenuAction::of(MenuAction::Kind::Nothing);
    case Entry::RestoredContent:
        e.restored_content = !e.restored_content;
        return set_enhancements(e);
    case Entry::ModernUi:
        e.ui_ux = !e.ui_ux;
        return set_enhancements(e);
    case Entry::Donation:
        return MenuAction::of(MenuAction::Kind::Support);
    case Entry::Close:
        // The overlay closes itself before it reports, so is_open() is already false when the host
        // handles the action.
        close();
        return MenuAction::of(MenuAction::Kind::Close);
    case Entry::Library:
        close();
        return MenuAction::of(MenuAction::Kind::BackToLibrary);
    }
    return MenuAction::of(MenuAction::Kind::Nothing);
}

MenuAction OptionsMenu::act_fix(BoxAction action, Enhancements const& enhancements)
{
    // A Close from the fix box also becomes Nothing, so the host is not told that the overlay
    // closed.
    if (action.kind != BoxAction::Kind::Activate)
        return MenuAction::of(MenuAction::Kind::Nothing);
    auto codes = fix_rows();
    if (action.row >= codes.size())
        return MenuAction::of(MenuAction::Kind::Nothing);
    auto const code = codes[action.row];
    Enhancements e = enhancements;
    if (code == kBack) {
        m_fixes.close();
        return MenuAction::of(MenuAction::Kind::Nothing);
    }
    if (code == kAllOn || code == kAllOff) {
        // Only the offered fixes are written; the bits of others pass through unchanged.
        for (auto f : m_offered)
            e.fixes.set(f, code == kAllOn);
        return set_enhancements(e);
    }
    auto const fix = static_cast<BugFix>(code);
    e.fixes.set(fix, !e.fixes.has(fix));
    return set_enhancements(e);
}

} // namespace quelvara_engine::options_menu
