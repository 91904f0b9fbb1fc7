// 3D scene databases of games 2 and 3 ("C1.db", "PL_Licorne.DB"): meshes,
// objects, materials, animation nodes with key tracks and morph targets,
// cameras and lights, read from counted little-endian records.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_data::db {

// Why a scene database does not parse. Logged in debug form: the kind's
// name, with the number in parentheses for Version and Count.
struct DbError {
    enum class Kind : std::uint8_t {
        Truncated, // a read runs past the end of the data
        Version,   // the file's version word is above 11 (value: the version)
        Count,     // a count or string length needs more bytes than remain (value: it)
    };
    Kind kind = Kind::Truncated;
    std::uint32_t value = 0;
    friend bool operator==(DbError const&, DbError const&) = default;
};

std::string debug_string(DbError const& error);

inline constexpr std::uint32_t kMaxVersion = 11;

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

struct Mesh {
    std::string name;                    // objects refer to meshes by it
    std::string second_name;
    std::vector<std::string> material_names;
    std::vector<Vec3> vertices;
    std::vector<std::uint8_t> face_materials; // per face: index into material_names
    std::vector<std::uint16_t> faces;         // three vertex indices per face
    std::vector<Vec3> vectors_a;
    std::array<std::vector<Vec2>, 3> tex_coords; // the first: one per face corner
    std::vector<std::uint16_t> indices_a;
    std::vector<std::string> skin_nodes;
    std::vector<std::uint8_t> vertex_skin;   // per vertex: index into skin_nodes
    std::vector<std::uint16_t> indices_b;
    std::vector<Vec3> vectors_b;
    std::vector<Vec4> face_normals4;         // mesh versions 6 and later
    std::vector<Vec3> face_normals;          // mesh versions below 6
    std::vector<Vec4> vectors4_b;
    std::array<std::uint32_t, 18> header_words {}; // raw: point, three scaled axes, face count at 16
};

struct Object {
    std::string name;
    std::string mesh;
    std::string parent;                 // empty at a tree's root
    std::array<std::uint32_t, 8> transform {}; // raw words: a quaternion, then four floats
    std::uint32_t extra_word = 0;
};

struct Material {
    std::string name;
    std::array<std::string, 6> maps; // the second is the texture file name
    std::array<std::uint32_t, 7> values {};
    float factor = 1.0f;

    // The texture file name, none when empty.
    std::optional<std::string_view> texture() const;
};

template<class T>
struct Key {
    std::uint32_t time = 0;
    T value {};
};

struct Node {
    std::string name;
    std::vector<Key<Vec4>> rotation_keys;
    std::vector<Key<float>> scalar_keys;
    std::vector<Key<Vec3>> position_keys;
    std::vector<std::pair<std::string, std::vector<Vec3>>> morph_targets;
    std::vector<Key<std::string>> text_keys;
    std::vector<Key<Vec4>> rotation_keys_v11;
    std::vector<Key<Vec3>> vector_keys_v11;
    std::vector<Key<Vec3>> position_keys_v11;
    std::uint32_t node_word = 0;
};

struct Camera {
    std::string name;
    std::array<float, 6> points {};
    float extra = 0;
    float fov = 0; // radians
    float near = 0;
    float far = 0;
};

struct Light {
    std::string name;
    std::string text_b;
    std::string text_c;
    std::array<std::uint32_t, 7> words {};
    std::vector<std::uint32_t> tail; // 10 words in game-2 files, 9 in game 3's
};

// A bounds-checked cursor over the data; every read fails rather than run
// past the end, and counts are checked against the bytes left before any
// list is allocated.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }

    std::expected<std::uint32_t, DbError> u32();
    std::expected<float, DbError> f32();
    std::expected<void, DbError> skip(std::size_t n);
    std::expected<std::string, DbError> string();
    std::expected<std::vector<std::uint8_t>, DbError> vec_u8();
    std::expected<std::vector<std::uint16_t>, DbError> vec_u16();
    std::expected<std::vector<std::uint32_t>, DbError> vec_u32();
    std::expected<std::vector<std::string>, DbError> strings();
    template<std::size_t N>
    std::expected<std::vector<std::array<float, N>>, DbError> vec_f();
    std::expected<Vec4, DbError> floats();
    // A count, checked against `min_size` bytes per element.
    std::expected<std::uint32_t, DbError> count(std::size_t min_size);

    std::size_t position() const { return m_pos; }
    std::size_t left() const { return m_data.size() - m_pos; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

std::expected<Mesh, DbError> read_mesh(Reader& reader);
std::expected<Object, DbError> read_object(Reader& reader);
std::expected<Material, DbError> read_material(Reader& reader);
std::expected<Node, DbError> read_node(Reader& reader);
std::expected<Camera, DbError> read_camera(Reader& reader);

struct Scene {
    std::vector<std::pair<std::string, std::string>> string_pairs;
    std::vector<Mesh> meshes;
    std::vector<Object> objects;
    std::vector<Material> materials;
    std::vector<Node> nodes;
    std::vector<Camera> cameras; // empty for file versions 0 and 1
    std::vector<Light> lights;   // empty for file versions 0 and 1
    std::uint32_t version = 0;

    // Game 2's reader: ten trailing words a light.
    static std::expected<Scene, DbError> parse(std::span<const std::uint8_t> data);
    // The scene and the position after its last list; `game3_lights` gives
    // every light nine trailing words.
    static std::expected<std::pair<Scene, std::size_t>, DbError> parse_len_as(
        std::span<const std::uint8_t> data, bool game3_lights);

    // The first record whose name has exactly these bytes (ISO 8859-1).
    Mesh const* mesh(std::span<const std::uint8_t> name) const;
    Node const* node(std::span<const std::uint8_t> name) const;
    Object const* object(std::span<const std::uint8_t> name) const;
};

} // namespace quelvara2_data::db
