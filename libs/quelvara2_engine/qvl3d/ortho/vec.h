// Vector, quaternion and rotation-matrix helpers of the orthographic scene
// graph, each computed in one of the three precision modes.
#pragma once

#include "quelvara2_engine/head/track.h"

#include <cstdint>

namespace quelvara2_engine::qvl3d::ortho {

using head::Matrix;
using head::Quat;
using head::Vec;

inline constexpr Quat kIdentity { 0, 0, 0, 1 };

// (x² + y²) + z²; mode 0 and mode 2 leave the sum unnarrowed.
double len2(std::uint8_t fpu, Vec const& v);
Vec vadd(std::uint8_t fpu, Vec const& a, Vec const& b);
Vec vsub(std::uint8_t fpu, Vec const& a, Vec const& b);
// In modes 0 and 1 the third component is the plain double product.
Vec vscale(std::uint8_t fpu, Vec const& v, double s);
// M · v with the games' order of sums for each row.
Vec mat_vec(std::uint8_t fpu, Matrix const& m, Vec const& v);
// v turned by q: the vector part of q·(v, 0)·q̄.
Vec rotate(std::uint8_t fpu, Quat const& q, Vec const& v);
// v scaled by 1 / |v|; the zero vector gives non-finite components.
Vec normalize(std::uint8_t fpu, Vec const& v);
// The turn by `angle` radians about `axis`; an axis shorter than 2^-23
// gives the identity.
Quat axis_angle(std::uint8_t fpu, Vec const& axis, double angle);
// A rotation whose local z axis points along `dir`, its y axis near `up`.
Quat look_rotation(std::uint8_t fpu, Vec const& dir, Vec const& up);
// Rodrigues' matrix of the turn by `angle` radians about `axis`.
Matrix axis_angle_matrix(std::uint8_t fpu, Vec const& axis, double angle);

// The Hamilton product a·b with every step in the mode and nothing
// narrowed; callers narrow what the games keep.
Quat hamilton(std::uint8_t fpu, Quat const& a, Quat const& b);
inline Quat conjugate(Quat const& q) { return { -q[0], -q[1], -q[2], q[3] }; }
// A value narrowed to single in the mode (toward zero in mode 2).
double single(std::uint8_t fpu, double v);

} // namespace quelvara2_engine::qvl3d::ortho
