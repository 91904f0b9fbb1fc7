// The three precision modes of the panorama arithmetic: every step in f64
// (mode 0), every step rounded to f32 (mode 1), or every step rounded toward
// zero with values narrowed toward zero (mode 2).
#pragma once

#include <cstdint>

namespace quelvara2_engine::camera {

// The mode byte the camera and its callers carry.
inline constexpr std::uint8_t kFpuDouble = 0;
inline constexpr std::uint8_t kFpuSingle = 1;
inline constexpr std::uint8_t kFpuTowardZero = 2;

// The f64 next to x toward zero (x finite and not zero).
double toward_zero_neighbour(double x);

// The steps of one mode. Each takes f64 operands (widened f32 values or
// wide working values) and gives the step's result under the mode; a mode
// other than 1 or 2 computes as mode 0. No step changes the processor's
// rounding mode.
class Fpu {
public:
    constexpr explicit Fpu(std::uint8_t mode)
        : m_mode(mode)
    {
    }

    std::uint8_t mode() const { return m_mode; }

    double add(double a, double b) const;
    double sub(double a, double b) const;
    double mul(double a, double b) const;
    double div(double a, double b) const;
    double sqrt(double a) const;
    // The value narrowed to f32: to nearest, or toward zero in mode 2 (a
    // finite value past the f32 range gives the largest finite f32).
    float narrow(double e) const;
    // A signed integer converted to f32 (nearest, or toward zero in mode 2).
    float from_int(std::int32_t v) const { return narrow(static_cast<double>(v)); }

private:
    double round_step(double r) const;

    std::uint8_t m_mode;
};

// The value narrowed to f32 under the mode, widened back to f64.
inline double nr(Fpu const& f, double v) { return static_cast<double>(f.narrow(v)); }

// Round-toward-zero f64 results obtained from round-to-nearest operations
// and their exact remainders, as mode 2 computes them.
double add_toward_zero(double a, double b);
double mul_toward_zero(double a, double b);
double div_toward_zero(double a, double b);
double sqrt_toward_zero(double a);
float narrow_toward_zero(double e);

} // namespace quelvara2_engine::camera
