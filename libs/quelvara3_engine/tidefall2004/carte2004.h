// The 2004 edition's map device: the hand-held screen drawn from
// "spr/gameboy.spr" over the view, its five buttons and close control, and
// the short Bink clips the buttons play on it, blended into the map.
#pragma once

#include "quelvara3_data/bink/file.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/surface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::carte2004 {

// The map's picture: 800 × 600 pixels.
inline constexpr std::uint32_t kWidth = 800;
inline constexpr std::uint32_t kHeight = 600;
inline constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

// A button's clip: its file in "bink/" and the dialogue it starts.
struct ClipEntry {
    std::int32_t button = 0;
    std::string_view file;
    std::int32_t dialogue = 0;
};
inline constexpr std::array<ClipEntry, 5> kClips { {
    { 1, "clipcosmo.bik", 121 },
    { 2, "clipenna.bik", 120 },
    { 3, "clipkama.bik", 122 },
    { 4, "clipsama.bik", 123 },
    { 5, "clipzanat.bik", 119 },
} };

// The sprites of the device: 0 the device, then the buttons' and the close
// control's first sprites in drawing order (each lit form is the next number).
inline constexpr std::array<std::uint32_t, 6> kControls { 1, 5, 9, 11, 3, 7 };
inline constexpr std::uint32_t kCloseSprite = 7;

// What a click on the device hit.
struct Hit {
    enum class Kind : std::uint8_t { Button, Close };
    Kind kind = Kind::Button;
    std::int32_t button = 0; // 1 to 5
    friend bool operator==(Hit const&, Hit const&) = default;
};

// The control under (x, y): sprites 1, 3, 5, 9, 11 are buttons 1 to 5, 7
// the close control, tested in that order at their own positions.
std::optional<Hit> click_hit(quelvara3_data::spr::Bank const* bank, std::int32_t x, std::int32_t y);

// The sprites drawn for a pointer at (x, y): each control's first sprite, or
// its lit form under the pointer, in drawing order.
std::array<std::uint32_t, 6> drawn_controls(quelvara3_data::spr::Bank const& bank, std::int32_t x, std::int32_t y);

// A clip playing on the map's screen.
class Clip {
public:
    // None when the bytes are no Bink film.
    static std::optional<Clip> open(std::int32_t number, std::vector<std::uint8_t> bytes, double now);

    // Decodes the next frame into `pixels`, centred; a decoding error is
    // warned and keeps the last picture; at the end nothing happens.
    void do_frame();
    // One frame of the map at `now`: the next frame when it is due and the
    // clip still advances; true when a frame was due or the clip is held.
    bool advance(double now);

    std::span<const std::uint32_t> pixels() const { return m_pixels; }
    double next_time() const { return m_next_time; }
    std::int32_t number() const { return m_number; }
    std::int32_t frame() const { return m_frame; }
    bool held() const { return m_held; }
    std::size_t frame_count() const { return m_video.frame_count(); }

private:
    explicit Clip(quelvara3_data::bink::BinkVideo video) : m_video(std::move(video)) {}

    quelvara3_data::bink::BinkVideo m_video;
    std::vector<std::uint32_t> m_pixels; // kPixels ARGB
    double m_next_time = 0.0;
    std::int32_t m_number = 0;
    std::int32_t m_frame = 0;
    bool m_held = false;
};

// Blends the clip's ARGB pixels into the map by their alpha. The 32-bit
// form covers the rectangle of columns 100 to width − 311 and rows 145 to
// height − 141, as the 16-bit one does; with `skewed_band` it walks the
// band the game as sold walked: (height − 245) × (even width − 100) pixels
// in index order from 145 × width + 100, with no skip at the row ends.
void blend_clip_8888(std::span<std::uint32_t> target, std::span<const std::uint32_t> clip, std::uint32_t width, std::uint32_t height,
    bool skewed_band);
void blend_clip_565(std::span<std::uint16_t> target, std::span<const std::uint32_t> clip, std::uint32_t width, std::uint32_t height);

// The map's state in the game.
struct State {
    std::optional<core::px::Surface> surface;
    std::optional<Clip> clip;
    std::shared_ptr<const quelvara3_data::spr::Bank> bank;
    bool open = false;
    std::uint8_t saved_mode = 255; // the game's mode before the map, 255 for none
};

} // namespace quelvara3_engine::carte2004
