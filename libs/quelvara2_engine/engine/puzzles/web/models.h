// The web's models as the engine loads and draws them: a slot's scene
// database and textures read from the 3D folder, and the buffers the
// engine keeps for the web's drawing from one frame to the next.
#pragma once

#include "quelvara2_engine/engine/puzzles/web/web.h"

#include <functional>

namespace quelvara2_engine::engine::web {

// Reads a file of the game's 3D folder; none when it cannot be read.
using Read3d = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name)>;

// The slot's model from "pz_araig/" + its file, each material's texture from
// "pz_araig/" + the texture's name. None when the scene file is missing or
// does not parse; a texture that is missing or does not decode is left out.
std::optional<ModelRef> load_model(std::uint8_t fpu, Slot slot, Read3d const& read_3d);

// The most threads the HD pass draws the models on (more repeat the edges'
// steps of every face for fewer rows each).
inline constexpr std::size_t kMostModelWorkers = 4;

// What the web's drawing reuses every frame.
struct DrawBuffers {
    std::vector<std::uint32_t> zbuf;                            // the game picture's z-buffer
    std::vector<std::vector<qvl3d::warp::ObjectStage>> stages;  // per creature drawn
    std::vector<qvl3d::warp::ObjectStage> hd_stages;
    qvl3d::warp::DeferredFaces hd_faces;                        // the HD pass's faces before their drawing
    std::int32_t view = -1; // the view of the last frame: a new one reports the refused faces
};

// The kernels that compose the runs of pixels, all giving the same pixels:
// the plain loop, AVX2 (where the processor has it, else the plain loop)
// and the widest the processor has (AVX-512, AVX2 or the plain loop).
enum class ComposeKernel : std::uint8_t { Plain, Avx2, Widest };

// The models over the HD layer, a tile of their rows at a time (the layer's
// rows as wide as the tile's): in the pixels of `box` that the tile's spans
// hold, each pixel whose depth is set takes its colour, widened to 32 bits.
// The depths are left as they are. Tests pick the kernel to compare them.
void compose_models(qvl3d::warp::Tile const& tile, qvl3d::warp::PixelBox const& box, std::span<std::uint32_t> layer,
    ComposeKernel kernel = ComposeKernel::Widest);

} // namespace quelvara2_engine::engine::web
