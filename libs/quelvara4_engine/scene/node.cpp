// Loading a scene node: description, cube background, face pictures and exits.
#include "quelvara4_engine/scene/node.h"

#include "quelvara4_engine/scene/entries.h"

#include <fmt/format.h>

#include <map>

namespace quelvara4_engine::node {

namespace {

constexpr std::string_view kAnimEntry = "anim.anim";

// The background's tile pictures, decoded once per package entry.
struct TilePictures {
    std::vector<quelvara4_data::jpeg::Decoded> pictures;
    std::vector<std::size_t> of_tile; // tile index -> picture index
};

std::expected<TilePictures, NodeError> decode_tiles(quelvara4_data::files::Q4Files const& files,
    entries::OpenPackage const& package, quelvara4_data::anim::Anim const& anim)
{
    TilePictures out;
    std::map<std::string, std::size_t, std::less<>> decoded;
    std::uint64_t bytes = 0;
    for (auto const& tile : anim.tiles) {
        auto source = quelvara4_data::wpa::TileSource::resolve(package.package, tile.name);
        if (!source || source->kind != quelvara4_data::wpa::TileSource::Kind::Single)
            return std::unexpected(data(package.path, fmt::format("tile {} not a JPEG", tile.name)));
        if (auto known = decoded.find(source->colour); known != decoded.end()) {
            out.of_tile.push_back(known->second);
            continue;
        }
        auto file = entries::read(files, package, source->colour);
        if (!file)
            return std::unexpected(file.error());
        auto picture = quelvara4_data::jpeg::decode(*file);
        if (!picture)
            return std::unexpected(data(source->colour, quelvara4_data::jpeg::message(picture.error())));
        if (picture->components != 3)
            return std::unexpected(data(source->colour, "not RGB"));
        bytes += picture->pixels.size();
        if (bytes > kPictureBudget)
            return std::unexpected(data(package.path, fmt::format("tile pictures larger than {} bytes", kPictureBudget)));
        decoded.emplace(source->colour, out.pictures.size());
        out.of_tile.push_back(out.pictures.size());
        out.pictures.push_back(std::move(*picture));
    }
    return out;
}

} // namespace

std::string message(NodeError const& error)
{
    if (error.kind == NodeError::Kind::Missing)
        return fmt::format("missing: {}", error.text);
    return fmt::format("bad data: {}", error.text);
}

NodeError missing(std::string text) { return { NodeError::Kind::Missing, std::move(text) }; }

NodeError data(std::string_view path, std::string_view error)
{
    return { NodeError::Kind::BadData, fmt::format("{}: {}", path, error) };
}

std::expected<Node, NodeError> Node::load(quelvara4_data::files::Q4Files const& files, quelvara4_data::files::WarpPath const& path)
{
    auto xml_path = path.xml();
    auto xml = files.read(xml_path);
    if (!xml)
        return std::unexpected(missing(xml_path));
    auto scene = quelvara4_data::scene::Scene::parse(*xml);
    if (!scene)
        return std::unexpected(data(xml_path, quelvara4_data::scene::message(scene.error())));

    auto package = entries::open(files, path.package("background"));
    if (!package)
        return std::unexpected(package.error());
    auto anim_bytes = entries::read(files, *package, kAnimEntry);
    if (!anim_bytes)
        return std::unexpected(anim_bytes.error());
    auto anim = quelvara4_data::anim::Anim::parse(*anim_bytes);
    if (!anim)
        return std::unexpected(data(package->path, quelvara4_data::anim::message(anim.error())));

    auto tiles = decode_tiles(files, *package, *anim);
    if (!tiles)
        return std::unexpected(tiles.error());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::vector<cube::RgbPicture> pictures;
    sizes.reserve(tiles->of_tile.size());
    pictures.reserve(tiles->of_tile.size());
    for (auto index : tiles->of_tile) {
        auto const& picture = tiles->pictures[index];
        sizes.emplace_back(picture.width, picture.height);
        pictures.push_back(cube::RgbPicture { picture.pixels, picture.width, picture.height });
    }
    auto background = cube::Background::from_anim(*anim, sizes);
    if (!background)
        return std::unexpected(data(package->path, cube::message(background.error())));

    Node node;
    node.path = path;
    node.faces = cube::face_pictures(*background, pictures);
    node.background = *background;
    node.exit_meshes.reserve(scene->exits.size());
    for (auto const& exit : scene->exits)
        node.exit_meshes.push_back(pick::ExitMesh::from_exit(exit));
    node.scene = std::move(*scene);
    return node;
}

} // namespace quelvara4_engine::node
