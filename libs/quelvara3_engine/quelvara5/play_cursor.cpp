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
    quelvara_base::log::warn(kPlayCursorLog, "{}", text);
    warnings.push_back(std::move(text));
}

PlayCursor::PlayCursor(quelvara_data::FileSource const& files)
{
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
    if (new_kind == kind)
        return;
    kind = new_kind;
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
    if (hand && (hand->first == file || hand->first == kProxyIcon))
        return;
    hand.reset();
    std::string const path = fmt::format("{}{}", kIcons, file);
    // Object names come from the scripts: they never leave the icon folder.
    bool const safe = file.find('/') == std::string::npos && file.find('\\') == std::string::npos
        && file.find("..") == std::string::npos;
    auto bank = safe ? read_bank(files, path, "the object in hand is not drawn") : std::nullopt;
    if (bank) {
        hand.emplace(file, std::move(*bank));
        return;
    }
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

std::optional<std::pair<std::int64_t, std::int64_t>> PlayCursor::rows_of(std::uint32_t n) const
{
    constexpr std::int64_t kH = 576;
    std::optional<std::pair<std::int64_t, std::int64_t>> rows;
    auto const add = [&](quelvara3_data::spr::Bank const& bank, std::uint32_t sprite, std::int32_t y) {
        auto const info = bank.info(sprite);
        if (!info)
            return;
        auto [first, end] = quelvara3_data::spr::Bank::rows_of(*info, y);
        first = std::clamp<std::int64_t>(first, 0, kH);
        end = std::clamp<std::int64_t>(end, first, kH);
        if (first == end)
            return;
        rows = rows ? std::pair { std::min(rows->first, first), std::max(rows->second, end) } : std::pair { first, end };
    };
    if (!visible)
        return std::nullopt;
    // The pointer's bank whether or not the aim shows: a band too wide is
    // only drawn again.
    if (kind >= 0 && kind <= kCursorAim)
        if (auto const& bank = cursor_banks[std::size_t(kind)])
            add(*bank, n, 288);
    if (hand)
        add(hand->second, 0, 318);
    for (std::size_t i = 0; i < followers.size(); ++i)
        if (followers[i] && follower_banks[i])
            add(*follower_banks[i], 0, 10);
    return rows;
}

void PlayCursor::draw(std::span<std::uint32_t> picture, bool show_aim) const
{
    constexpr std::int32_t kW = 1024, kH = 576;
    if (!visible || picture.size() != std::size_t(kW) * std::size_t(kH))
        return;
    spr::BlitTarget<std::uint32_t> const target { picture, std::uint64_t(kW), 0, kH, 0, kW };
    if (kind >= 0 && kind <= kCursorAim && !(kind == kCursorAim && !show_aim && !hand))
        if (auto const& bank = cursor_banks[std::size_t(kind)])
            bank->draw_with(target, true, 512, 288, frame);
    if (hand)
        hand->second.draw_with(target, true, 517, 318, 0);
    std::int32_t x = 10;
    for (std::size_t i = 0; i < followers.size(); ++i) {
        auto const& bank = follower_banks[i];
        if (!followers[i] || !bank)
            continue;
        auto const info = bank->info(0);
        if (!info)
            continue;
        bank->draw_with(target, true, x, 10, 0);
        x += std::int32_t(info->width) + 10;
    }
}

} // namespace quelvara3_engine::quelvara5_play
