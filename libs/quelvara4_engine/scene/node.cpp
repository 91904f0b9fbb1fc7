// Loading a scene node: description, cube background, face pictures and exits.
#include "quelvara4_engine/scene/node.h"

#include "quelvara4_engine/scene/entries.h"

#include "quelvara_codecs/bands.h"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <optional>
#include <utility>

namespace quelvara4_engine::node {

namespace {

constexpr std::string_view kAnimEntry = "anim.anim";

} // namespace

// ---------------------------------------------------------------------------
// What the loader keeps

struct NodeLoader::Kept {
    // Piece k of the pool runs on share k mod kPoolShares, the pieces of a
    // share one after another: a decoder a share is never used twice at once.
    std::array<quelvara4_data::jpeg::Decoder, quelvara_base::kPoolShares> decoders;
    // The decoded tile pictures, one buffer per distinct picture of a node.
    std::vector<std::vector<std::uint8_t>> pixels;
    // The face pictures of the node left, written over by the next load.
    std::array<cube::FacePicture, cube::kFaces> faces;
};

namespace {

// The background's tile pictures, decoded once per package entry into the
// loader's kept buffers.
struct TilePictures {
    std::vector<quelvara4_data::jpeg::Shape> shapes; // one per distinct picture
    std::vector<std::size_t> of_tile;                // tile index -> picture index
};

// One distinct picture's decode on the pool.
struct Decoding {
    quelvara_data::ByteVec file;
    std::string name;
    std::expected<quelvara4_data::jpeg::Shape, quelvara4_data::jpeg::JpegError> shape
        = std::unexpected(quelvara4_data::jpeg::JpegError::NoSoi);
    bool done = false;
};

// Reads the tiles' files in order, decodes the distinct pictures on the pool
// and then checks them in order, so that the error is the one a decode of
// one tile after the other meets first. Once the pictures decoded so far pass
// the budget no further decode starts; a picture left undecoded that the
// ordered check reaches is decoded there.
std::expected<TilePictures, NodeError> decode_tiles(quelvara4_data::files::Q4Files const& files,
    entries::OpenPackage const& package, quelvara4_data::anim::Anim const& anim,
    std::array<quelvara4_data::jpeg::Decoder, quelvara_base::kPoolShares>& decoders,
    std::vector<std::vector<std::uint8_t>>& pixels)
{
    TilePictures out;
    std::vector<Decoding> decodings;
    std::optional<NodeError> stop;
    std::map<std::string, std::size_t, std::less<>> decoded;
    for (auto const& tile : anim.tiles) {
        auto source = quelvara4_data::wpa::TileSource::resolve(package.package, tile.name);
        if (!source || source->kind != quelvara4_data::wpa::TileSource::Kind::Single) {
            stop = data(package.path, fmt::format("tile {} not a JPEG", tile.name));
            break;
        }
        if (auto known = decoded.find(source->colour); known != decoded.end()) {
            out.of_tile.push_back(known->second);
            continue;
        }
        auto file = entries::read(files, package, source->colour);
        if (!file) {
            stop = file.error();
            break;
        }
        decoded.emplace(source->colour, decodings.size());
        out.of_tile.push_back(decodings.size());
        decodings.push_back(Decoding { std::move(*file), source->colour });
    }

    if (pixels.size() < decodings.size())
        pixels.resize(decodings.size());
    std::atomic<std::uint64_t> total { 0 };
    quelvara_codecs::run_pieces(decodings.size(), [&](std::size_t k) {
        if (total.load(std::memory_order_relaxed) > kPictureBudget)
            return;
        auto& d = decodings[k];
        d.shape = decoders[k % decoders.size()].decode(d.file, pixels[k]);
        d.done = true;
        if (d.shape)
            total.fetch_add(pixels[k].size(), std::memory_order_relaxed);
    });

    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < decodings.size(); ++k) {
        auto& d = decodings[k];
        if (!d.done)
            d.shape = decoders[0].decode(d.file, pixels[k]);
        if (!d.shape)
            return std::unexpected(data(d.name, quelvara4_data::jpeg::message(d.shape.error())));
        if (d.shape->components != 3)
            return std::unexpected(data(d.name, "not RGB"));
        bytes += pixels[k].size();
        if (bytes > kPictureBudget)
            return std::unexpected(data(package.path, fmt::format("tile pictures larger than {} bytes", kPictureBudget)));
        out.shapes.push_back(*d.shape);
    }
    if (stop)
        return std::unexpected(std::move(*stop));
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
    return NodeLoader().load(files, path);
}

NodeLoader::NodeLoader() : m_kept(std::make_unique<Kept>()) { }
NodeLoader::~NodeLoader() = default;
NodeLoader::NodeLoader(NodeLoader&&) noexcept = default;
NodeLoader& NodeLoader::operator=(NodeLoader&&) noexcept = default;

void NodeLoader::recycle(Node&& node)
{
    if (!m_kept)
        m_kept = std::make_unique<Kept>();
    for (std::size_t f = 0; f < cube::kFaces; ++f)
        if (node.faces[f].capacity() > m_kept->faces[f].capacity())
            m_kept->faces[f] = std::move(node.faces[f]);
}

std::expected<Node, NodeError> NodeLoader::load(quelvara4_data::files::Q4Files const& files, quelvara4_data::files::WarpPath const& path)
{
    if (!m_kept)
        m_kept = std::make_unique<Kept>();
    auto loaded = load_with(files, path, *m_kept);
    // A refused node may have left large pictures behind; they are not kept.
    if (!loaded)
        m_kept->pixels = {};
    return loaded;
}

std::expected<Node, NodeError> NodeLoader::load_with(quelvara4_data::files::Q4Files const& files,
    quelvara4_data::files::WarpPath const& path, Kept& kept)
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

    auto tiles = decode_tiles(files, *package, *anim, kept.decoders, kept.pixels);
    if (!tiles)
        return std::unexpected(tiles.error());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::vector<cube::RgbPicture> pictures;
    sizes.reserve(tiles->of_tile.size());
    pictures.reserve(tiles->of_tile.size());
    for (auto index : tiles->of_tile) {
        auto const& shape = tiles->shapes[index];
        sizes.emplace_back(shape.width, shape.height);
        pictures.push_back(cube::RgbPicture { kept.pixels[index], shape.width, shape.height });
    }
    auto background = cube::Background::from_anim(*anim, sizes);
    if (!background)
        return std::unexpected(data(package->path, cube::message(background.error())));

    Node node;
    node.path = path;
    node.faces = std::exchange(kept.faces, {});
    cube::fill_face_pictures(*background, pictures, node.faces);
    node.background = *background;
    node.exit_meshes.reserve(scene->exits.size());
    for (auto const& exit : scene->exits)
        node.exit_meshes.push_back(pick::ExitMesh::from_exit(exit));
    node.scene = std::move(*scene);
    return node;
}

} // namespace quelvara4_engine::node
