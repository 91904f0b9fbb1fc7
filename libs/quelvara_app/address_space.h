// A process whose address space is held small (`ulimit -v`): the system's
// OpenGL driver (Mesa's llvmpipe reserves hundreds of megabytes for its
// threads and code) crashes inside the context's creation when it cannot
// map them, so such a run draws every picture by the processor, and a game
// that then runs out of memory ends with its box.
#pragma once

#include <cstdint>
#include <optional>

namespace quelvara_app::desktop {

// Below this much address space the OpenGL driver is left aside.
inline constexpr std::uint64_t kOpenGlAddressSpace = std::uint64_t(2) << 30;

// The address-space limit in bytes when one below kOpenGlAddressSpace is set.
std::optional<std::uint64_t> tight_address_space();

// With a tight address space, asks SDL for its software renderer and a
// window surface without OpenGL behind it (what the environment names
// still wins) and logs why. Called once
// before any window opens.
void keep_opengl_out_when_tight();

} // namespace quelvara_app::desktop
