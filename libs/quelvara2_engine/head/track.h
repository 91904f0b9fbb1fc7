// Quaternion and key-track arithmetic of the 3-D heads and scenes of games 2
// and 3, in the three precision modes, bit for bit as the games compute it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quelvara2_engine::head {

using Quat = std::array<double, 4>;    // x, y, z, w
using Vec = std::array<double, 3>;     // x, y, z
using Matrix = std::array<double, 9>;  // row-major, rotates column vectors

Quat q64(float x, float y, float z, float w);
Vec v64(float x, float y, float z);
Matrix qmat(std::uint8_t fpu, Quat const& q);
Quat matq(std::uint8_t fpu, Matrix const& m);
// a·b, and the conjugate of a times b.
Quat qmul(std::uint8_t fpu, Quat const& a, Quat const& b);
Quat qcmul(std::uint8_t fpu, Quat const& a, Quat const& b);
Quat slerp(std::uint8_t fpu, Quat const& q0, Quat const& q1, double a);

// One node's keys as a scene file stores them.
struct KeySet {
    struct Rotation {
        std::uint32_t time;
        float x, y, z, w;
    };
    struct Position {
        std::uint32_t time;
        float x, y, z;
    };
    struct Scale {
        std::uint32_t time;
        float value;
    };
    std::vector<Rotation> rotations;
    std::vector<Position> positions;
    std::vector<Scale> scales;

    bool empty() const { return rotations.empty() && positions.empty() && scales.empty(); }
};

struct Track {
    std::vector<std::pair<double, Quat>> rotations;
    std::vector<std::pair<double, Vec>> positions;
    std::vector<std::pair<double, double>> scales; // a stored 0 held as 1.0

    // The node's track from its first key set (or its second when the first
    // is empty); none when no key is left.
    static std::optional<Track> of(KeySet const& first, KeySet const& second = {});
};

struct TrackValue {
    std::optional<Quat> rotation;
    std::optional<Vec> position;
    std::optional<double> scale;
};

TrackValue eval_track(std::uint8_t fpu, Track const& track, double t);

} // namespace quelvara2_engine::head
