// Reading a film whole and copying its frames into the picture.
#include "quelvara2_engine/film/film_file.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::film_file {

namespace {
// Loads a film as one shared, read-only block of bytes and places decoded frames in a picture. The
// size is checked before the read, and each failure gives an empty result. The frame copy first
// works out the visible rectangle, then moves it row by row, with every bound cut to what both
// spans really hold.
constexpr std::string_view kFilmFileLog = "quelvara2_engine::film_file";
} // namespace

std::unique_ptr<quelvara_codecs::hnm::HnmData> FilmSource::data() const
{
    return std::make_unique<quelvara_codecs::hnm::HnmData>(bytes);
}

std::optional<FilmSource> open(quelvara_data::SharedSource const& source, std::string_view path)
{
    if (!source)
        return std::nullopt;
    // Asking for the size first keeps an oversized file from being allocated; one of exactly
    // kMaxFilmBytes still passes.
    auto const size = source->size(path);
    if (!size)
        return std::nullopt;
    if (*size > kMaxFilmBytes) {
        quelvara_base::log::warn(kFilmFileLog, "{}: {} bytes, more than a film may hold", path, *size);
        return std::nullopt;
    }
    auto bytes = source->read(path);
    if (!bytes)
        return std::nullopt;
    return FilmSource { std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) };
}

void draw_frame(std::span<const std::uint16_t> frame, std::uint32_t width, std::uint32_t height, std::span<std::uint16_t> picture,
    std::uint64_t picture_w, std::uint64_t picture_h)
{
    if (width == 0 || picture_w == 0)
        return;
    std::uint64_t const w = width;
    std::uint64_t const h = std::min<std::uint64_t>(height, frame.size() / w);
    std::uint64_t const rows_held = std::min<std::uint64_t>(picture_h, picture.size() / picture_w);
    std::uint64_t top = 0;
    std::uint64_t left = 0;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    // The test takes the declared `height`, not the rows held, so a short frame keeps the place of
    // a full one: 640x480 in 800x600 starts at row 60, column 80.
    if (picture_w >= w && picture_h >= height) {
        top = (picture_h - height) / 2;
        left = (picture_w - w) / 2;
        rows = h;
        columns = w;
    } else {
        rows = std::min(picture_h, h);
        columns = std::min(picture_w, w);
    }
    for (std::uint64_t y = 0; y < rows && top + y < rows_held; ++y) {
        auto const from = frame.subspan(static_cast<std::size_t>(y * w), static_cast<std::size_t>(columns));
        std::copy(from.begin(), from.end(), picture.begin() + static_cast<std::ptrdiff_t>((top + y) * picture_w + left));
    }
}

} // namespace quelvara2_engine::film_file
