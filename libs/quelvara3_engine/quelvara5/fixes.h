// Game 5's switches between the original engine's behaviour and its
// mended one; every switch is on (mended) unless the player asks for the
// original.
#pragma once

#include <cstdint>

namespace quelvara3_engine::quelvara5_play {

struct Fixes {
    // Music fades last the time the script gives (the original ran them in
    // a quarter of it), and a playlist asked for while a channel played is
    // started when a stop without fade ends that channel (the original
    // dropped it).
    std::uint8_t music_fades = 1;
    // The last two frames of every film are shown.
    std::uint8_t film_end = 1;
    // Two faces of the view's cube meet without an undrawn pixel between
    // them where the near plane cuts their shared edge (the original's
    // views show those pixels).
    std::uint8_t cube_seams = 1;

    // All switches off: the original engine's behaviour.
    static constexpr Fixes original() { return Fixes { 0, 0, 0 }; }
};

} // namespace quelvara3_engine::quelvara5_play
