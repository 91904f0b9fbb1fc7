// World files of games 2 to 5: places, panorama views, moves, click zones,
// sounds, ambient objects and animated entities.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_data::wam {

enum class WamError : std::uint8_t {
    Truncated, // fewer than 32 bytes
    NotWam,    // the first three bytes are not "wam"
};
std::string_view message(WamError e);

// A fixed-width name field: up to its first NUL, each byte read as the
// ISO 8859-1 character of the same code (returned as UTF-8).
std::string cstr(std::span<const std::uint8_t> field);

struct Point {
    float x = 0, y = 0, z = 0;
};

// A move from a view to another view.
struct Destination {
    std::string name;
    std::vector<std::string> texts;
    std::int32_t view = 0;      // the view this move leads to
    std::int32_t value_20 = 0;  // kept as read
    std::int32_t mode = 0;      // 0: 999 markers in the angles mean "take them elsewhere"
    float turn_yaw = 0, turn_pitch = 0;     // camera before leaving
    float arrive_yaw = 0, arrive_pitch = 0; // camera on arrival
};

// A polygon on the view sphere.
struct Zone {
    std::int32_t kind = 0; // 3: a click zone named in the definitions file
    std::int32_t id = 0;
    std::optional<std::string> name;
    std::vector<Point> points;

    // True when the direction lies inside every edge plane of the polygon.
    bool contains(double x, double y, double z) const;
};

// The index of the first zone containing the direction.
std::optional<std::size_t> pick(std::span<const Zone> zones, double x, double y, double z);

struct View {
    std::string name; // the panorama file name
    std::int32_t number = 0;
    bool has_extra = false;
    std::int32_t extra = 1;
    std::array<std::uint32_t, 2> pair{};
    std::vector<Destination> destinations;
    std::vector<Zone> zones;
    std::vector<std::array<std::uint32_t, 4>> sounds; // sound number, then three values passed along
};

struct Link {
    std::array<std::uint32_t, 2> values{};
    std::int32_t value_8 = 0;
    std::string name;
};

struct Place {
    std::string name;
    std::int32_t number = 0;
    std::vector<View> views;
    std::vector<Link> links;
};

struct AmbientObject {
    std::int32_t number = 0;
    std::string name;
    std::vector<std::uint8_t> record; // the whole chunk body
};

// An entity's state record widened to twelve words (missing ones 0).
struct EntityState {
    std::array<std::uint32_t, 12> words{};
};

struct Entity {
    std::string name;
    std::string code; // prefix of the entity's sprite file names
    std::int32_t id = 0;
    std::string def_name;
    std::int32_t kind = 0; // 1 character, 2 object, 3 click-zone animation
    std::vector<std::vector<std::uint32_t>> states;

    // code, letter of word 0, word 1, word 2 and word 3 on three digits, ".SPW".
    std::string spw_name(EntityState const& state) const;
    std::vector<EntityState> state_records() const;
};

// Looks a name up in a section of the definitions file: the id, or the
// lookup error's text.
using NameLookup = std::function<std::expected<std::int32_t, std::string>(int section, std::string_view name)>;

struct Wam {
    std::int32_t version = 0;
    std::vector<Place> places;
    std::vector<Entity> entities;
    std::vector<AmbientObject> ambient_objects;
    std::string short_name_1, short_name_2;
    std::uint32_t skipped = 0;
    // The file ends inside a chunk (its header or its body) before any end
    // chunk: it was cut short, and what it held from that chunk on is lost.
    bool cut = false;

    static std::expected<Wam, WamError> parse(std::span<const std::uint8_t> bytes);

    // Resolves entity and click-zone names through `lookup`; unresolved
    // names keep their ids and are logged.
    void apply_names(NameLookup const& lookup);

    // The same over a definitions file whose `id(section, name)` gives an
    // expected id; the error's text is its `message` when it has one, else
    // its conversion to a string.
    template<class Defs>
    void apply_defnames(Defs const& defs)
    {
        apply_names([&defs](int section, std::string_view name) -> std::expected<std::int32_t, std::string> {
            auto r = defs.id(section, name);
            if (r)
                return std::int32_t(*r);
            if constexpr (requires { message(r.error()); })
                return std::unexpected(std::string(message(r.error())));
            else
                return std::unexpected(std::string(r.error()));
        });
    }

    View const* view(std::int32_t number) const;

    // About what the world takes in memory: its records and their texts.
    std::size_t footprint() const;
};

} // namespace quelvara2_data::wam
