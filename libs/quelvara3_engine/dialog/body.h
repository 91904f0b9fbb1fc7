// The body films of game-3 dialogues: a character shown as a looping HNM6
// film over the panorama, blended through the film's alpha masks or copied
// opaque, centred vertically on the dialogue picture.
#pragma once

#include "quelvara3_engine/core/surface.h"
#include "quelvara_codecs/alpha.h"
#include "quelvara_codecs/hnm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quelvara3_engine::dialog {

using FilmBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// The film in RGB565 or XRGB pixels.
using Body = std::variant<quelvara_codecs::hnm::HnmVideo<std::uint16_t>, quelvara_codecs::hnm::HnmVideo<std::uint32_t>>;

class BodyVideo {
public:
    // The film over the bytes in 32-bit pixels when `is32`, else 16-bit;
    // none when the bytes are not an HNM6 film that opens.
    static std::optional<BodyVideo> open_depth(std::string name, FilmBytes bytes, bool is32);

    // Decodes the next frame (starting the film again after its last) and
    // draws it into the `width` × `height` picture; answers the frame number
    // drawn, or the last one when nothing could be drawn.
    std::uint32_t draw_next(core::px::Surface& surface, std::uint64_t width, std::uint64_t height);

    std::string const& name() const { return m_name; }
    std::int32_t last_frame() const { return m_last_frame; }
    bool is32() const { return m_film.index() == 1; }

private:
    BodyVideo(Body film, std::string name, FilmBytes bytes);

    bool decode_next();
    bool reopen();

    Body m_film;
    std::string m_name;
    quelvara_codecs::alpha::AlphaTables m_alpha;
    FilmBytes m_bytes;
    std::int32_t m_last_frame = -1;
};

} // namespace quelvara3_engine::dialog
