// Game 5's play cursor: the cursor drawn at the centre of the view while the
// game plays (move, look, take, talk or the aim), the icon of the object the
// hero holds, and the icons of the characters who follow the hero.
#pragma once

#include "quelvara3_data/spr.h"
#include "quelvara_data/files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

// Cursor kinds: the banks' indexes; 5 or more draws none.
inline constexpr std::int32_t kCursorAim = 4;
inline constexpr std::int32_t kCursorNone = 5;

class PlayCursor {
public:
    static constexpr std::array<std::string_view, 5> kCursorNames { "cursor_move", "cursor_info", "cursor_object",
        "cursor_character", "cursor_aim" };
    static constexpr std::array<std::string_view, 3> kFollowerNames { "ishtar", "ishtar_mesopotamy", "sing_like_rain" };

    PlayCursor() = default;
    // Reads the eight banks of "datas/sprites2d/gui"; a missing or broken
    // one is warned once and left undrawn.
    explicit PlayCursor(quelvara_data::FileSource const& files);

    // Draws into a 1024 × 576 picture when visible; `show_aim` is the
    // crosshair option (the aim is drawn without it only with an object
    // in hand). Nothing is drawn into a picture of another size.
    void draw(std::span<std::uint32_t> picture, bool show_aim) const;
    // The rows [first, end) of the picture that `draw` may write with the
    // current bank's frame `n` (the object in hand and the followers with
    // it), within the picture; none when it draws nothing.
    std::optional<std::pair<std::int64_t, std::int64_t>> rows_of(std::uint32_t n) const;

    // A new cursor kind; the animation restarts for the kinds drawn.
    void set_kind(std::int32_t kind);
    // The animation at 15 frames a second over the current bank.
    void animate(double dt);
    // The object in hand by its name (empty: none), loaded from
    // "datas/sprites2d/objects_icon/{name}.spr".
    void hold(quelvara_data::FileSource const& files, std::string const& name);
    void hide();

    std::array<std::optional<quelvara3_data::spr::Bank>, 5> cursor_banks;
    std::array<std::optional<quelvara3_data::spr::Bank>, 3> follower_banks;
    std::optional<std::pair<std::string, quelvara3_data::spr::Bank>> hand;
    std::optional<std::string> missing_hand;
    double time = 0;
    std::int32_t kind = kCursorNone;
    std::uint32_t frame = 0;
    bool visible = false;
    std::array<bool, 3> followers {};
    // The warnings logged so far (also sent to the log).
    std::vector<std::string> warnings;

private:
    void warn(std::string text);
};

} // namespace quelvara3_engine::quelvara5_play
