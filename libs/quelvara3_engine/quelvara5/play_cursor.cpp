// Game 5's play cursor: its banks, the object in hand and the drawing.
#include "quelvara3_engine/quelvara5/play_cursor.h"

#include "quelvara3_engine/quelvara5/game_files.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::quelvara5_play {

namespace spr = quelvara3_data::spr;

namespace {

constexpr std::string_view kPlayCursorLog = "quelvara3_engine::quelvara5_play";
constexpr std::string_view kGui = "datas/sprites2d/gui/";
constexpr std::string_view kIcons = "datas/sprites2d/objects_icon/";
// The icon that stands for any object without one of its own.
constexpr std::string_view kProxyIcon = "proxy_object.spr";
// The picture the cursor is drawn into, and where its parts stand in it.
constexpr std::int32_t kPictureW = 1024, kPictureH = 576;
constexpr std::int32_t kPointerX = 512, kPointerY = 288;
constexpr std::int32_t kHandX = 517, kHandY = 318;
constexpr std::int32_t kFollowersY = 10, kFollowersGap = 10;

std::optional<spr::Bank> read_bank(quelvara_data::FileSource const& files, std::string const& path, std::string_view outcome)
{
    auto bank = read_bank_told(files, path, outcome);
    if (!bank)
        return std::nullopt;
    return std::move(*bank);
}

} // namespace

void PlayCursor::warn(std::string text)
{
    // The log reads the text before it is moved into the list; swapping these lines would log an
    // emptied string.
    quelvara_base::log::warn(kPlayCursorLog, "{}", text);
    warnings.push_back(std::move(text));
}

PlayCursor::PlayCursor(quelvara_data::FileSource const& files)
{
    // A bank that cannot be read leaves its slot empty and adds a warning; construction goes on.
    // The drawing and row code tests each slot before using it.
    auto load = [&](std::string_view name) {
        std::string const path = fmt::format("{}{}.spr", kGui, name);
        auto bank = read_bank(files, path, "the cursor is not drawn");
        if (!bank)
            warn(fmt::format("{}: missing, the cursor not drawn", path));
        return bank;
    };
    for (std::size_t i = 0; i < kCursorNames.size(); ++i)
        cursor_banks[i] = load(kCursorNames[i]);
    for (std::size_t i = 0; i < kFollowerNames.size(); ++i)
        follower_banks[i] = load(kFollowerNames[i]);
}

void PlayCursor::set_kind(std::int32_t new_kind)
{
    // Setting the same kind again must not touch the clock, or a caller that sets it every frame
    // would hold the animation at frame 0.
    if (new_kind == kind)
        return;
    kind = new_kind;
    // Kinds above kCursorAim leave the clock and frame as they were; the others start again from
    // frame 0.
    if (kind <= kCursorAim) {
        time = 0;
        frame = 0;
    }
}

void PlayCursor::animate(double dt)
{
    if (kind >= kCursorNone)
        return;
    time += dt;
    std::uint32_t count = 0;
    if (kind >= 0 && cursor_banks[std::size_t(kind)])
        count = cursor_banks[std::size_t(kind)]->count();
    // The animation runs at 15 frames a second and wraps. At 0.5 s the step is floor(7.5) = 7,
    // which in a bank of 4 sprites shows frame 3. An empty or absent bank gives a count of 0 and
    // must not reach the remainder.
    std::uint32_t const step = quelvara_base::to_u32(std::floor(time * 15.0));
    frame = count == 0 ? 0 : step % count;
}

void PlayCursor::hold(quelvara_data::FileSource const& files, std::string const& name)
{
    if (name.empty()) {
        hand.reset();
        return;
    }
    std::string const file = fmt::format("{}.spr", quelvara_base::utf8_lossy(name));
    // The file name stored beside the bank tells what is held, so asking for the same object again
    // does not read its file again.
    if (hand && (hand->first == file || hand->first == kProxyIcon))
        return;
    // The old object goes before the new one is read, so a failed read leaves the hand empty
    // instead of showing the wrong object.
    hand.reset();
    std::string const path = fmt::format("{}{}", kIcons, file);
    // Object names come from the scripts: they never leave the icon folder.
    bool const safe = file.find('/') == std::string::npos && file.find('\\') == std::string::npos
        && file.find("..") == std::string::npos;
    // A refused name reads nothing and ends in the same warning as a missing file.
    auto bank = safe ? read_bank(files, path, "the object in hand is not drawn") : std::nullopt;
    if (bank) {
        hand.emplace(file, std::move(*bank));
        return;
    }
    // The hand stays empty after a failure, so each further call comes back here; remembering the
    // name keeps the list from growing every time. Only the last name is kept: asking for A, B,
    // then A again, all missing, warns three times.
    if (missing_hand != file) {
        warn(fmt::format("{}: missing (the original throws), no hand object drawn", path));
        missing_hand = file;
    }
}

void PlayCursor::hide()
{
    visible = false;
    hand.reset();
}

bool PlayCursor::pointer_drawn(bool show_aim) const
{
    // The range test comes first because kind then indexes the banks. The aim cursor shows only
    // when asked for or when an object is in hand. Both rows and draw_clipped rely on this test,
    // so the rows reported match what is drawn.
    return kind >= 0 && kind <= kCursorAim && !(kind == kCursorAim && !show_aim && !hand) && cursor_banks[std::size_t(kind)];
}

CursorRows PlayCursor::rows(bool show_aim) const
{
    CursorRows rows;
    if (!visible)
        return rows;
    auto const add = [&](CursorRows::Band& band, spr::Bank const& bank, std::uint32_t sprite, std::int32_t y) {
        auto const info = bank.info(sprite);
        if (!info)
            return;
        auto [first, end] = spr::Bank::rows_of(*info, y);
        first = std::clamp<std::int64_t>(first, 0, kPictureH);
        // The end is clamped from the already clamped first row, so it cannot come before it. Rows
        // -5 to 20 become 0 to 20; rows -30 to -5 become 0 to 0 and are dropped as off the
        // picture.
        end = std::clamp<std::int64_t>(end, first, kPictureH);
        if (first == end)
            return;
        auto const f = static_cast<std::size_t>(first), e = static_cast<std::size_t>(end);
        // The band grows to cover both ranges: 10 to 40 joined with 10 to 60 gives 10 to 60.
        band = band ? std::pair { std::min(band->first, f), std::max(band->second, e) } : std::pair { f, e };
    };
    if (pointer_drawn(show_aim))
        add(rows.pointer, *cursor_banks[std::size_t(kind)], frame, kPointerY);
    if (hand)
        add(rows.hand, hand->second, 0, kHandY);
    // Every follower stands on the same rows, wherever the others put it.
    for (std::size_t i = 0; i < followers.size(); ++i)
        if (followers[i] && follower_banks[i])
            add(rows.followers, *follower_banks[i], 0, kFollowersY);
    return rows;
}

void PlayCursor::draw(std::span<std::uint32_t> picture, bool show_aim) const { draw_clipped(picture, show_aim, 0, kPictureH); }

void PlayCursor::draw_rows(std::span<std::uint32_t> picture, bool show_aim, std::size_t first, std::size_t end) const
{
    // The end row is exclusive and may equal the picture height. An empty or too long range draws
    // nothing, and the test precedes the narrowing casts.
    if (first >= end || end > std::size_t(kPictureH))
        return;
    draw_clipped(picture, show_aim, static_cast<std::int32_t>(first), static_cast<std::int32_t>(end));
}

void PlayCursor::draw_clipped(std::span<std::uint32_t> picture, bool show_aim, std::int32_t top, std::int32_t bottom) const
{
    if (!visible || picture.size() != std::size_t(kPictureW) * std::size_t(kPictureH))
        return;
    // Only the rows from top to bottom are written, while the parts keep their places in the whole
    // picture, so a partial drawing lines up with a full one.
    spr::BlitTarget<std::uint32_t> const target { picture, std::uint64_t(kPictureW), top, bottom, 0, kPictureW };
    if (pointer_drawn(show_aim))
        cursor_banks[std::size_t(kind)]->draw_with(target, true, kPointerX, kPointerY, frame);
    if (hand)
        hand->second.draw_with(target, true, kHandX, kHandY, 0);
    std::int32_t x = kFollowersGap;
    for (std::size_t i = 0; i < followers.size(); ++i) {
        auto const& bank = follower_banks[i];
        if (!followers[i] || !bank)
            continue;
        auto const info = bank->info(0);
        if (!info)
            continue;
        bank->draw_with(target, true, x, kFollowersY, 0);
        // Followers are packed from the left, and an absent one takes no room. Widths of 40 and 30
        // put the first at x 10, the second at 60 and a third at 100.
        x += std::int32_t(info->width) + kFollowersGap;
    }
}

} // namespace quelvara3_engine::quelvara5_play
