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

// The rows of the picture the play cursor's parts cover, [first, end) each.
struct CursorRows {
    using Band = std::optional<std::pair<std::size_t, std::size_t>>;
    Band pointer;   // the pointer of the current kind and frame
    Band hand;      // the object in hand
    Band followers; // the followers' icons, side by side
    friend bool operator==(CursorRows const&, CursorRows const&) = default;
};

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
    // `draw` within the picture's rows [first, end) alone: the rows of a
    // whole drawing there, the others left as they are.
    void draw_rows(std::span<std::uint32_t> picture, bool show_aim, std::size_t first, std::size_t end) const;
    // The rows [first, end) of the picture that `draw` may write for each
    // of its parts, within the picture; none for a part it does not draw.
    CursorRows rows(bool show_aim) const;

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
    // The pointer is drawn: a known kind with its bank, the aim only with
    // the crosshair option or an object in hand.
    bool pointer_drawn(bool show_aim) const;
    void draw_clipped(std::span<std::uint32_t> picture, bool show_aim, std::int32_t top, std::int32_t bottom) const;
};

} // namespace quelvara3_engine::quelvara5_play
