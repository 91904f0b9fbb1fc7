// Loading the canoe puzzle: sprite banks, scenes, depth tiles, trajectory,
// camera placement, stones and background, with the music stepped between.
#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara2_data/db.h"
#include "quelvara2_data/tga.h"
#include "quelvara2_engine/camera/precision.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::canoe {

namespace {

namespace db = quelvara2_data::db;
namespace tga = quelvara2_data::tga;
using ortho::Vec;

// Builds a ready Canoe in one pass and returns either the whole object or the first error met.
// Files come in through CanoeFiles and become sprite banks, scenes, depth tiles and a path, while
// the camera, scenes and stones share one node tree. The order of steps matters: placing the canoe
// needs the scenes and the path, measuring needs the camera in its final place, and rebuild needs
// the stones loaded because it stands them on the path. Helpers that return nothing report through
// the error member, which load turns into a Fatal result.
constexpr std::string_view kFolder = "pz_pirog\\";

// Copies the name, so the error stays valid after the caller's string is gone. Load uses it both
// for a file that is absent and for a scene or picture that does not parse.
std::unexpected<CanoeError> missing(std::string_view name) { return std::unexpected(CanoeError { CanoeErrorKind::Missing, std::string(name) }); }

std::optional<db::Scene> read_scene(CanoeFiles& files, std::string_view name)
{
    auto bytes = files.three_d(name);
    if (!bytes)
        return std::nullopt;
    auto scene = db::Scene::parse(*bytes);
    if (!scene)
        return std::nullopt;
    return std::move(*scene);
}

// The depth tile of a sprite's size, built from the values the file holds:
// a header that claims a huge sprite costs only the file's own size.
DepthTile read_depth_tile(std::span<const std::uint8_t> bytes, std::uint16_t width, std::uint16_t height)
{
    // An empty size returns here with no values, which also keeps the division by width below from
    // dividing by zero.
    DepthTile tile { width, height, {} };
    if (width == 0 || height == 0)
        return tile;
    std::uint64_t const present = bytes.size() / 4;
    // Rounds up to count a last, partly filled row: 1000 bytes are 250 values, so at width 100
    // this gives 3 rows. The minimum is taken in 64 bits, so the narrowing cast cannot cut off a
    // larger number. The tile itself keeps the full height it was given.
    auto const rows = static_cast<std::uint16_t>(std::min<std::uint64_t>(height, (present + width - 1) / width));
    tile.values = quelvara2_data::canoe::depth_tile(bytes, width, rows);
    return tile;
}

ortho::TextureLoader texture_loader(CanoeFiles& files)
{
    // The loader holds files by reference and must not be called after files is gone. Texture
    // names arrive without the folder, which is added here.
    return [&files](std::string_view name) -> std::optional<ortho::Texture3> {
        auto bytes = files.three_d(std::string(kFolder) + std::string(name));
        if (!bytes)
            return std::nullopt;
        auto picture = tga::Tga::parse(*bytes);
        if (!picture)
            return std::nullopt;
        return ortho::Texture3 { std::move(picture->pixels), picture->width, picture->height };
    };
}

// Widens a constant after it was rounded to single precision, so the double holds the float's
// exact value and not the closer double of the same digits.
double f32(float v) { return static_cast<double>(v); }

} // namespace

std::string debug_string(CanoeError const& error)
{
    return fmt::format("{}(\"{}\")", error.kind == CanoeErrorKind::Missing ? "Missing" : "Fatal", error.text);
}

std::array<SquarePlace, kSquares> const& square_places()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the
    // program.
    static std::array<SquarePlace, kSquares> const places = [] {
        std::array<SquarePlace, kSquares> p {};
        float const xs[3] = { 51.346649f, 150.513412f, 249.680176f };
        float const ys[3] = { -54.819263f, -153.985657f, -253.152039f };
        for (std::int32_t k = 0; k < 9; ++k) {
            std::int32_t const col = k % 3, row = k / 3;
            // Anchors step along two slanted axes while centres come from a straight grid. Square
            // 5 is column 2, row 1: its anchor is 270 + 242 - 89 = 423 and 86 + 92 + 63 = 241, and
            // its centre is xs[2], ys[1].
            p[static_cast<std::size_t>(k)] = { 270 + 121 * col - 89 * row, 86 + 46 * col + 63 * row, f32(xs[col]), f32(ys[row]) };
        }
        // Square 7's centre lies off the grid's column.
        p[7].centre_x = f32(151.395050f);
        return p;
    }();
    return places;
}

// When memory is given, its four pixel buffers are moved out to be reused. They are gone from that
// object even if loading fails later.
std::expected<Canoe, CanoeError> Canoe::load(std::uint8_t fpu, bool c_path, CanoeFiles& files, CanoeHost& host, Canoe* memory)
{
    host.music_step();
    Canoe c;
    if (memory) {
        c.board_depth = std::move(memory->board_depth);
        c.held_depth = std::move(memory->held_depth);
        c.work_depth = std::move(memory->work_depth);
        c.background = std::move(memory->background);
    }
    c.tile_bank = files.bank("SolPirog.spr");
    if (!c.tile_bank)
        return missing("SolPirog.spr");
    c.bridge_bank = files.bank("ponPirog.spr");
    if (!c.bridge_bank)
        return missing("ponPirog.spr");
    c.ui_bank = files.bank("interfac.spr");
    if (!c.ui_bank)
        return missing("interfac.spr");

    c.tree = ortho::Nodes(fpu);
    auto const textures = texture_loader(files);
    for (std::size_t i = 0; i < kSceneFiles.size(); ++i) {
        auto scene = read_scene(files, kSceneFiles[i]);
        if (!scene)
            return missing(kSceneFiles[i]);
        // The camera's node joins the tree after the first scene file has been read, but before
        // any scene adds its own nodes.
        if (i == 0)
            c.camera = ortho::Camera3::orthographic(c.tree, { 1.52f, 1.52f }, kWidth, kHeight);
        // The position in kSceneFiles becomes the scene's index, which the run's letter rules use
        // as fixed numbers from 0 to 3. Reordering that list would change which scene they pick.
        c.scenes.push_back(ortho::Database::load(c.tree, c.library, *scene, textures));
        // No step after the last scene, because the tile loop below starts with one of its own.
        if (i + 1 < kSceneFiles.size())
            host.music_step();
    }

    // Buffers taken over from memory may still hold old pixels; assign sets both their size and
    // their content, so nothing carries over.
    c.board_depth.assign(kPixels, 0);
    c.held_depth.assign(kPixels, 0);
    c.work_depth.assign(kPixels, 0);
    c.background.assign(kPixels, 0);

    for (unsigned j = 0; j < kTiles; ++j) {
        host.music_step();
        auto const info = c.tile_bank->info(j);
        std::string const name = quelvara2_data::canoe::depth_tile_name(j);
        auto bytes = files.three_d(name);
        if (!bytes)
            return missing(name);
        // A sprite without info counts as 0 by 0 and still gets an entry, so the index in
        // depth_tiles stays equal to the tile number.
        c.depth_tiles.push_back(read_depth_tile(*bytes, info ? info->width : 0, info ? info->height : 0));
    }

    auto const& places = square_places();
    for (std::size_t k = 0; k < kSquares; ++k) {
        auto const ki = static_cast<std::int32_t>(k);
        // Square 5, for example, becomes column 2, row 1, anchor 423, 241, then 20 and 5.
        c.squares[k] = { ki % 3, ki / 3, places[k].anchor_x, places[k].anchor_y, 4 * ki, ki };
    }
    c.c_path = c_path;

    auto trajectory = files.three_d("pz_pirog\\traj_pirog.txt");
    if (!trajectory)
        return missing("traj_pirog.txt");
    c.path = quelvara2_data::canoe::parse_trajectory(*trajectory, fpu == quelvara2_engine::camera::kFpuTowardZero);

    // The camera looks down on the board from above its far corner.
    std::size_t const cam = c.camera.node;
    Vec const eye { f32(396.495f), f32(-487.656f), f32(250.764f) };
    c.tree.set_position(cam, eye);
    Vec const dir = ortho::vsub(fpu, { f32(116.047f), f32(-106.573f), f32(-37.3446f) }, eye);
    c.tree.set_rotation(cam, 0, ortho::look_rotation(fpu, dir, { 0, -1, 0 }));
    // The look rotation must be set first, as these turns adjust it. Both use the same axis, 135
    // degrees and then about -9.72, together about 125.28.
    c.tree.rotate_self(cam, ortho::axis_angle(fpu, { 0, 0, 1 }, f32(2.3561945f)));
    c.tree.rotate_self(cam, ortho::axis_angle(fpu, { 0, 0, 1 }, f32(-0.16964599f)));
    c.tree.translate_self(cam, { 0, 15, 0 });
    c.tree.rotate_self(c.scenes[0].root, ortho::axis_angle(fpu, { 1, 0, 0 }, f32(-1.5707964f)));

    c.place_hero();
    // Reads the camera's position, so it must come after the last camera move above.
    c.measure();

    for (auto const& stone : kStoneTable) {
        host.music_step();
        std::string const name = std::string(kFolder) + std::string(stone.model);
        auto scene = read_scene(files, name);
        if (!scene)
            return missing(name);
        ortho::Database d = ortho::Database::load(c.tree, c.library, *scene, textures);
        c.tree.set_position(d.root, { 0, 0, 0 });
        // Clearing the first child's position as well as the root's keeps an offset stored there
        // from shifting the stone away from the waypoint where rebuild puts it.
        if (!c.tree.nodes[d.root].children.empty())
            c.tree.set_position(c.tree.nodes[d.root].children.front(), { 0, 0, 0 });
        c.stones.push_back(std::move(d));
    }

    c.rebuild();
    if (c.error)
        return std::unexpected(CanoeError { CanoeErrorKind::Fatal, *c.error });

    auto picture_bytes = files.three_d("pz_pirog\\fdpuzzle.tga");
    if (!picture_bytes)
        return missing("fdpuzzle.tga");
    auto picture = tga::Tga::parse(*picture_bytes);
    if (!picture)
        return missing("fdpuzzle.tga");
    // Only the overlap of picture and screen is copied. Source rows advance by the picture's width
    // and target rows by kWidth, so a larger picture is cropped and a smaller one leaves the
    // remaining pixels at 0.
    std::size_t const rows = std::min<std::size_t>(picture->height, kHeight), cols = std::min<std::size_t>(picture->width, kWidth);
    for (std::size_t r = 0; r < rows; ++r)
        std::copy_n(picture->pixels.begin() + static_cast<std::ptrdiff_t>(r * picture->width), cols,
            c.background.begin() + static_cast<std::ptrdiff_t>(r * kWidth));

    // The check after rebuild has shown that error is empty, so an error found after this call
    // comes from the shuffle.
    c.shuffle();
    if (c.error)
        return std::unexpected(CanoeError { CanoeErrorKind::Fatal, *c.error });

    host.music_step();
    c.make_board_depth();
    return c;
}

} // namespace quelvara2_engine::canoe
