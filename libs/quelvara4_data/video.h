// Theora videos of game 4's 3D edition (films, animated scene tiles and
// dialogue videos) with their optional alpha companions, and the colour
// table taken from the game's program that turns their frames into RGBA.
#pragma once

#include "quelvara4_data/exe.h"
#include "quelvara4_data/jpeg.h"
#include "quelvara4_data/video_kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_data::video {

// The largest coded frame a film may declare: the game's films are at most
// 1024 × 768, so these leave room to spare while refusing a header that asks
// for planes of gigabytes.
inline constexpr std::uint32_t kMaxFrameSide = 4096;
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t(1) << 22;

struct VideoError {
    enum class Kind : std::uint8_t {
        NoOggPage, OggTruncated, OggBadCrc, NoTheora, BadHeaders, Not420, BadPacket, Mismatch, ExeUnusable, NoColourTable,
        TooLarge, // a frame larger than kMaxFramePixels or kMaxFrameSide (position: its pixels)
    };
    Kind kind = Kind::NoTheora;
    std::uint64_t position = 0; // the Ogg byte position, or the packet number
    std::string text;           // BadPacket: the decoder's text; NoColourTable: the build's id
    exe::ExeError exe {};       // ExeUnusable
    friend bool operator==(VideoError const&, VideoError const&) = default;
};

std::string message(VideoError const& error);

// One plane of a decoded frame: the picture's first sample and the row
// stride (negative when the decoder keeps its rows bottom-up). Valid until
// the stream decodes again.
struct Plane {
    std::uint8_t const* first = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return first[std::ptrdiff_t(y) * stride + std::ptrdiff_t(x)]; }
};

// A decoded 4:2:0 frame cut to the picture.
struct Frame {
    std::array<Plane, 3> planes; // Y, Cb, Cr (half resolution both ways)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

namespace theora {

// Takes the picture's rows in bands as the decoder finishes them, while
// they are still in the processor's cache: rows [first, end) of `frame`,
// `first` even. Every row of a decoded frame comes exactly once.
class RowSink {
public:
    virtual void rows(Frame const& frame, std::uint32_t first, std::uint32_t end) = 0;

protected:
    ~RowSink() = default;
};

class Theora {
public:
    static std::expected<Theora, VideoError> open(std::span<const std::uint8_t> file);
    Theora(Theora&&) noexcept;
    Theora& operator=(Theora&&) noexcept;
    ~Theora();

    // The next frame, none at the end.
    std::expected<std::optional<Frame>, VideoError> next_frame();
    // The next frame, its rows handed to `sink` as they are decoded.
    std::expected<std::optional<Frame>, VideoError> next_frame(RowSink& sink);
    // Makes the decoder again from the headers; the next frame is the first.
    std::expected<void, VideoError> rewind();

    std::uint64_t position() const;
    std::uint64_t frame_count() const;
    std::uint32_t width() const;
    std::uint32_t height() const;
    bool full_range() const;
    // The frame rate as the stream's header gives it: numerator / denominator.
    std::uint32_t fps_numerator() const;
    std::uint32_t fps_denominator() const;

private:
    struct State;
    explicit Theora(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace theora

namespace rgb {

// 768 packed entries: Y, then Cb, then Cr; each holds three channel
// contributions (bits 0-10, 11-21, 22-31) with a guard bit above each.
class RgbTable {
public:
    static std::expected<RgbTable, VideoError> from_exe(std::span<const std::uint8_t> program,
        exe::BuildTable const& builds = exe::BuildTable::shipped());
    static RgbTable from_entries(std::array<std::uint32_t, 768> const& entries);
    // Writes R, G, B and a zero alpha byte for every picture pixel.
    void to_rgba(Frame const& frame, std::span<std::uint8_t> out) const;
    // The bytes of to_rgba then apply_alpha, each row done whole while it is
    // at hand. The frames are of one size.
    void to_rgba(Frame const& frame, Frame const& alpha, bool full_range, std::span<std::uint8_t> out) const;
    // Rows [first, end) of to_rgba's bytes (with `alpha` when given: a
    // frame of the same size), `first` even.
    void rows_to_rgba(Frame const& frame, Frame const* alpha, bool full_range, std::span<std::uint8_t> out, std::uint32_t first,
        std::uint32_t end) const;
    std::array<std::uint32_t, 768> const& entries() const { return m_entries; }
    // Whether the conversion computes the entries instead of looking them
    // up (the same bytes either way).
    bool computed() const { return m_linear.has_value(); }

private:
    std::array<std::uint32_t, 768> m_entries {};
    std::optional<kernels::LinearTable> m_linear; // the entries as lines, when they are
};

// Fills byte 3 of every pixel from an alpha frame.
void apply_alpha(Frame const& alpha, bool full_range, std::span<std::uint8_t> out);
// A colour JPEG (3 components) with an alpha JPEG (1 or 3) as RGBA bytes.
std::expected<std::vector<std::uint8_t>, VideoError> merge_jpeg_alpha(jpeg::Decoded const& colour, jpeg::Decoded const& alpha);

} // namespace rgb

// A colour stream with an optional alpha stream of the same size and length.
class Video {
public:
    static std::expected<Video, VideoError> open(std::span<const std::uint8_t> colour,
        std::optional<std::span<const std::uint8_t>> alpha = std::nullopt);

    std::expected<void, VideoError> rewind();
    // True when a frame was written, false at the end.
    std::expected<bool, VideoError> next_rgba(rgb::RgbTable const& table, std::span<std::uint8_t> out);
    std::expected<bool, VideoError> seek_rgba(rgb::RgbTable const& table, std::uint64_t frame, std::span<std::uint8_t> out);

    std::uint32_t width() const { return m_colour.width(); }
    std::uint32_t height() const { return m_colour.height(); }
    std::uint64_t frame_count() const { return m_colour.frame_count(); }
    std::uint64_t position() const { return m_colour.position(); }
    bool has_alpha() const { return m_alpha.has_value(); }
    std::uint32_t fps_numerator() const { return m_colour.fps_numerator(); }
    std::uint32_t fps_denominator() const { return m_colour.fps_denominator(); }

private:
    Video(theora::Theora colour, std::optional<theora::Theora> alpha) : m_colour(std::move(colour)), m_alpha(std::move(alpha)) { }
    theora::Theora m_colour;
    std::optional<theora::Theora> m_alpha;
};

// "<name>.alpha.ogv" for "<name>.ogv" that is not itself an alpha video.
std::optional<std::string> alpha_name(std::string_view name);

} // namespace quelvara4_data::video
