// Full-screen films of game 2: a film file read whole into memory and handed
// to the HNM6 player, and the copy of a decoded frame into the picture.
#pragma once

#include "quelvara_codecs/hnm.h"
#include "quelvara_data/files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara2_engine::film_file {

// The largest film read into memory; a longer file is taken as unreadable
// rather than allocated whole.
inline constexpr std::uint64_t kMaxFilmBytes = std::uint64_t { 1 } << 30;

// A film's bytes, read whole; the player reads them through `data`.
struct FilmSource {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;

    // A store over the same bytes for `HnmVideo::open`.
    std::unique_ptr<quelvara_codecs::hnm::HnmData> data() const;
};

// The whole file at `path` of the source; none when the source cannot read
// it or it is longer than kMaxFilmBytes.
std::optional<FilmSource> open(quelvara_data::SharedSource const& source, std::string_view path);

// Copies a film frame of `width` × `height` RGB565 pixels into a picture of
// `picture_w` × `picture_h`: centred (integer halves) when it fits, else
// clipped at the top-left. The picture's pixels outside the copy keep their
// values. A frame or a picture shorter than its sizes say is copied only as
// far as it holds whole rows.
void draw_frame(std::span<const std::uint16_t> frame, std::uint32_t width, std::uint32_t height, std::span<std::uint16_t> picture,
    std::uint64_t picture_w, std::uint64_t picture_h);

} // namespace quelvara2_engine::film_file
