// The HNM6 film player of game 3: opening a film for the screen's depth and
// decoding it frame by frame with its sound.
#include "quelvara3_engine/film/cinema.h"

#include <fmt/format.h>

namespace quelvara3_engine::film {

namespace hnm = quelvara_codecs::hnm;
using quelvara_codecs::DecodeError;
using quelvara_codecs::DecodeErrorKind;

// Plays a film through a decoder for 16-bit or 32-bit pixels, chosen once in open_depth and held
// in a variant that the other methods visit. Each call of advance decodes one frame, after which
// the caller can fetch the picture, the due time and the sound gathered so far. The end of the
// film and a decoding error both stop playback for good; the error is also kept in m_failure.
// debug_form and message turn errors into text.
std::string debug_form(DecodeError const& error)
{
    std::string_view const name = quelvara_codecs::debug_name(error.kind);
    switch (error.kind) {
    case DecodeErrorKind::UnexpectedChunk:
        return fmt::format("{}({})", name, error.tag);
    case DecodeErrorKind::Bitstream:
    case DecodeErrorKind::Unsupported:
        return fmt::format("{}(\"{}\")", name, error.text);
    default:
        return std::string(name);
    }
}

std::string CinemaError::message() const
{
    switch (kind) {
    case Kind::NotFound:
        return fmt::format("{}: not found", name);
    case Kind::FrameRate:
        return fmt::format("frame rate incorrect ({})", rate);
    case Kind::Decode:
        return fmt::format("{}: {}", name, debug_form(decode));
    }
    // Reached when kind holds a value outside the enumeration; the switch covers the named ones.
    return {};
}

std::expected<Cinema, CinemaError> Cinema::open_depth(
    std::string_view name, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::int32_t rate, bool is32)
{
    // Refused before any data is parsed, so a rate of 24 is reported as a frame rate error even if
    // the film is damaged too.
    if (rate != 15 && rate != 25)
        return std::unexpected(CinemaError::frame_rate(rate));
    // The argument carries the pixel type and its value is unused; one body thus serves both
    // depths.
    auto open = [&]<class Pixel>(Pixel) -> std::expected<Cinema, CinemaError> {
        auto video = hnm::HnmVideo<Pixel>::open(std::make_unique<hnm::HnmData>(bytes), {}, true);
        if (!video)
            return std::unexpected(CinemaError::decode_error(name, video.error()));
        // Copied out while video still owns its track, since the next statement moves video into
        // the film. A film without sound leaves this empty.
        std::optional<hnm::SoundFormat> sound;
        if (auto const& track = video->sound_track())
            sound = hnm::SoundFormat { track->rate(), track->channels() };
        Cinema cinema(std::string(name), rate, std::variant<Video16, Video32>(std::move(*video)));
        cinema.m_sound = sound;
        return cinema;
    };
    return is32 ? open(std::uint32_t {}) : open(std::uint16_t {});
}

bool Cinema::advance()
{
    if (m_ended)
        return false;
    // Reduces both decoders' results to one type: true for a frame, false for the end, or the
    // error.
    auto next = std::visit(
        [](auto& v) -> std::expected<bool, DecodeError> {
            auto frame = v.next_frame();
            if (!frame)
                return std::unexpected(frame.error());
            return frame->has_value();
        },
        m_video);
    if (!next) {
        // The return value is false here as at the normal end; m_failure tells the two apart.
        m_failure = CinemaError::decode_error(m_name, next.error());
        m_ended = true;
        return false;
    }
    if (!*next) {
        m_ended = true;
        return false;
    }
    // Counted after success, so neither the end of the film nor a failed frame adds to it.
    ++m_frames_shown;
    return true;
}

std::uint32_t Cinema::width() const
{
    return std::visit([](auto const& v) { return v.width(); }, m_video);
}

std::uint32_t Cinema::height() const
{
    return std::visit([](auto const& v) { return v.height(); }, m_video);
}

std::uint32_t Cinema::frame_count() const
{
    return std::visit([](auto const& v) { return v.frame_count(); }, m_video);
}

std::uint64_t Cinema::next_due_ms() const
{
    return std::visit([](auto const& v) { return v.next_due_ms(); }, m_video);
}

std::vector<std::int16_t> Cinema::take_samples()
{
    return std::visit(
        [](auto& v) {
            std::vector<std::int16_t> out;
            // The swap hands the samples over and leaves the track's list empty, so the next call
            // returns what was decoded since. Without a track the result is empty.
            if (auto& track = v.sound_track())
                out.swap(track->samples);
            return out;
        },
        m_video);
}

std::span<const std::uint16_t> Cinema::frame16() const
{
    // A film opened for 32 bits gives an empty span here, and frame32 does the same for one opened
    // for 16, so the caller must ask for the depth it opened.
    if (auto const* v = std::get_if<Video16>(&m_video))
        return v->frame();
    return {};
}

std::span<const std::uint32_t> Cinema::frame32() const
{
    if (auto const* v = std::get_if<Video32>(&m_video))
        return v->frame();
    return {};
}

} // namespace quelvara3_engine::film
