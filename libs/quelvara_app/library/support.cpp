// The support reminder: "support.ini", the due rule, the play clock and the
// page's keys, pointer and drawing.
#include "quelvara_app/library/support.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/persist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <system_error>

namespace quelvara_app::support {

namespace fs = std::filesystem;

namespace {

// Keeps launch and play totals in a small text file, decides from them at start-up whether a
// support page is due, and runs that page. SupportState::load and save move the state between disk
// and memory; start_up changes only the copy it is given, so its caller has to save it, while
// set_never and add_played each do a whole load, change and save. A state kept in memory and saved
// later therefore overwrites what those two wrote meanwhile. On the page, key changes the
// selection and the tick, item_at only reports what a point hits, and draw paints from the public
// fields without changing them.
constexpr char kSupportLog[] = "quelvara_app::support";

// An unsigned decimal number: an optional '+', digits only, no overflow.
template<typename T>
T read_number(std::string_view v)
{
    // Only one sign is dropped: "+5" reads as 5, but "++5" and "-5" meet a non-digit below and
    // read as 0.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return 0;
    T value = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return 0;
        T digit = T(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. For 32 bits
        // with value 429496729, a next digit of 5 passes and gives 4294967295, while 6 lowers the
        // limit to 429496728 and the whole number reads as 0.
        if (value > (std::numeric_limits<T>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::string_view trim(std::string_view s)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool valid_utf8(std::string_view s) { return quelvara_base::utf8_lossy(s) == s; }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // The test subtracts instead of adding, so it can't itself wrap.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

} // namespace

// ---------------------------------------------------------------- state

SupportState SupportState::parse(std::string_view text)
{
    // Keys the text doesn't hold keep their defaults, so an empty text gives zero counts and
    // "never" off.
    SupportState state;
    for (auto line : quelvara_base::split_lines(text)) {
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        // The second comment line written by text() also holds an '='. Its key comes out as "#
        // never", which matches nothing below, so it can't switch the reminder off.
        auto key = trim(line.substr(0, eq));
        auto value = trim(line.substr(eq + 1));
        // Keys and the words for "never" match by exact case, and unknown keys are skipped. When a
        // key is repeated the last line wins, even if its value is malformed and reads as 0.
        if (key == "launches")
            state.launches = read_number<std::uint32_t>(value);
        else if (key == "played_seconds")
            state.played_seconds = read_number<std::uint64_t>(value);
        else if (key == "last_shown")
            state.last_shown = read_number<std::uint64_t>(value);
        else if (key == "never")
            state.never = value == "1" || value == "on" || value == "yes" || value == "true";
    }
    return state;
}

SupportState SupportState::load(fs::path const& data_dir)
{
    auto path = data_dir / kFileName;
    // A few lines of numbers: anything longer, or not a regular file (a FIFO
    // would block the start, a link to a device never end), is not ours.
    constexpr std::uint64_t kMaxBytes = 64 * 1024;
    auto bytes = quelvara_base::read_regular_file(path, kMaxBytes);
    if (!bytes) {
        // A file that isn't there is the normal first start, so it gives the defaults without a
        // warning.
        if (bytes.error() != quelvara_base::OpenError::NotFound)
            quelvara_base::log::warn(kSupportLog, "{}: {}", path.string(), quelvara_base::message(bytes.error()));
        return {};
    }
    std::string text(bytes->begin(), bytes->end());
    if (!valid_utf8(text)) {
        quelvara_base::log::warn(kSupportLog, "{}: stream did not contain valid UTF-8", path.string());
        return {};
    }
    return parse(text);
}

std::string SupportState::text() const
{
    // parse must be able to read this back: the key names have to match its comparisons, and "on"
    // is one of the words it takes as true.
    return fmt::format("# Quelvara Brisel: the support screen shown now and then at start-up.\n"
                       "# never = on: it is not shown again.\n"
                       "launches = {}\nplayed_seconds = {}\nlast_shown = {}\nnever = {}\n",
        launches, played_seconds, last_shown, never ? "on" : "off");
}

void SupportState::save(fs::path const& data_dir) const
{
    auto path = data_dir / kFileName;
    std::error_code ec;
    // The error_code overload reports failure without throwing; a folder that already exists is no
    // error.
    fs::create_directories(data_dir, ec);
    if (ec) {
        quelvara_base::log::warn(kSupportLog, "{}: {}", path.string(), ec.message());
        return;
    }
    // Replaced whole, never opened in place: a FIFO of that name would block.
    auto body = text();
    // The span only points into body, so body has to stay alive until the call returns.
    if (auto written = quelvara_engine::replace_file(path, std::span(reinterpret_cast<std::uint8_t const*>(body.data()), body.size()));
        !written)
        quelvara_base::log::warn(kSupportLog, "{}: {}", path.string(), written.error().message());
}

void set_never(fs::path const& data_dir)
{
    // Loading first keeps the stored counters, because save writes all four values.
    auto state = SupportState::load(data_dir);
    state.never = true;
    state.save(data_dir);
}

bool start_up(SupportState& state, bool counted, std::uint64_t now)
{
    // An uncounted start leaves the state untouched and doesn't show the page, even if the other
    // conditions hold.
    if (!counted)
        return false;
    // The counter stops at its maximum; wrapping to 0 would make the reminder wait for three
    // launches again.
    if (state.launches < std::numeric_limits<std::uint32_t>::max())
        ++state.launches;
    // The launch just added counts, so a stored 2 becomes 3 and can be due at once. A last_shown
    // of 0 skips the weekly wait; with 1000000 the page is due again from 1604800. The saturating
    // sum keeps a huge stored time from wrapping to a small one and looking long past.
    bool due = !state.never && state.launches >= 3 && state.played_seconds >= 7200
        && (state.last_shown == 0 || now >= saturating_add(state.last_shown, 604800));
    if (due)
        state.last_shown = now;
    return due;
}

void add_played(fs::path const& data_dir, std::uint64_t seconds)
{
    // Nothing to add, so the file is neither read nor rewritten.
    if (seconds == 0)
        return;
    auto state = SupportState::load(data_dir);
    state.played_seconds = saturating_add(state.played_seconds, seconds);
    state.save(data_dir);
}

std::uint64_t unix_now()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which would turn into a huge unsigned time
    // if cast directly.
    return seconds > 0 ? std::uint64_t(seconds) : 0;
}

bool PlayClock::tick(Instant now)
{
    // The first tick after construction or stop() has nothing to measure from; it only records its
    // instant.
    if (m_previous) {
        // An instant earlier than the previous one counts as no time, so the total can't shrink
        // here.
        auto gap = now > *m_previous ? now - *m_previous : Instant::duration::zero();
        if (gap <= std::chrono::seconds(2))
            m_gathered += std::chrono::duration_cast<std::chrono::nanoseconds>(gap);
    }
    // Updated even when the gap was dropped. Otherwise one long pause would leave an old instant
    // behind and every later gap would be too long to count.
    m_previous = now;
    // Stays true on later ticks until take_seconds lowers the total.
    return m_gathered >= std::chrono::seconds(300);
}

std::uint64_t PlayClock::take_seconds()
{
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(m_gathered);
    // Only the whole seconds leave: 300.4 s returns 300 and keeps 0.4 s for the next round, so
    // repeated calls lose nothing.
    m_gathered -= whole;
    return std::uint64_t(whole.count());
}

// ---------------------------------------------------------------- page

namespace {

constexpr std::string_view kTitle = "Thanks for playing!";
constexpr std::array<std::string_view, 5> kBody {
    "Quelvara Brisel is a labour of love, made in my spare time",
    "so that Driftlore's hero and his journey live on, on today's computers.",
    "",
    "If the game brings back good memories, you can support me on Ko-fi,",
    "or leave a star for the project on GitHub: either one makes my day.",
};
constexpr std::string_view kBox = "Don't show this again";
constexpr std::string_view kAddress = "github.com/quelvara-brisel/quelvara-brisel";
// The dot is the single byte 0xB7, not a UTF-8 pair. A hex escape takes in every hex digit that
// follows, so the space after it is needed: an 'E' directly behind would become part of the
// escape.
constexpr std::string_view kFooter = "See you in Quelvara  \xB7  Esc or Enter to play";
static_assert(kFooter.size() == 44);

struct ButtonBox {
    std::int32_t x, y, w, h;
    std::string_view label;
    std::uint16_t colour;
};
// The index here is the item number used by selected, hover and key. item_at repeats these
// rectangles as plain numbers, for example 112 + 150 - 1 = 261, so a moved button must be changed
// in both places.
constexpr std::array<ButtonBox, 3> kButtons { {
    { 112, 298, 150, 32, "Support on Ko-fi", 0xFEA0 },
    { 274, 298, 140, 32, "Star on GitHub", 0x95BF },
    { 426, 298, 102, 32, "Let's play!", 0xFFFF },
} };

// Both corners are inclusive and are clipped to the 640x480 picture. The frame's own size isn't
// checked here; draw does that first.
void fill(std::span<std::uint16_t> frame, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint16_t c)
{
    for (std::int32_t y = std::max(y0, 0); y <= std::min(y1, 479); ++y)
        for (std::int32_t x = std::max(x0, 0); x <= std::min(x1, 639); ++x)
            frame[std::size_t(y) * 640 + std::size_t(x)] = c;
}

std::uint16_t rgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // Drops the low bits of channels in 0 to 255: (246, 236, 200) becomes 30, 59 and 25, packed as
    // 0xF779.
    return std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The emblem: a dark tower before a full moon over the sea, 84x84.
std::uint16_t emblem_pixel(std::int32_t x, std::int32_t y)
{
    auto dx = x - 50, dy = y - 30;
    bool moon = dx * dx + dy * dy <= 18 * 18;
    bool sea = y >= 58;
    bool tower = (x >= 22 && x <= 33 && y >= 20) || (x >= 20 && x <= 35 && y >= 16 && y <= 21)
        || ((x == 20 || x == 23 || x == 26 || x == 29 || x == 32 || x == 35) && y >= 13 && y <= 16);
    // The order of the tests is the depth order: the tower is tested first because it overlaps the
    // moon's left edge. It ends at row 70, so the sea below covers its foot.
    if (tower && y < 70)
        return rgb565(16, 14, 24);
    if (moon)
        return rgb565(246, 236, 200);
    if (sea) {
        bool glint = x >= 38 && x <= 62 && (y % 4 == 1) && ((x + y) % 5 != 0);
        // The blue falls from 62 at row 58 to 37 at the last row, 83. The limit of 30 keeps the
        // unsigned subtraction from going below zero.
        return glint ? rgb565(200, 190, 150) : rgb565(14, 30, 62 - std::min<std::uint32_t>(std::uint32_t(y - 58), 30));
    }
    return rgb565(20, 28, std::uint32_t(70 + y / 2));
}

} // namespace

Answer SupportScreen::key(Key key)
{
    switch (key) {
    case Key::Tab:
    case Key::Right:
        // Moves round the four items, from 3 back to 0. With nothing selected, Tab and Right begin
        // at 0 and Left begins at 3.
        selected = (selected == kNoItem || selected == 3) ? 0 : std::uint8_t(selected + 1);
        return Answer::Stay;
    case Key::Left:
        selected = (selected == kNoItem || selected == 0) ? 3 : std::uint8_t(selected - 1);
        return Answer::Stay;
    case Key::Space:
        switch (selected) {
        case 0:
            return Answer::OpenDonation;
        case 1:
            return Answer::OpenProject;
        case 2:
            return close();
        case 3:
            // Space ticks or clears the box without closing. The new value takes effect through
            // close(), which then answers CloseNever or Close.
            never = !never;
            return Answer::Stay;
        default:
            return Answer::Stay;
        }
    case Key::Enter:
        if (selected == 0)
            return Answer::OpenDonation;
        if (selected == 1)
            return Answer::OpenProject;
        // Unlike Space, Enter closes the page when nothing is selected, and also on the box, whose
        // tick it leaves as it is.
        return close();
    case Key::Escape:
        return close();
    }
    return Answer::Stay;
}

std::pair<std::uint8_t, bool> SupportScreen::item_at(std::int32_t x, std::int32_t y, Fonts const& fonts) const
{
    if (y >= 298 && y <= 329) {
        if (x >= 112 && x <= 261)
            return { 0, false };
        if (x >= 274 && x <= 413)
            return { 1, false };
        if (x >= 426 && x <= 527)
            return { 2, false };
    }
    std::int32_t w = fonts.normal.width(kBox);
    // The hit area reaches four pixels past the drawn box and label on each side. For a label 120
    // wide, draw puts the box at 250 and ends the label at 389, while hits run from 246 to 393.
    std::int32_t c = 316 - (w + 20) / 2;
    if (y >= 347 && y <= 366 && x >= c && x < c + w + 28)
        return { 3, false };
    std::int32_t w2 = fonts.normal.width(kAddress);
    std::int32_t c2 = 320 - w2 / 2;
    // The address shares item 1 with the project button; the flag tells the two apart.
    if (x >= c2 && x < c2 + w2 && y >= 379 && y <= 394)
        return { 1, true };
    return { kNoItem, false };
}

void SupportScreen::draw(std::span<std::uint16_t> frame, Fonts const& fonts) const
{
    // The emblem loop and fill write by index without a bounds check, so a frame that is too small
    // is left untouched.
    if (frame.size() < 640 * 480)
        return;
    auto text = [&](quelvara_engine::hd::SubtitleFont const& font, std::string_view s, std::int32_t x, std::int32_t y, std::uint16_t c) {
        font.draw(frame, 640, 480, s, x, y, 460, c);
    };
    auto centred = [&](quelvara_engine::hd::SubtitleFont const& font, std::string_view s, std::int32_t y, std::uint16_t c) {
        text(font, s, 320 - font.width(s) / 2, y, c);
    };
    std::fill(frame.begin(), frame.begin() + 640 * 480, std::uint16_t(0));
    // The border is a larger rectangle, of which the panel painted next leaves a one-pixel edge.
    fill(frame, 89, 39, 550, 440, 0xBDF7);
    fill(frame, 90, 40, 549, 439, 0x18E3);
    for (std::int32_t y = 0; y < 84; ++y)
        for (std::int32_t x = 0; x < 84; ++x)
            frame[std::size_t(56 + y) * 640 + std::size_t(278 + x)] = emblem_pixel(x, y);
    centred(fonts.large, kTitle, 150, 0xFFFF);
    constexpr std::array<std::int32_t, 5> kRows { 184, 203, 222, 241, 260 };
    // kRows needs one entry for each line of kBody; the empty third line leaves the gap between
    // the paragraphs.
    for (std::size_t i = 0; i < kBody.size(); ++i)
        centred(fonts.normal, kBody[i], kRows[i], 0x9CF3);
    for (std::uint8_t i = 0; i < 3; ++i) {
        auto const& b = kButtons[i];
        // Pointing at the address also gives hover 1, so without the on_link test the project
        // button would light up too.
        bool lit = selected == i || (hover == i && !on_link);
        fill(frame, b.x - 1, b.y - 1, b.x + b.w, b.y + b.h, lit ? 0xFEA0 : 0x9CF3);
        fill(frame, b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, (lit || i == 0) ? 0x3A0C : 0x2945);
        text(fonts.medium, b.label, b.x + (b.w - fonts.medium.width(b.label)) / 2, b.y + 7, b.colour);
    }
    std::int32_t w = fonts.normal.width(kBox);
    std::int32_t c = (w + 20) / 2;
    bool box_lit = selected == 3 || hover == 3;
    fill(frame, 320 - c, 351, 320 - c + 11, 362, box_lit ? 0xFEA0 : 0x9CF3);
    fill(frame, 321 - c, 352, 321 - c + 9, 361, 0x18E3);
    if (never) {
        constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kTick { { { 2, 356 }, { 3, 357 }, { 4, 358 }, { 5, 357 },
            { 6, 356 }, { 7, 355 }, { 8, 354 }, { 9, 353 } } };
        // Each step paints a column two pixels high, going down to row 358 at column 4 and then up
        // to row 353 at column 9.
        for (auto [col, y] : kTick)
            fill(frame, 320 - c + col, y, 320 - c + col, y + 1, 0xFFFF);
    }
    text(fonts.normal, kBox, 340 - c, 350, box_lit ? 0xFFFF : 0x9CF3);
    std::int32_t w2 = fonts.normal.width(kAddress);
    centred(fonts.normal, kAddress, 379, 0x95BF);
    // The underline covers the same columns item_at accepts, on the last row of its hit area.
    if (on_link)
        fill(frame, std::max(320 - w2 / 2, 0), 394, std::min(320 - w2 / 2 + w2 - 1, 639), 394, 0x95BF);
    centred(fonts.normal, kFooter, 413, 0x9CF3);
}

} // namespace quelvara_app::support
