// Game 1's talking-head files: the model (.3DC), the head-movement tracks and
// mouth shapes (.3DA), the scene (.S3D), the lip-sync timing (.SYC) and the
// textures (.3DM), each read whole from its bytes into plain records.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_data::head {

using Bytes = std::span<const std::uint8_t>;

// Why a head file was refused.
enum class Error {
    Truncated,       // a read past the end of the file, or a file below its minimum size
    BadVertexIndex,  // a face corner that names no vertex of its node
    BadNormalIndex,  // a face normal that names no normal of its node
    ChainLoop,       // a group or face chain that comes back to a record already read
    TooManyFaces,    // more faces than kMaxFaces in one model
    BadCount,        // a record count that the file cannot hold
};

// The message of an error, beginning "Head: ".
std::string_view message(Error error);

// The most faces one model may hold (chains that share records could
// otherwise multiply their faces far beyond the file's size).
inline constexpr std::size_t kMaxFaces = 1u << 20;
// Names are cut at this many bytes.
inline constexpr std::size_t kNameSize = 16;
inline constexpr std::size_t kVisemeCount = 27;
inline constexpr std::size_t kShadeCount = 8192;
inline constexpr std::size_t kTexturePixels = 65536;
inline constexpr std::size_t kTextureMinSize = 28 + kShadeCount * 4 + kTexturePixels;

using Vec3 = std::array<std::int32_t, 3>;

// One triangle of a model node.
struct HeadFace {
    std::uint32_t a = 0, b = 0, c = 0;                 // vertex indices into the node's vertices
    std::array<std::array<std::int32_t, 2>, 3> uv {}; // per corner (u, v), 16.16 texels of a 256x256 texture
    std::uint32_t normal = 0;                          // index into the node's normals
    std::uint32_t group = 0;                           // index into the node's groups
    std::uint32_t flags = 0;                           // the face record's first word
    std::array<std::uint32_t, 3> edges {};             // file offsets of the edges a->b, b->c, c->a (identities)
    std::int32_t plane_d = 0;                          // plane offset compared with the normal's dot product
};

// A material group of a node; kinds 1 (flat), 2 (linear texture) and 9
// (perspective texture) carry faces.
struct HeadGroup {
    std::string name; // Latin-1 bytes
    std::uint32_t kind = 0;
};

struct HeadNode {
    std::optional<std::uint32_t> parent, first_child, next_sibling; // node indices
    std::vector<Vec3> vertices;                // model units
    std::vector<Vec3> normals;                 // Q15 plane normals
    std::vector<HeadFace> faces;
    std::vector<HeadGroup> groups;
    std::uint32_t flags = 0;
    Vec3 position {};                          // translation relative to the parent
    std::array<std::int32_t, 9> rotation {};   // row-major Q15 rotation relative to the parent
    std::int32_t bound_radius = 0;
    Vec3 bound_center {};                      // bounding sphere in the node's coordinates
    bool vertex_flag_seen = false;             // a vertex record had its flag bit 0x80
};

struct HeadMaterial {
    std::string name;
    std::string texture;    // the texture file's base name; may be empty
    std::uint32_t value = 0; // the starting flat colour of untextured groups of this name
};

// A model (.3DC).
struct F3dc {
    std::vector<HeadNode> nodes;
    std::vector<HeadMaterial> materials;

    static std::expected<F3dc, Error> parse(Bytes bytes);
};

struct HeadKey {
    std::array<std::int32_t, 4> value {}; // quaternion x, y, z, w (Q15) or position x, y, z, 0
    std::int32_t time = 0;                // head-animation frames
};

struct HeadTrack {
    std::vector<HeadKey> rotation_keys;
    std::vector<HeadKey> position_keys;
    std::uint32_t length = 0;
};

// The first .3DA file: one track per section.
std::expected<std::vector<HeadTrack>, Error> parse_head_tracks(Bytes bytes);

// The second .3DA file: one shape per section, each `length` + 1 triples.
using MouthShape = std::vector<Vec3>;
std::expected<std::vector<MouthShape>, Error> parse_mouth_shapes(Bytes bytes, std::uint32_t length);

// A scene (.S3D).
struct S3d {
    std::vector<std::int32_t> nodes;                   // model nodes shown and animated
    std::vector<std::vector<std::int32_t>> shape_rows; // per scene node, the mouth shape of each slot
    std::vector<std::array<double, 8>> cameras;         // target xyz, eye xyz, scale, field of view (degrees)
    std::array<std::array<std::uint32_t, 6>, kVisemeCount> visemes {};

    static std::expected<S3d, Error> parse(Bytes bytes);
};

// One lip-sync record.
struct SycRecord {
    std::int32_t time = 0;   // milliseconds from the start of the line
    std::int32_t viseme = 0; // 0..26 a mouth position; other values are ignored
};
std::expected<std::vector<SycRecord>, Error> parse_syc(Bytes bytes);

// A texture (.3DM): 32 shade rows of a 256-colour table and a 256x256 image.
struct HeadTexture {
    std::vector<std::uint32_t> shades; // kShadeCount; the upper 16 bits are RGB565
    std::vector<std::uint8_t> pixels;  // kTexturePixels palette indices, row after row

    static std::expected<HeadTexture, Error> parse(Bytes bytes);
    // The RGB565 colour of palette index `index` at shade level `shade` (0..31).
    std::uint16_t colour(std::uint32_t shade, std::uint8_t index) const
    {
        return static_cast<std::uint16_t>(shades[(shade & 0x1F) * 256 + index] >> 16);
    }
};

} // namespace quelvara_data::head
