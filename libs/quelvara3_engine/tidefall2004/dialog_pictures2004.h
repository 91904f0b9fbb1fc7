// What the 2004 edition shows while a dialogue line plays: the speaker's
// talking head (a looping Bink film with alpha) blended over a background
// picture between the letterbox rows, with the head film and background
// kept from one line to the next when their names do not change.
#pragma once

#include "quelvara3_data/bink/file.h"
#include "quelvara4_data/jpeg.h"
#include "quelvara_base/function_ref.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::dialog2004 {

// The rows at the top and at the bottom that the head never covers.
inline constexpr std::uint64_t kBandRows = 76;
// The colour of a dialogue picture without head nor place animation.
inline constexpr std::uint32_t kNoHeadColour = 0x7E7EFF;
inline constexpr std::uint16_t kNoHeadColour565 = 0x7BFF;

// The frame a head film starts at for start value `start`: the key frame
// nearest to start mod the frame count (the lower one on a tie), frame 0
// when the film has no key frame.
std::uint32_t head_start_frame(std::span<const quelvara3_data::bink::FrameEntry> index, std::uint32_t start);

// A talking head: a Bink film decoded one frame at a time on the game's
// clock, looping at its end.
class Head {
public:
    // None, with a warning, when the bytes are no Bink film.
    static std::optional<Head> open(std::string name, std::vector<std::uint8_t> bytes, std::uint32_t start, double now);

    // Decodes the next frame into `pixels` when it is due; true when it did.
    // At most one frame a call: a late head goes on from the current time.
    bool step(double now);

    std::string const& name() const { return m_name; }
    std::span<const std::uint32_t> pixels() const { return m_pixels; }
    std::uint32_t width() const { return m_video.width(); }
    std::uint32_t height() const { return m_video.height(); }
    std::int32_t frame() const { return m_frame; }
    double next_time() const { return m_next_time; }
    std::uint32_t next() const { return m_video.next(); }

private:
    Head(quelvara3_data::bink::BinkVideo video, std::string name) : m_video(std::move(video)), m_name(std::move(name)) {}

    quelvara3_data::bink::BinkVideo m_video;
    std::string m_name;
    std::vector<std::uint32_t> m_pixels; // ARGB8888, width × height
    double m_next_time = 0.0;
    std::int32_t m_frame = 0; // the frame decoded last, counting from 1
};

// Copies a colour picture into `background` (width × height, 0xFFRRGGBB),
// centred vertically and from the left edge; a grey picture is ignored and
// pixels outside the picture keep their values.
void load_background(std::span<std::uint32_t> background, std::uint64_t width, std::uint64_t height, quelvara4_data::jpeg::Decoded const& picture);

// `width` × `height` zeros with the head's pixels centred on them.
std::vector<std::uint32_t> compose_head(std::span<const std::uint32_t> head, std::uint64_t head_width, std::uint64_t head_height,
    std::uint64_t width, std::uint64_t height);

// The background, then the composition blended over it by its alpha between
// the letterbox rows, in the screen's depth.
void blend_head(std::span<std::uint32_t> surface, std::span<const std::uint32_t> background, std::span<const std::uint32_t> composition,
    std::uint64_t width, std::uint64_t height);
void blend_head(std::span<std::uint16_t> surface, std::span<const std::uint32_t> background, std::span<const std::uint32_t> composition,
    std::uint64_t width, std::uint64_t height);

// A speaker's variant: the position of the first of its idtexts that a
// shown character animation of the view carries, and that animation's state
// value that picks the background.
struct Variant {
    std::size_t index = 0;
    std::int32_t state = 0;
    friend bool operator==(Variant const&, Variant const&) = default;
};

// What the screen shows in a dialogue frame.
enum class Draw : std::uint8_t {
    Nothing,    // a light dialogue
    View,       // a voice-over: the view alone
    Letterbox,  // a place animation speaks: the view between black bands
    Picture,    // the dialogue picture
};

// The pictures of a running dialogue: head, background and the picture in
// the screen's depth.
class Pictures {
public:
    using Read = quelvara_base::FunctionRef<std::optional<std::vector<std::uint8_t>>(std::string_view)>;
    using Warn = quelvara_base::FunctionRef<void(std::string)>;

    Pictures(std::uint64_t width, std::uint64_t height, bool deep);

    // Keeps the background when `path` is the one shown; otherwise reads and
    // decodes it, and on failure warns and keeps the old one.
    void choose_background(std::string const& path, Read read, Warn warn);
    // Keeps the head when it plays `path`; otherwise opens that film at the
    // start value `draw()` gives (drawn only when the film is there); a
    // missing film is warned and leaves no head.
    void choose_head(std::string const& path, Read read, quelvara_base::FunctionRef<std::uint32_t()> draw, double now, Warn warn);
    void drop_head() { m_head.reset(); }

    // One frame: what to show; with a head, steps it and redraws the picture
    // when a new head frame came.
    Draw frame(double now, bool off, bool light, bool spw);

    std::optional<Head> const& head() const { return m_head; }
    std::span<const std::uint32_t> background() const { return m_background; }
    std::string const& background_name() const { return m_background_name; }
    std::span<const std::uint32_t> surface32() const { return m_surface32; }
    std::span<const std::uint16_t> surface16() const { return m_surface16; }
    bool deep() const { return m_deep; }
    std::uint64_t width() const { return m_width; }
    std::uint64_t height() const { return m_height; }

private:
    std::uint64_t m_width;
    std::uint64_t m_height;
    bool m_deep;
    std::vector<std::uint32_t> m_surface32;
    std::vector<std::uint16_t> m_surface16;
    std::optional<Head> m_head;
    std::vector<std::uint32_t> m_background;
    std::string m_background_name;
};

} // namespace quelvara3_engine::dialog2004
