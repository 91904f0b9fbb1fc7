// The typed game-folder path: the field's editing, the path check and the
// page it is drawn on.
#include "quelvara_app/library/typed_path.h"

#include "quelvara_app/library/portal.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara_app::typed_path {

namespace fs = std::filesystem;

namespace {

using launcher_art::FlourishItem;
using launcher_art::Ink;
using launcher_art::Item;
using launcher_art::Rect;
using launcher_art::TextItem;
using launcher_art::TextStyle;

// ---------------------------------------------------------------- text

// One UTF-8 character at the start of `s`: its value and length, or a
// length of 0 for an invalid sequence (overlong forms, surrogates and values
// past U+10FFFF count as invalid).
struct Decoded {
    char32_t c = 0;
    std::size_t length = 0;
};

// The text must not be empty, since the first byte is read unchecked; Field::type calls this only
// while text remains.
Decoded decode(std::string_view s)
{
    auto const b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return { b0, 1 };
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest value that needs this many bytes. The bytes C0 AF decode to 0x2F, below the
    // two-byte minimum of 0x80, and are refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0)
        length = 2, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        length = 3, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        length = 4, c = b0 & 0x07, min = 0x10000;
    else
        return {};
    // A character cut off at the end of the text counts as invalid, and the loop below can't read
    // past the end.
    if (s.size() < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        auto const b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {};
    return { c, length };
}

// C0 and C1 controls and DEL: never part of a typed path.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// ---------------------------------------------------------------- page styles

constexpr TextStyle kTitle { 58, 0.04f, Ink::silver(), true, false };
constexpr TextStyle kHeading { 13, 0.12f, Ink::gold(), false, true };
constexpr TextStyle kPrompt { 13.5f, 0, Ink::solid(0xCDD6EA), false, false };
constexpr TextStyle kTyped { 13.5f, 0, Ink::solid(0xFFFFFF), false, false };
constexpr TextStyle kNote { 13.5f, 0, Ink::solid(0xFF9A8A), false, false };
constexpr TextStyle kHint { 11.5f, 0, Ink::solid(0x7F8FB5), false, false };

constexpr std::string_view kHeadingText = "Type the folder of your game";

// The field's box and the places of the page's lines, in picture pixels.
constexpr std::int32_t kFieldLeft = 48;
constexpr std::int32_t kFieldTop = 234;
constexpr std::int32_t kFieldHeight = 30;
constexpr std::int32_t kTextInset = 10;
constexpr float kTextBaseline = 254;
constexpr float kPromptBaseline = 140;
constexpr float kPromptStep = 20;
constexpr std::size_t kPromptLines = 4;
constexpr float kNoteBaseline = 292;
constexpr float kHintBaseline = 340;

TextItem centred(std::string s, TextStyle style, std::uint32_t w, float y)
{
    // Measured before the string is moved into the item, as it can't be relied on to hold its text
    // afterwards.
    float const tw = launcher_art::width(style, s);
    return TextItem { std::move(s), style, float(w) / 2 - tw / 2, y };
}

} // namespace

// ---------------------------------------------------------------- the path

std::string_view message(Error error)
{
    switch (error) {
    case Error::Empty:
        return "no path was typed";
    case Error::NotAbsolute:
        return "the path must start at / (or at ~ for your home folder)";
    case Error::NotLocal:
        return "this address is not a folder of this computer";
    case Error::NotFound:
        return "there is no folder here";
    case Error::NotFolder:
        return "this is a file, not a folder";
    }
    return "unknown error";
}

// Cleans the text, turns it into a path by one of three routes (file address, home folder, plain
// path), and only then applies the shared checks. The order decides which error is reported: a
// relative path gives NotAbsolute without the disk being asked.
std::expected<fs::path, Error> folder_of(std::string_view text, fs::path const& home)
{
    auto typed = quelvara_base::trim_ascii(text);
    // Two characters at least, so that a lone quote isn't taken as both ends of a pair. The inside
    // is trimmed again: '/games/x ' in quotes gives /games/x.
    if (typed.size() >= 2 && (typed.front() == '\'' || typed.front() == '"') && typed.back() == typed.front())
        typed = quelvara_base::trim_ascii(typed.substr(1, typed.size() - 2));
    if (typed.empty())
        return std::unexpected(Error::Empty);
    fs::path path;
    // substr stops at the end of a shorter text, so a short path simply fails the comparison.
    if (quelvara_base::ascii_iequals(typed.substr(0, 7), "file://")) {
        auto local = portal::path_of_uri(typed);
        if (!local)
            return std::unexpected(Error::NotLocal);
        path = std::move(*local);
    } else if (typed == "~" || typed.starts_with("~/")) {
        // Without an absolute home folder "~" can't be resolved. A form such as "~name" doesn't
        // come here; it is taken as a plain path and refused below as not absolute.
        if (home.empty() || !home.is_absolute())
            return std::unexpected(Error::NotAbsolute);
        // Skips "~/", or just "~" when that is the whole text. The empty remainder then leaves a
        // separator at the end of the home path, which the step further down removes.
        path = home / fs::path(typed.substr(std::min<std::size_t>(typed.size(), 2)));
    } else {
        path = fs::path(typed);
    }
    if (!path.is_absolute())
        return std::unexpected(Error::NotAbsolute);
    // One spelling per folder, as a picker gives it: no "." or "..", no
    // separator at the end, so that the library knows it again.
    path = path.lexically_normal();
    // After normalising, "/games/x/" still ends in an empty file name, and its parent is
    // "/games/x". The root has no file name either, but has to stay as it is.
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    std::error_code ec;
    // The error_code form doesn't throw. It follows symbolic links, so a link to a folder is
    // accepted as a folder.
    auto const status = fs::status(path, ec);
    if (!fs::exists(status))
        return std::unexpected(Error::NotFound);
    if (!fs::is_directory(status))
        return std::unexpected(Error::NotFolder);
    return path;
}

// ---------------------------------------------------------------- editing

void Field::type(std::string_view text)
{
    // A note belongs to the text as it was, so new input drops it first; the cut below may set a
    // fresh one.
    m_note.clear();
    while (!text.empty()) {
        auto const d = decode(text);
        if (d.length == 0) {
            // Only one byte is skipped, so decoding picks up again at the next valid character
            // instead of losing it with the bad one.
            text.remove_prefix(1);
            continue;
        }
        if (!is_control(d.c)) {
            // Counted in bytes before appending, so a character goes in whole or not at all. At
            // 4095 bytes a two-byte character would make 4097: the text stays at 4095 and the rest
            // of the input is dropped. Control characters don't reach this test and can't cause
            // the note.
            if (m_text.size() + d.length > kMaxBytes) {
                m_note = fmt::format("The path is cut at {} bytes, the longest a path can be", kMaxBytes);
                return;
            }
            m_text.append(text.substr(0, d.length));
        }
        text.remove_prefix(d.length);
    }
}

void Field::paste(std::string_view text)
{
    // A copied path may come with its line break, or a file manager's list
    // of several: the first line that holds something.
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    // With no line break, find_first_of gives npos and substr takes all the text. Going through
    // type gives pasted text the same filtering and length limit; text made of line breaks alone
    // adds nothing.
    type(text.substr(0, text.find_first_of("\r\n")));
}

Answer Field::key(Key key)
{
    switch (key) {
    case Key::Backspace: {
        m_note.clear();
        // The whole last character: back over its continuation bytes (the
        // text holds only valid UTF-8).
        std::size_t end = m_text.size();
        // Continuation bytes have the form 10xxxxxx. For C3 A9 the loop steps over A9, and the
        // resize below then drops the lead byte C3 as well.
        while (end > 0 && (static_cast<unsigned char>(m_text[end - 1]) & 0xC0) == 0x80)
            --end;
        // An empty field stays empty; subtracting from 0 would wrap to a huge size.
        m_text.resize(end > 0 ? end - 1 : 0);
        return Answer::Editing;
    }
    case Key::Enter: {
        auto folder = folder_of(m_text, m_home);
        if (!folder) {
            auto shown = quelvara_base::trim_ascii(m_text);
            // Both tests matter: a pair of quotes with nothing inside is not blank on screen, yet
            // folder_of reports it as Empty. Other errors show the typed text with its reason.
            m_note = folder.error() == Error::Empty || shown.empty()
                ? std::string("Type the path of the folder, then press Enter")
                : fmt::format("{}: {}", shown, message(folder.error()));
            return Answer::Editing;
        }
        m_note.clear();
        // Set only here, and later editing doesn't clear it, so Accepted is the sign that it
        // belongs to the current text.
        m_folder = std::move(*folder);
        return Answer::Accepted;
    }
    case Key::Escape:
        // Leaves the text, the note and any accepted folder as they were.
        return Answer::Cancelled;
    }
    return Answer::Editing;
}

std::string_view hint_line()
{
#if defined(__APPLE__)
    return "Enter opens the folder · Cmd+V pastes · Esc cancels";
#else
    return "Enter opens the folder · Ctrl+V pastes · Esc cancels";
#endif
}

std::vector<std::string> wrap_prompt(std::string_view prompt, float max_width)
{
    std::vector<std::string> lines;
    std::string line;
    for (auto word : quelvara_base::split_words_if(prompt, [](char c) { return c == ' '; })) {
        std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
        // The first word of a line is taken even when it is too wide; otherwise an empty line
        // would be pushed ahead of it. Such a word is shortened at the end.
        if (line.empty() || launcher_art::width(kPrompt, candidate) <= max_width) {
            line = std::move(candidate);
            continue;
        }
        lines.push_back(std::move(line));
        line = std::string(word);
    }
    // The loop pushes a line only when the next word doesn't fit, so the last one is still waiting
    // here. An empty prompt gives no lines.
    if (!line.empty())
        lines.push_back(std::move(line));
    // A word wider than the line is cut rather than drawn past the panel.
    for (auto& l : lines)
        l = launcher_art::fit_right(kPrompt, l, max_width);
    return lines;
}

// ---------------------------------------------------------------- drawing

std::vector<Item> Field::draw_scene(std::span<std::uint16_t> frame, std::uint32_t width) const
{
    // All positions below use this width, at least 640, so the frame's rows must have it too.
    std::uint32_t const w = std::max<std::uint32_t>(width, 640);
    auto const background = launcher_art::background_for(w);
    // Copies no more than the smaller of the two, so a short frame isn't overrun by this step.
    std::copy_n(background->begin(), std::min(background->size(), frame.size()), frame.begin());
    auto const iw = static_cast<std::int32_t>(w);

    std::vector<Item> items;
    items.push_back(centred("Quelvara", kTitle, w, 62));
    auto heading = centred(std::string(kHeadingText), kHeading, w, 92);
    float const h = launcher_art::width(kHeading, kHeadingText);
    items.push_back(std::move(heading));
    // Leaves 16 pixels between ornament and heading on both sides. With w 640 and a heading 200
    // wide, the left one starts at 144 and the right one at 436.
    items.push_back(FlourishItem { float(w) / 2 - h / 2 - 16 - 60, 77.515f, 60, false });
    items.push_back(FlourishItem { float(w) / 2 + h / 2 + 16, 77.515f, 60, true });

    // The panel of the game list, with its gold rules.
    launcher_art::shade(frame, w, Rect { 24, 108, iw - 48, 256 }, 0x040C22, 0.72f);
    // Two rules lie just above the panel, which covers rows 108 to 363, and two just below it.
    for (std::int32_t y : { 105, 107, 364, 366 })
        launcher_art::shade(frame, w, Rect { 24, y, iw - 48, 1 }, 0xE39A3A, 0.75f);

    auto const prompt_width = float(iw - 2 * kFieldLeft);
    auto lines = wrap_prompt(m_prompt, prompt_width);
    // Further lines are dropped: four baselines end at 200, above the field's top at 234, and a
    // fifth would come too close to the box.
    if (lines.size() > kPromptLines)
        lines.resize(kPromptLines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        items.push_back(TextItem { std::move(lines[i]), kPrompt, float(kFieldLeft), kPromptBaseline + kPromptStep * float(i) });

    // The box, its gold underline, the text (its end shown when it is too
    // long, where the typing happens) and the caret after it.
    Rect const box { kFieldLeft, kFieldTop, iw - 2 * kFieldLeft, kFieldHeight };
    launcher_art::shade(frame, w, box, 0x000814, 0.8f);
    launcher_art::shade(frame, w, Rect { box.x, box.y + box.h, box.w, 1 }, 0xE39A3A, 0.75f);
    // The 4 pixels are kept for the caret: up to one from rounding, one of gap and two of width.
    // At width 640 the text gets 520.
    float const room = float(box.w - 2 * kTextInset - 4);
    std::string shown = launcher_art::fit_left(kTyped, m_text, room);
    // Measured on the shortened text and before it is moved away below, because the caret is
    // placed from this width. An empty field puts the caret at the left inset.
    float const typed_width = shown.empty() ? 0.0f : launcher_art::width(kTyped, shown);
    float const text_left = float(box.x + kTextInset);
    if (!shown.empty())
        items.push_back(TextItem { std::move(shown), kTyped, text_left, kTextBaseline });
    auto const caret_x = quelvara_base::to_i32(std::ceil(text_left + typed_width)) + 1;
    launcher_art::shade(frame, w, Rect { caret_x, box.y + 6, 2, box.h - 12 }, 0xE9B86A, 0.9f);

    if (!m_note.empty()) {
        // Cut at its right end, so a refused long path may push the reason out of view but can't
        // run past the box.
        auto note = launcher_art::fit_right(kNote, m_note, float(box.w));
        if (!note.empty())
            items.push_back(TextItem { std::move(note), kNote, float(kFieldLeft), kNoteBaseline });
    }
    items.push_back(centred(std::string(hint_line()), kHint, w, kHintBaseline));
    return items;
}

} // namespace quelvara_app::typed_path
