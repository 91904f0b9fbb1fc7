// One HNM6 film of game 3 being decoded for the screen: the intro films,
// the cinematics the script starts and the travel films between views, in
// the screen's pixel depth, with the sound decoded alongside each frame.
#pragma once

#include "quelvara_codecs/decode_error.h"
#include "quelvara_codecs/hnm.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara3_engine::film {

// Why a film does not start or stopped early.
struct CinemaError {
    enum class Kind : std::uint8_t {
        NotFound,  // `name`: the film file is missing
        FrameRate, // `rate`: neither 15 nor 25
        Decode,    // `name` and `decode`: the decoder refused the film
    };
    Kind kind = Kind::NotFound;
    std::string name;
    std::int32_t rate = 0;
    quelvara_codecs::DecodeError decode;

    static CinemaError not_found(std::string_view name) { return { Kind::NotFound, std::string(name), 0, {} }; }
    static CinemaError frame_rate(std::int32_t rate) { return { Kind::FrameRate, {}, rate, {} }; }
    static CinemaError decode_error(std::string_view name, quelvara_codecs::DecodeError e) { return { Kind::Decode, std::string(name), 0, e }; }

    // "{name}: not found", "frame rate incorrect ({rate})" or
    // "{name}: {decode error's debug form}".
    std::string message() const;
    friend bool operator==(CinemaError const&, CinemaError const&) = default;
};

// The debug form of a codec error: its variant's name, with the chunk tag
// or the fixed text in parentheses where it holds one.
std::string debug_form(quelvara_codecs::DecodeError const& error);

class Cinema {
public:
    // Opens film `name` (its file name without folders, for messages) at
    // `rate` frames a second for 16-bit or 32-bit pixels; the sound format
    // comes from the film's first sound chunk.
    static std::expected<Cinema, CinemaError> open_depth(
        std::string_view name, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::int32_t rate, bool is32);

    // Decodes the next frame: true for a new frame; false at the end or on a
    // decode error (kept in `failure`), after which the film stays ended.
    bool advance();
    // The decode error that ended the film, taken once.
    std::optional<CinemaError> take_failure() { return std::exchange(m_failure, std::nullopt); }

    std::string const& name() const { return m_name; }
    std::int32_t rate() const { return m_rate; }
    bool is32() const { return m_video.index() == 1; }
    std::uint32_t frames_shown() const { return m_frames_shown; }
    bool ended() const { return m_ended; }
    std::uint32_t width() const;
    std::uint32_t height() const;
    // The file's frame count (0 sets no limit).
    std::uint32_t frame_count() const;
    // Milliseconds after the start at which the next frame is due.
    std::uint64_t next_due_ms() const;
    // The sound's rate and channel count, when the film has sound.
    std::optional<quelvara_codecs::hnm::SoundFormat> sound() const { return m_sound; }
    // The samples decoded with the frames since the last call, interleaved.
    std::vector<std::int16_t> take_samples();
    // The current picture; empty when the depth differs.
    std::span<const std::uint16_t> frame16() const;
    std::span<const std::uint32_t> frame32() const;

private:
    using Video16 = quelvara_codecs::hnm::HnmVideo<std::uint16_t>;
    using Video32 = quelvara_codecs::hnm::HnmVideo<std::uint32_t>;
    Cinema(std::string name, std::int32_t rate, std::variant<Video16, Video32> video)
        : m_video(std::move(video))
        , m_name(std::move(name))
        , m_rate(rate)
    {
    }

    std::variant<Video16, Video32> m_video;
    std::string m_name;
    std::int32_t m_rate = 15;
    std::uint32_t m_frames_shown = 0;
    bool m_ended = false;
    std::optional<CinemaError> m_failure;
    std::optional<quelvara_codecs::hnm::SoundFormat> m_sound;
};

} // namespace quelvara3_engine::film
