// The replacement sound tracks of three films.
#include "quelvara2_engine/film/film_tracks.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_codecs/apc.h"

#include <algorithm>

namespace quelvara2_engine::film_tracks {

namespace {

constexpr std::string_view kFilmTracksLog = "quelvara2_engine::film_tracks";
constexpr std::size_t kNameLength = 11;

// True when the copy can stand for the film's track.
bool fits(std::span<const std::uint8_t> film, std::span<const std::uint8_t> copy)
{
    namespace apc = quelvara_codecs::apc;
    auto const a = apc::ApcHeader::parse(film);
    auto const b = apc::ApcHeader::parse(copy);
    if (!a || !b || a->rate != b->rate || a->stereo != b->stereo || b->samples == 0)
        return false;
    // Within one engine tick of the film's length.
    std::int64_t const difference = std::int64_t { b->samples } - std::int64_t { a->samples };
    if ((difference < 0 ? -difference : difference) > std::int64_t { a->rate / 15 })
        return false;
    // Two 4-bit samples a byte after the 32-byte header.
    std::uint64_t const held = std::uint64_t { copy.size() } * 2 - 64;
    return held >= (std::uint64_t { b->samples } << (b->stereo ? 1 : 0));
}

} // namespace

std::optional<std::vector<std::uint8_t>> own_track(quelvara2_data::Q2Files const& files, std::string_view name)
{
    if (name.size() != kNameLength)
        return std::nullopt;
    if (std::none_of(std::begin(kOwnTracks), std::end(kOwnTracks), [&](std::string_view t) { return quelvara_base::ascii_iequals(t, name); }))
        return std::nullopt;
    auto film = files.read_current(quelvara2_data::Folder::Apc, name);
    auto copy = files.read_current(quelvara2_data::Folder::ApcDial, name);
    if (!film || !copy)
        return std::nullopt;
    if (!fits(*film, *copy)) {
        quelvara_base::log::warn(kFilmTracksLog, "{}: the track of apc\\dial does not fit its film", name);
        return std::nullopt;
    }
    return copy;
}

} // namespace quelvara2_engine::film_tracks
