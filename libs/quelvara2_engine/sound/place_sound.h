// Game 2's place sounds: the ambient sources of a world, the listening
// positions kept in the game's program, the eight place voices and the
// arithmetic that turns a source's place, the listener's and the direction
// of the look into two ear gains, a volume and a pan.
#pragma once

#include "quelvara2_data/wam.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::place_sound {

using Vec3 = std::array<float, 3>;

inline constexpr std::size_t kPlaceVoices = 8;
inline constexpr std::size_t kFirstPlaceSlot = 3; // voice k plays on mixer slot k + 3
inline constexpr std::size_t kSoundSlots = 50;

// A sound source: an ambient object of the world.
struct Source {
    std::vector<std::string> names; // up to four variant files (Latin-1 read as UTF-8)
    std::int32_t number = 0;        // the object's number, which views refer to
    Vec3 position {};
    float level = 0;
    std::array<std::int8_t, 4> chances {}; // percent, one a variant
    friend bool operator==(Source const&, Source const&) = default;
};

// The sources of the world's ambient objects, in order; malformed records
// give none.
std::vector<Source> sources(quelvara2_data::wam::Wam const& world);

// A listening position of a view.
struct Listener {
    std::int32_t place = 0; // index into the names
    std::int32_t view = 0;
    Vec3 position {};
    friend bool operator==(Listener const&, Listener const&) = default;
};

struct Listeners {
    std::vector<std::string> names;
    std::vector<Listener> spots;

    // Read from the executable at the build row's addresses: the first place
    // name, the first listener record and the end of the records.
    static Listeners from_exe(std::span<const std::uint8_t> exe, std::uint32_t names_at, std::uint32_t records_from, std::uint32_t records_to);
    // The last name equal to `name` (ASCII letters in either case).
    std::optional<std::size_t> place(std::string_view name) const;
};

// One entry of a view's sound list as the gains use it.
struct ViewSound {
    float omni = 0;      // share of the level that does not depend on direction
    float view_gain = 0; // the source's level factor in the view
    std::uint32_t view_extra = 0;

    // From a view's 16-byte entry: number, omni, gain and extra as words.
    static ViewSound from_entry(std::array<std::uint32_t, 4> const& entry);
};

struct PlaceVoice {
    std::uint64_t active = 0;
    std::size_t source = 0;
    std::array<std::int32_t, 4> slots { -1, -1, -1, -1 };
    ViewSound view {};
    std::int32_t variant = -1;
    std::int32_t wait_until = 0;
    bool playing = false;
};

// A loaded sound of the engine's table.
struct Entry {
    std::uint64_t positional = 0; // 1: a place sound of `source`
    std::size_t source = 0;
    std::string name;
    bool looping = false;
};

struct PlaceSounds {
    std::array<PlaceVoice, kPlaceVoices> place_voices {};
    std::vector<Source> sources;
    std::vector<std::pair<std::int32_t, std::int32_t>> gains;
    std::array<std::optional<Entry>, kSoundSlots> sound_table {};
    Listeners listeners;
    Vec3 previous_listener {};
    Vec3 current_listener {};
    Vec3 listener_step {};
    float transition_frame = 0;
    float transition_length = 0;

    static PlaceSounds make(Listeners listeners);
    // Whether a place voice other than `voice` lists the sound slot.
    bool shared(std::size_t voice, std::int32_t slot) const;
};

struct Gains {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t extra = 0;
    friend bool operator==(Gains const&, Gains const&) = default;
};

// The two ear gains of a source for a listener looking at (yaw, pitch), in
// the precision mode.
Gains gains(std::uint8_t mode, Vec3 source, Vec3 listener, ViewSound view, float level, float yaw, float pitch);

struct PanVolume {
    std::int32_t attenuation = 0;
    std::int32_t pan = 0;
    friend bool operator==(PanVolume const&, PanVolume const&) = default;
};

// The mixer's attenuation and pan of two ear gains at the effects volume.
PanVolume pan_volume(std::uint8_t mode, std::span<const std::int32_t, 128> table, std::int32_t scale, std::int32_t volume, std::int32_t first,
    std::int32_t second, bool apply_factor, bool halve, double factor);

// The level factor of a film transition: above 1 for its first third,
// then falling to 0 at its end.
double transition_factor(std::uint8_t mode, double length, double frame);

} // namespace quelvara2_engine::place_sound
