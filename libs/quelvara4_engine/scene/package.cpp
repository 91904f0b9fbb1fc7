// Loading a scene object's package and giving its tiles' pictures by frame.
#include "quelvara4_engine/scene/package.h"

#include "quelvara4_engine/scene/entries.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara4_engine::package {

namespace {

// Builds an object's package in memory from its animation entry: each tile's name is resolved to a
// single JPEG, a colour and alpha JPEG pair, or a video, and turned into a codec with RGBA texels.
// Stills are converted completely at load, while a video's frames are decoded only when a caller
// asks for one. One budget is shared by the tiles of a load, and the first error ends the load
// with nothing partly built returned. Drawing afterwards goes through the codec, which keeps the
// last video frame it decoded.
constexpr std::string_view kLogTarget = "quelvara4_engine::package";
constexpr std::string_view kAnimEntry = "anim.anim";

using node::NodeError;

// "<package>: <entry>: <error>".
NodeError entry_data(std::string_view package, std::string_view entry, std::string_view error)
{
    return node::data(package, fmt::format("{}: {}", entry, error));
}

// Keeps the package's pictures within the budget.
struct Budget {
    std::uint64_t used = 0;
    bool take(std::uint64_t bytes)
    {
        // The bytes are added before the comparison, so a refused picture stays counted; this does
        // no harm as its load ends there. A 1024 x 1024 picture takes 4 MiB, so 64 of them fill
        // the 256 MiB exactly and still pass.
        used += bytes;
        return used <= node::kPictureBudget;
    }
};

NodeError over_budget(std::string_view package, std::string_view entry)
{
    return entry_data(package, entry, fmt::format("pictures larger than {} bytes", node::kPictureBudget));
}

std::expected<quelvara4_data::jpeg::Decoded, NodeError> read_jpeg(quelvara4_data::files::Q4Files const& files,
    entries::OpenPackage const& package, std::string_view entry)
{
    // A failed read already names package and entry, so its error passes through unchanged; only
    // decode errors get the names added here.
    auto bytes = entries::read(files, package, entry);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto decoded = quelvara4_data::jpeg::decode(*bytes);
    if (!decoded)
        return std::unexpected(entry_data(package.path, entry, quelvara4_data::jpeg::message(decoded.error())));
    return std::move(*decoded);
}

std::expected<Codec, NodeError> single(quelvara4_data::files::Q4Files const& files, entries::OpenPackage const& package,
    std::string const& entry, Budget& budget)
{
    auto decoded = read_jpeg(files, package, entry);
    if (!decoded)
        return std::unexpected(decoded.error());
    if (decoded->components != 3)
        return std::unexpected(entry_data(package.path, entry, "not RGB"));
    // Four bytes a texel are counted, not the JPEG's three, because the expanded picture is what
    // stays in memory. The product is widened to 64 bits before multiplying.
    if (!budget.take(std::uint64_t(decoded->width) * decoded->height * 4))
        return std::unexpected(over_budget(package.path, entry));
    Picture picture;
    picture.width = decoded->width;
    picture.height = decoded->height;
    std::size_t count = std::size_t(decoded->width) * decoded->height;
    picture.texels.resize(count * 4);
    // Expands RGB to opaque RGBA: texel 1 takes bytes 3 to 5 and fills bytes 4 to 7. The second
    // condition stops at the end of the decoded bytes, and any texels not reached keep the zeros
    // from resize.
    for (std::size_t k = 0; k < count && k * 3 + 2 < decoded->pixels.size(); ++k) {
        picture.texels[k * 4] = decoded->pixels[k * 3];
        picture.texels[k * 4 + 1] = decoded->pixels[k * 3 + 1];
        picture.texels[k * 4 + 2] = decoded->pixels[k * 3 + 2];
        picture.texels[k * 4 + 3] = 255;
    }
    return Codec::still(std::move(picture));
}

std::expected<Codec, NodeError> jpeg_pair(quelvara4_data::files::Q4Files const& files, entries::OpenPackage const& package,
    quelvara4_data::wpa::TileSource const& source, Budget& budget)
{
    auto colour = read_jpeg(files, package, source.colour);
    if (!colour)
        return std::unexpected(colour.error());
    auto alpha = read_jpeg(files, package, source.alpha);
    if (!alpha)
        return std::unexpected(alpha.error());
    // The merged texels take their dimensions from the colour picture below, and a merge error is
    // reported under the colour entry's name.
    auto merged = quelvara4_data::video::rgb::merge_jpeg_alpha(*colour, *alpha);
    if (!merged)
        return std::unexpected(entry_data(package.path, source.colour, quelvara4_data::video::message(merged.error())));
    if (!budget.take(merged->size()))
        return std::unexpected(over_budget(package.path, source.colour));
    Picture picture;
    picture.width = colour->width;
    picture.height = colour->height;
    picture.texels = std::move(*merged);
    return Codec::still(std::move(picture));
}

} // namespace

std::uint32_t Picture::texel_clamped(std::int64_t x, std::int64_t y) const
{
    // The inner max keeps the upper bound at 0 or more, since clamp needs its low bound not above
    // its high one. An empty picture thus gives 0 here and is caught by the next check. In a 4 x 2
    // picture, (-3, 5) becomes (0, 1), at byte 16.
    std::int64_t cx = std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(width, 1) - 1);
    std::int64_t cy = std::clamp<std::int64_t>(y, 0, std::max<std::int64_t>(height, 1) - 1);
    if (cx >= std::int64_t(width) || cy >= std::int64_t(height))
        return 0;
    // Guards against a texel buffer shorter than width and height promise.
    std::size_t at = (std::size_t(cx) + std::size_t(cy) * width) * 4;
    if (at + 4 > texels.size())
        return 0;
    return std::uint32_t(texels[at]) | (std::uint32_t(texels[at + 1]) << 8) | (std::uint32_t(texels[at + 2]) << 16)
        | (std::uint32_t(texels[at + 3]) << 24);
}

Codec Codec::still(Picture picture) { return Codec(Still { std::move(picture) }); }

Codec Codec::moving(quelvara4_data::video::Video video)
{
    Picture picture;
    picture.width = video.width();
    picture.height = video.height();
    // The buffer gets its full size once, and each decode writes into it. The frame number starts
    // empty, so these zeros are not taken for frame 0.
    picture.texels.assign(std::size_t(picture.width) * picture.height * 4, 0);
    return Codec(Moving { std::nullopt, std::move(picture), std::move(video) });
}

std::optional<std::uint32_t> Codec::shown_frame() const
{
    if (auto const* moving = std::get_if<Moving>(&m_state))
        return moving->shown;
    return std::nullopt;
}

Picture const* Codec::picture(std::string_view tile, std::int32_t frame, quelvara4_data::video::rgb::RgbTable const* table)
{
    if (auto const* still = std::get_if<Still>(&m_state))
        return &still->picture;
    auto& moving = std::get<Moving>(m_state);
    auto n = static_cast<std::uint32_t>(std::max(frame, 0));
    // An empty frame number equals no n, so the first request goes on to decode. Asking again for
    // the frame held costs no decode and works without a table.
    if (moving.shown == n)
        return &moving.picture;
    if (!table)
        return nullptr;
    auto decoded = moving.video.seek_rgba(*table, n, moving.picture.texels);
    if (!decoded) {
        quelvara_base::log::warn(kLogTarget, "{}: frame {}: {}", tile, n, quelvara4_data::video::message(decoded.error()));
        return nullptr;
    }
    // The seek succeeded but gave no picture for this frame, so nothing is logged.
    if (!*decoded)
        return nullptr;
    // Recorded only after a successful decode. The pointer returned is to the codec's own buffer,
    // which the next decoded frame overwrites.
    moving.shown = n;
    return &moving.picture;
}

std::expected<Package, NodeError> Package::load(quelvara4_data::files::Q4Files const& files,
    quelvara4_data::files::WarpPath const& path, std::string_view name)
{
    auto package = entries::open(files, path.package(name));
    if (!package)
        return std::unexpected(package.error());
    auto anim_bytes = entries::read(files, *package, kAnimEntry);
    if (!anim_bytes)
        return std::unexpected(anim_bytes.error());
    auto anim = quelvara4_data::anim::Anim::parse(*anim_bytes);
    if (!anim)
        return std::unexpected(entry_data(package->path, kAnimEntry, quelvara4_data::anim::message(anim.error())));

    Package out;
    // Stays only when the animation has no tiles: each tile sets the count and rate again below,
    // so the last tile decides both.
    out.frame_count = anim->head_value;
    out.frame_rate = 0;
    Budget budget;
    using Kind = quelvara4_data::wpa::TileSource::Kind;
    for (auto& tile : anim->tiles) {
        auto source = quelvara4_data::wpa::TileSource::resolve(package->package, tile.name);
        if (!source)
            return std::unexpected(node::missing(fmt::format("{}:{}", package->path, tile.name)));
        // A codec has no default state, so an error holds the place until one of the branches
        // assigns the result.
        std::expected<Codec, NodeError> codec = std::unexpected(NodeError {});
        if (source->kind == Kind::Single) {
            codec = single(files, *package, source->colour, budget);
        } else if (source->kind == Kind::JpegPair) {
            codec = jpeg_pair(files, *package, *source, budget);
        } else {
            auto colour = entries::read(files, *package, source->colour);
            if (!colour)
                return std::unexpected(colour.error());
            auto alpha = entries::read(files, *package, source->alpha);
            if (!alpha)
                return std::unexpected(alpha.error());
            auto video = quelvara4_data::video::Video::open(*colour, std::span<const std::uint8_t>(*alpha));
            if (!video)
                return std::unexpected(entry_data(package->path, source->colour, quelvara4_data::video::message(video.error())));
            // Counted before the codec allocates its frame buffer. A video costs one frame however
            // long it is, as its frames share that buffer.
            if (!budget.take(std::uint64_t(video->width()) * video->height() * 4))
                return std::unexpected(over_budget(package->path, source->colour));
            std::uint32_t numerator = video->fps_numerator();
            // A zero denominator counts as 1, which avoids a division by zero: 30/0 gives 30
            // frames a second, and 30000/1001 about 29.97.
            std::uint32_t denominator = std::max<std::uint32_t>(video->fps_denominator(), 1);
            out.frame_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(video->frame_count(), 0xFFFFFFFFu));
            out.frame_rate = float(numerator) / float(denominator);
            codec = Codec::moving(std::move(*video));
        }
        if (!codec)
            return std::unexpected(codec.error());
        if (codec->is_still()) {
            out.frame_count = 1;
            out.frame_rate = 0;
        }
        // Name and ranges are moved out of the parsed animation, so this must remain the last use
        // of the tile.
        out.tiles.push_back(Tile { std::move(*codec), std::move(tile.name), std::move(tile.ranges) });
    }
    out.picks = std::move(anim->picks);
    return out;
}

} // namespace quelvara4_engine::package
