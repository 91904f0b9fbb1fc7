// A process whose address space is held small (`ulimit -v`): the system's
// OpenGL driver (Mesa's llvmpipe reserves hundreds of megabytes for its
// threads and code) crashes inside the context's creation when it cannot
// map them, so such a run draws every picture by the processor, and a game
// that then runs out of memory ends with its box. What every thread reserves
// is held small there too: glibc gives each thread that allocates an arena
// of its own, reserving 64 MiB of address space each, and each thread's
// stack reserves what `ulimit -s` says (8 MiB by default), so that a few
// worker threads alone would take most of a few hundred megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quelvara_app::desktop {

// Below this much address space the OpenGL driver is left aside.
inline constexpr std::uint64_t kOpenGlAddressSpace = std::uint64_t(2) << 30;

// The address-space limit in bytes when one below kOpenGlAddressSpace is set.
std::optional<std::uint64_t> tight_address_space();

// The stack of a new thread with a tight address space (the main thread's
// is the system's): a thread of ours runs decoders and timers, none of
// which goes deep.
inline constexpr std::size_t kTightThreadStack = std::size_t(2) << 20;

// The stack a new thread gets by default, in bytes; 0 when it cannot be told.
std::size_t default_thread_stack();

// With a tight address space, every thread allocates from the one main
// malloc arena and new threads get stacks of kTightThreadStack (a smaller
// `ulimit -s` stays). Called first in main, before any thread starts; the
// change is logged by keep_opengl_out_when_tight.
void keep_thread_reservations_small_when_tight();

// With a tight address space, asks SDL for its software renderer and a
// window surface without OpenGL behind it (what the environment names
// still wins) and logs why. Called once
// before any window opens.
void keep_opengl_out_when_tight();

} // namespace quelvara_app::desktop
