// Loading a scene node: description, cube background, face pictures and exits.
#include "quelvara4_engine/scene/node.h"

#include "quelvara4_engine/scene/entries.h"

#include "quelvara_codecs/bands.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <span>
#include <utility>

namespace quelvara4_engine::node {

namespace {

constexpr std::string_view kAnimEntry = "anim.anim";
// The decoded bytes a slice of a node's preparation takes on, beyond its
// first picture: some 2 ms of decoding on one thread.
constexpr std::uint64_t kSliceBytes = std::uint64_t(2) << 20;

} // namespace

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

// The tiles' files, read in order, each distinct picture once, with the
// first failure to read (the pictures read before it are still decoded, so
// that their own errors come first).
struct TileFiles {
    std::vector<Decoding> decodings;   // one per distinct picture
    std::vector<std::size_t> of_tile;  // tile index -> picture index
    std::optional<NodeError> stop;
};

TileFiles read_tiles(quelvara4_data::files::Q4Files const& files, entries::OpenPackage const& package,
    quelvara4_data::anim::Anim const& anim)
{
    TileFiles out;
    std::map<std::string, std::size_t, std::less<>> decoded;
    for (auto const& tile : anim.tiles) {
        auto source = quelvara4_data::wpa::TileSource::resolve(package.package, tile.name);
        if (!source || source->kind != quelvara4_data::wpa::TileSource::Kind::Single) {
            out.stop = data(package.path, fmt::format("tile {} not a JPEG", tile.name));
            break;
        }
        if (auto known = decoded.find(source->colour); known != decoded.end()) {
            out.of_tile.push_back(known->second);
            continue;
        }
        auto file = entries::read(files, package, source->colour);
        if (!file) {
            out.stop = file.error();
            break;
        }
        decoded.emplace(source->colour, out.decodings.size());
        out.of_tile.push_back(out.decodings.size());
        out.decodings.push_back(Decoding { std::move(*file), source->colour });
    }
    return out;
}

// The bytes a picture decodes to, when its frame header can be read.
std::optional<std::uint64_t> size_of(Decoding const& d)
{
    auto shape = quelvara4_data::jpeg::read_shape(d.file);
    if (!shape)
        return std::nullopt;
    return std::uint64_t(shape->width) * shape->height * shape->components;
}

// Decodes the pictures first .. first + count - 1 on the pool, piece k with
// decoder k mod the decoder count. Each picture's bytes, read from its frame
// header, are set aside from the budget (`reserved`, what the pictures
// decoded so far set aside) before it is decoded, so the pictures decoded
// at once never pass it together; a picture that would pass it is left
// undecoded.
void decode_pictures(std::span<Decoding> decodings, std::size_t first, std::size_t count,
    std::array<quelvara4_data::jpeg::Decoder, quelvara_base::kPoolShares>& decoders,
    std::vector<std::vector<std::uint8_t>>& pixels, std::uint64_t& reserved)
{
    if (pixels.size() < decodings.size())
        pixels.resize(decodings.size());
    std::atomic<std::uint64_t> taken { reserved };
    quelvara_codecs::run_pieces(count, [&](std::size_t k) {
        auto& d = decodings[first + k];
        auto const size = size_of(d);
        if (!size)
            return; // the ordered check decodes it for its error
        std::uint64_t used = taken.load(std::memory_order_relaxed);
        do {
            if (*size > kPictureBudget - used)
                return;
        } while (!taken.compare_exchange_weak(used, used + *size, std::memory_order_relaxed));
        d.shape = decoders[k % decoders.size()].decode(d.file, pixels[first + k]);
        d.done = true;
    });
    reserved = taken.load(std::memory_order_relaxed);
}

// Checks the decoded pictures in order, so that the error is the one a
// decode of one tile after the other meets first: a picture left undecoded
// that the ordered check reaches within the budget is decoded here.
std::expected<TilePictures, NodeError> check_pictures(std::string_view package_path, TileFiles& tiles,
    quelvara4_data::jpeg::Decoder& decoder, std::vector<std::vector<std::uint8_t>>& pixels)
{
    auto const budget_error = [&] {
        return std::unexpected(data(package_path, fmt::format("tile pictures larger than {} bytes", kPictureBudget)));
    };
    if (pixels.size() < tiles.decodings.size())
        pixels.resize(tiles.decodings.size());
    TilePictures out;
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < tiles.decodings.size(); ++k) {
        auto& d = tiles.decodings[k];
        if (!d.done) {
            if (auto size = size_of(d); size && *size > kPictureBudget - bytes)
                return budget_error();
            d.shape = decoder.decode(d.file, pixels[k]);
        }
        // A tile is an entry of the package ("<package>: <entry>: <error>",
        // as the package's other entries): the package is the file the
        // player is told of.
        if (!d.shape)
            return std::unexpected(data(package_path, fmt::format("{}: {}", d.name, quelvara4_data::jpeg::message(d.shape.error()))));
        if (d.shape->components != 3)
            return std::unexpected(data(package_path, fmt::format("{}: not RGB", d.name)));
        bytes += pixels[k].size();
        if (bytes > kPictureBudget)
            return budget_error();
        out.shapes.push_back(*d.shape);
    }
    if (tiles.stop)
        return std::unexpected(std::move(*tiles.stop));
    out.of_tile = std::move(tiles.of_tile);
    return out;
}

// A node whose files are read, its pictures decoded up to `next`.
struct PendingNode {
    quelvara4_data::files::WarpPath path;
    quelvara4_data::scene::Scene scene;
    entries::OpenPackage package;
    quelvara4_data::anim::Anim anim;
    TileFiles tiles;
    std::uint64_t reserved = 0; // the budget the decoded pictures took
    std::size_t next = 0;       // the first picture not decoded yet
};

using Decoders = std::array<quelvara4_data::jpeg::Decoder, quelvara_base::kPoolShares>;
using Pixels = std::vector<std::vector<std::uint8_t>>;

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

    // A node read and partly decoded (into `pixels`) ahead of its load.
    std::optional<PendingNode> pending;
    // A node prepared whole ahead of its load.
    std::optional<Node> ready;
    // A path whose preparation failed: its load says why.
    std::optional<quelvara4_data::files::WarpPath> refused;
    // Why, until `take_refusal` hands it over.
    std::optional<NodeError> refusal;
};

namespace {

// The node's scene, package, animation and tile files, nothing decoded yet.
std::expected<PendingNode, NodeError> begin_node(quelvara4_data::files::Q4Files const& files,
    quelvara4_data::files::WarpPath const& path)
{
    auto xml_path = path.xml();
    auto xml = files.read(xml_path);
    if (!xml)
        return std::unexpected(missing(xml_path));
    // No bytes would read as a scene of nothing: a Hall without its objects
    // and exits, which the player could not leave.
    if (xml->empty())
        return std::unexpected(data(xml_path, "no bytes"));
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
    auto tiles = read_tiles(files, *package, *anim);
    return PendingNode { path, std::move(*scene), std::move(*package), std::move(*anim), std::move(tiles) };
}

// Decodes up to `count` more pictures of a begun node on the pool.
void decode_more(PendingNode& pending, Decoders& decoders, Pixels& pixels, std::size_t count)
{
    auto& decodings = pending.tiles.decodings;
    count = std::min(count, decodings.size() - pending.next);
    decode_pictures(decodings, pending.next, count, decoders, pixels, pending.reserved);
    pending.next += count;
}

// The begun node, every picture decoded, checked and made into its faces.
std::expected<Node, NodeError> finish_node(PendingNode& pending, Decoders& decoders, Pixels& pixels,
    std::array<cube::FacePicture, cube::kFaces>& faces)
{
    decode_more(pending, decoders, pixels, pending.tiles.decodings.size());
    auto tiles = check_pictures(pending.package.path, pending.tiles, decoders[0], pixels);
    if (!tiles)
        return std::unexpected(tiles.error());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::vector<cube::RgbPicture> pictures;
    sizes.reserve(tiles->of_tile.size());
    pictures.reserve(tiles->of_tile.size());
    for (auto index : tiles->of_tile) {
        auto const& shape = tiles->shapes[index];
        sizes.emplace_back(shape.width, shape.height);
        pictures.push_back(cube::RgbPicture { pixels[index], shape.width, shape.height });
    }
    auto background = cube::Background::from_anim(pending.anim, sizes);
    if (!background)
        return std::unexpected(data(pending.package.path, cube::message(background.error())));

    Node node;
    node.path = pending.path;
    node.faces = std::exchange(faces, {});
    cube::fill_face_pictures(*background, pictures, node.faces);
    node.background = *background;
    node.exit_meshes.reserve(pending.scene.exits.size());
    for (auto const& exit : pending.scene.exits)
        node.exit_meshes.push_back(pick::ExitMesh::from_exit(exit));
    node.scene = std::move(pending.scene);
    return node;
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
    auto& kept = *m_kept;
    if (kept.ready && kept.ready->path == path)
        return *std::exchange(kept.ready, std::nullopt);
    std::expected<Node, NodeError> loaded = std::unexpected(missing(path.xml()));
    if (kept.pending && kept.pending->path == path) {
        // Begun ahead: the rest of it now.
        loaded = finish_node(*kept.pending, kept.decoders, kept.pixels, kept.faces);
        kept.pending.reset();
    } else {
        // What was begun for another node shares the picture buffers.
        kept.pending.reset();
        loaded = load_with(files, path, kept);
    }
    // A refused node may have left large pictures behind; they are not kept.
    if (!loaded)
        kept.pixels = {};
    return loaded;
}

bool NodeLoader::prepare(quelvara4_data::files::Q4Files const& files, quelvara4_data::files::WarpPath const& path,
    std::size_t pictures)
{
    if (!m_kept)
        m_kept = std::make_unique<Kept>();
    auto& kept = *m_kept;
    if (kept.ready && kept.ready->path == path)
        return true;
    if (kept.refused && *kept.refused == path)
        return false;
    if (kept.ready)
        recycle(*std::exchange(kept.ready, std::nullopt));
    if (kept.pending && kept.pending->path != path)
        kept.pending.reset();
    if (!kept.pending) {
        auto begun = begin_node(files, path);
        if (!begun) {
            kept.refused = path;
            kept.refusal = std::move(begun.error());
            return false;
        }
        kept.pending = std::move(*begun);
        return false;
    }
    auto& pending = *kept.pending;
    auto const& decodings = pending.tiles.decodings;
    if (pending.next < decodings.size()) {
        // At least one picture, then more while they stay within the slice.
        std::size_t count = 1;
        std::uint64_t bytes = size_of(decodings[pending.next]).value_or(0);
        while (count < pictures && pending.next + count < decodings.size()) {
            bytes += size_of(decodings[pending.next + count]).value_or(0);
            if (bytes > kSliceBytes)
                break;
            ++count;
        }
        decode_more(pending, kept.decoders, kept.pixels, count);
        return false;
    }
    auto node = finish_node(pending, kept.decoders, kept.pixels, kept.faces);
    kept.pending.reset();
    if (!node) {
        kept.pixels = {};
        kept.refused = path;
        kept.refusal = std::move(node.error());
        return false;
    }
    kept.ready = std::move(*node);
    return true;
}

std::optional<NodeError> NodeLoader::take_refusal()
{
    if (!m_kept)
        return std::nullopt;
    return std::exchange(m_kept->refusal, std::nullopt);
}

Node const* NodeLoader::prepared(quelvara4_data::files::WarpPath const& path) const
{
    if (!m_kept || !m_kept->ready || m_kept->ready->path != path)
        return nullptr;
    return &*m_kept->ready;
}

std::expected<Node, NodeError> NodeLoader::load_with(quelvara4_data::files::Q4Files const& files,
    quelvara4_data::files::WarpPath const& path, Kept& kept)
{
    auto pending = begin_node(files, path);
    if (!pending)
        return std::unexpected(pending.error());
    return finish_node(*pending, kept.decoders, kept.pixels, kept.faces);
}

} // namespace quelvara4_engine::node
