// Bink films of the 2004 edition of game 4, its puzzles and game 5's stage:
// `Film` decodes a film frame by frame into one pixel buffer of its own and
// keeps the clock values from which its caller works out the frame that is
// due; `FilmSound` streams an Ogg Vorbis sound into one channel of the mixer,
// about one second ahead of what that channel has played.
#pragma once

#include "quelvara3_data/bink/file.h"
#include "quelvara3_engine/core/audio.h"
#include "quelvara4_data/vorbis_stream.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_engine::film2004 {

using FilmBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class Film {
public:
    // Opens the film with blank pixels, frame 1 due at `start` (seconds of
    // the caller's clock). `name` is used in messages only.
    static std::expected<Film, quelvara3_data::bink::Error> open(std::string name, FilmBytes bytes, bool xrgb, double start);

    // Decodes the next frame into the pixel buffer; false at the end of the
    // film or when the frame fails (one warning; the film then reads as ended).
    bool do_frame();

    // The milliseconds after `start` at which the current frame is due.
    std::uint64_t due_ms() const;
    // The current frame is not decoded yet and is due at `now`: the caller
    // calls `do_frame` and shows the pixels when it succeeds.
    bool is_due(double now) const;
    // After a frame was shown: the next frame, or false at the last one
    // (nothing changes then).
    bool advance();
    // At the end of a looping film: the next pass starts, its due times
    // following the first pass's without a jump.
    void restart_pass();

    std::span<const std::uint16_t> pixels16() const { return m_pixels16; }
    std::span<const std::uint32_t> pixels32() const { return m_pixels32; }
    std::uint32_t width() const { return m_video.width(); }
    std::uint32_t height() const { return m_video.height(); }
    std::uint32_t fps_num() const { return m_video.fps_num(); }
    std::uint32_t fps_den() const { return m_video.fps_den(); }
    std::uint32_t frame_count() const { return static_cast<std::uint32_t>(m_video.frame_count()); }
    std::string const& name() const { return m_name; }
    double start() const { return m_start; }
    void set_start(double start) { m_start = start; }
    std::uint32_t frame() const { return m_frame; }
    std::uint32_t base() const { return m_base; }
    bool decoded() const { return m_decoded; }
    bool xrgb() const { return m_xrgb; }
    quelvara3_data::bink::BinkVideo& video() { return m_video; }

private:
    explicit Film(quelvara3_data::bink::BinkVideo video) : m_video(std::move(video)) { }

    quelvara3_data::bink::BinkVideo m_video;
    std::string m_name;
    std::vector<std::uint16_t> m_pixels16; // RGB565, empty in XRGB mode
    std::vector<std::uint32_t> m_pixels32; // XRGB8888, empty in RGB565 mode
    double m_start = 0.0;                  // clock time of frame 1, seconds
    std::uint32_t m_frame = 1;             // current frame, from 1
    std::uint32_t m_base = 0;              // frames of earlier passes of a looping film
    bool m_decoded = false;                // the current frame's decoding was tried
    bool m_xrgb = false;
};

// How far ahead of the channel's playback a stream is kept, in frames, and
// the most frames one read decodes.
inline constexpr std::uint64_t kLookAhead = 22050;
inline constexpr std::size_t kReadFrames = 4096;

class FilmSound {
public:
    // Installs a fresh stream channel on `channel` (dropping what played
    // there) and feeds it once; none, with the channel untouched, when the
    // bytes are no Ogg Vorbis stream.
    static std::optional<FilmSound> open(core::Audio& audio, std::size_t channel, std::vector<std::uint8_t> bytes, float gain);

    // Once per host frame: keeps the channel fed; false once the stream has
    // ended and the channel has nothing left to play.
    bool pump(core::Audio& audio);

    std::size_t channel() const { return m_channel; }
    std::uint64_t fed() const { return m_fed; }
    bool ended() const { return m_ended; }

private:
    FilmSound(quelvara4_data::vorbis::VorbisStream stream, std::size_t channel)
        : m_stream(std::move(stream)), m_channel(channel) { }

    quelvara4_data::vorbis::VorbisStream m_stream;
    std::size_t m_channel = 0;
    std::uint64_t m_fed = 0; // frames pushed so far
    bool m_ended = false;
    std::vector<std::int16_t> m_scratch; // one read's samples, kept between pumps
};

} // namespace quelvara3_engine::film2004
