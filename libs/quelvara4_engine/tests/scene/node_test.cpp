// Scene nodes and object packages: the generated harbour's whole cube and
// its objects, and one fixture per refusal, built from the generated files.
#include "quelvara4_engine/draw/render.h"
#include "quelvara4_engine/scene/node.h"
#include "quelvara4_engine/scene/package.h"

#include "quelvara4_data/wpa.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_test_support/q4_scene_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace scene_node_test {

namespace {

namespace node = quelvara4_engine::node;
namespace package = quelvara4_engine::package;
namespace scene_files = quelvara_test_support::q4scene;
using quelvara4_data::files::Q4Files;
using quelvara4_data::files::WarpPath;
using Kind = node::NodeError::Kind;
using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::pair<std::string, Bytes>>;

// The description that memory() fills in when a case brings none of its own. It has to be the file
// the loader looks up for pier(), or the in-memory cases would stop at a missing description
// before reaching the fault they are about.
constexpr char kPier[] = "3D/Harbour/Pier.xml";
// Used both as the key under which a changed package is stored and, with a colon after it, as the
// start of the expected error texts, so a change here must be carried into the literals of the
// cases below.
constexpr char kBackground[] = "3D/Harbour/Pier/PC-MacOSX/background.wpa";

// The result of parse is dereferenced unchecked, so the literal must stay a path that parses.
// Other tests spell paths as "Harbour/Quay", without the leading folder and the ending, and their
// errors still name files under 3D/Harbour.
WarpPath pier() { return *WarpPath::parse("3D\\Harbour\\Pier.wp"); }

Q4Files folder_files(g4_world::Generated const& world)
{
    return Q4Files(std::make_shared<quelvara_data::StdDir>(world.folder));
}

// The entries of one of the generated packages.
Entries entries_of(g4_world::Generated const& world, std::string const& path)
{
    quelvara_data::StdDir dir(world.folder);
    // The result has two layers and both are tested before use: the opening may fail, or it may
    // succeed and hold no package.
    auto opened = quelvara4_data::wpa::Package::open(dir, path);
    Entries out;
    if (!opened || !*opened) {
        // ADD_FAILURE records the failure and goes on; the ASSERT macros return without a value
        // and so cannot be used in a function that returns one. The caller then gets an empty
        // list.
        ADD_FAILURE() << path;
        return out;
    }
    // The order of the package is kept. The cases rely on it when they drop the first or the last
    // entry by position instead of by name.
    for (auto const& e : (*opened)->entries())
        out.emplace_back(e.name, *(*opened)->read(dir, path, e));
    return out;
}

Bytes& entry(Entries& entries, std::string const& name)
{
    // Gives a reference into the list, so that a case can assign new bytes or change single ones
    // in place. It is valid until the list grows or loses entries.
    for (auto& [n, bytes] : entries)
        if (n == name)
            return bytes;
    ADD_FAILURE() << name;
    // A failed search still has to return a reference that outlives the call, hence the static.
    // The test has already been marked as failed by then.
    static Bytes none;
    return none;
}

// A game folder in memory: the given files over the generated scene XML.
Q4Files memory(g4_world::Generated const& world, std::map<std::string, Bytes> files)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    // A case that supplies its own description, as BadSceneDescription does, keeps it; otherwise
    // the generated one is added so that the load can get as far as the packages.
    if (!files.contains(kPier))
        mem->insert(kPier, world.read(kPier));
    for (auto& [path, bytes] : files)
        mem->insert(path, std::move(bytes));
    return Q4Files(mem);
}

quelvara4_data::video::rgb::RgbTable colours(g4_world::Generated const& world)
{
    // The table is built from the generated program file. A failure is recorded with EXPECT, since
    // the function must return a value, and an empty table is handed back.
    auto t = quelvara4_data::video::rgb::RgbTable::from_exe(world.read("Quelvara Tidefall.exe"), world.table());
    EXPECT_TRUE(t);
    return t ? *t : quelvara4_data::video::rgb::RgbTable {};
}

TEST(Q4Node, LoadsTheWholeCube)
{
    G4_WORLD_OR_SKIP();
    auto loaded = node::Node::load(folder_files(world), pier());
    ASSERT_TRUE(loaded) << node::message(loaded.error());
    EXPECT_EQ(loaded->path, pier());
    EXPECT_EQ(loaded->scene.objects.size(), 2u);
    for (std::uint32_t f = 0; f < 6; ++f) {
        // 832 is 13 cells of 64 texels. The check is an ASSERT because the loops below index into
        // the picture without further tests.
        ASSERT_EQ(loaded->faces[f].size(), std::size_t(832) * 832);
        for (std::uint32_t r = 0; r < 13; ++r) {
            for (std::uint32_t c = 0; c < 13; ++c) {
                EXPECT_EQ(loaded->background.cell(f, r, c).tile, f);
                // The middle of the cell's block: about (40f + 20, 18c, 18r).
                auto pixel = loaded->faces[f][std::size_t(768 - 64 * r + 32) * 832 + 64 * c + 32];
                // Face pixels are 0x00RRGGBB: the top byte stays zero.
                EXPECT_EQ(pixel >> 24, 0u);
                // The colours have been through JPEG, which is lossy, so they are compared within
                // 6. Neighbouring cells differ by 18 and faces by 40, so a cell taken from the
                // wrong place still falls outside the tolerance.
                EXPECT_NEAR(double((pixel >> 16) & 0xFF), 40.0 * f + 20, 6) << f << " " << r << " " << c;
                EXPECT_NEAR(double((pixel >> 8) & 0xFF), 18.0 * c, 6) << f << " " << r << " " << c;
                EXPECT_NEAR(double(pixel & 0xFF), 18.0 * r, 6) << f << " " << r << " " << c;
            }
        }
    }
    // An ASSERT, since the lines below index both meshes. Their order is checked too, by name.
    ASSERT_EQ(loaded->exit_meshes.size(), 2u);
    EXPECT_EQ(loaded->exit_meshes[0].name, "3D\\Harbour\\Quay.wp");
    EXPECT_EQ(loaded->exit_meshes[0].triangles.size(), 2u); // the face-6 block left out
    EXPECT_EQ(loaded->exit_meshes[1].name, "3D\\Harbour\\Lighthouse.wp");
}

TEST(Q4Node, LoadedCubeDrawsItsCells)
{
    // Looking straight ahead at face 2's middle, then steeply up at face 0:
    // the frame's centre shows the colour of the cell its ray meets.
    G4_WORLD_OR_SKIP();
    auto loaded = node::Node::load(folder_files(world), pier());
    ASSERT_TRUE(loaded) << node::message(loaded.error());
    for (auto [pitch, face] : { std::pair { 0.0f, 2u }, std::pair { 80.0f, 0u } }) {
        auto cam = quelvara4_engine::camera::Camera::frame(0, pitch, 64, 48, 1.0f);
        std::vector<std::uint32_t> frame(64 * 48);
        quelvara4_engine::render::render(cam, loaded->faces, frame);
        // The drawing and the expected value take separate ways: render() fills the frame from the
        // faces, while the expected colour is worked out from the centre ray through face_point()
        // and the cell formula.
        auto ray = cam.ray(32, 24);
        auto point = quelvara4_engine::cube::face_point(ray[0], ray[1], ray[2]);
        ASSERT_TRUE(point);
        EXPECT_EQ(point->face, face);
        // Truncation turns a position on the face into a cell number: u = 0.5 gives 6.5 and so
        // cell 6, whose green is near 108. A value of exactly 1 would give 13, which is no cell,
        // but the rays used here do not end on a face's edge.
        auto c = std::uint32_t(point->u * 13), r = std::uint32_t(point->v * 13);
        auto pixel = frame[24 * 64 + 32];
        // Red is taken without a mask, so a top byte other than zero would also push the value out
        // of range.
        EXPECT_NEAR(double(pixel >> 16), 40.0 * face + 20, 6);
        EXPECT_NEAR(double((pixel >> 8) & 0xFF), 18.0 * c, 6);
        EXPECT_NEAR(double(pixel & 0xFF), 18.0 * r, 6);
    }
}

TEST(Q4Node, RefusesABackgroundWithAJpegPair)
{
    G4_WORLD_OR_SKIP();
    auto loaded = node::Node::load(folder_files(world), *WarpPath::parse("Harbour/Quay"));
    ASSERT_FALSE(loaded);
    // The text carries three parts: the kind as a prefix from message(), the package's path, and
    // the tile at fault. The same kind of tile is accepted in an object package, as
    // JpegPairIsOneRgbaStill shows.
    EXPECT_EQ(node::message(loaded.error()), "bad data: 3D/Harbour/Quay/PC-MacOSX/background.wpa: tile pair.jpg not a JPEG");
}

TEST(Q4Node, MissingSceneDescription)
{
    G4_WORLD_OR_SKIP();
    auto loaded = node::Node::load(folder_files(world), *WarpPath::parse("Harbour/Nowhere"));
    ASSERT_FALSE(loaded);
    // Compares kind and path as a value, then the printed form on the next line, so that a change
    // in the wording can be told from a change in the error itself.
    EXPECT_EQ(loaded.error(), (node::NodeError { Kind::Missing, "3D/Harbour/Nowhere.xml" }));
    EXPECT_EQ(node::message(loaded.error()), "missing: 3D/Harbour/Nowhere.xml");
}

// Declared ahead because the test body below calls it before its definition.
Bytes grey_jpeg(g4_world::Generated const&);

// One refusal per fixture: the generated background package changed in one
// way, and the error the loader gives.
struct BackgroundCase {
    // Becomes the last part of the test's name, so googletest needs it to be unique in the suite
    // and made of letters, digits and underscores.
    char const* name;
    // A plain function pointer, so the lambdas given for it cannot capture. A case may edit the
    // entries of the package, or put a whole file into the map.
    void (*change)(g4_world::Generated const&, std::map<std::string, Bytes>&, Entries&);
    Kind kind;
    char const* text; // the whole text, or its start when it ends in "…"
};

class Q4NodeRefusal : public ::testing::TestWithParam<BackgroundCase> { };

TEST_P(Q4NodeRefusal, NamesTheFault)
{
    G4_WORLD_OR_SKIP();
    auto const& p = GetParam();
    // Asked before the case is applied, since TileGrey would otherwise swap in an empty entry and
    // fail for another reason. It holds for the whole suite: without the tool every case is
    // skipped.
    if (grey_jpeg(world).empty())
        GTEST_SKIP() << "cjpeg missing";
    auto entries = entries_of(world, kBackground);
    std::map<std::string, Bytes> files;
    p.change(world, files, entries);
    // A file the case stored itself wins over the entries. An emptied list means that no package
    // is stored at all, which is how NoPackage gets Missing and not an error about a package with
    // nothing in it.
    if (!files.contains(kBackground) && !entries.empty())
        files[kBackground] = scene_files::package(entries);
    auto loaded = node::Node::load(memory(world, std::move(files)), pier());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, p.kind);
    std::string text = p.text;
    // The ellipsis takes three bytes in UTF-8, hence the 3 taken off the size.
    // "3D/Harbour/Pier.xml: …" is 24 bytes long, so the first 21, up to and including the blank
    // after the colon, are compared. An actual text shorter than that is compared whole and fails.
    if (text.ends_with("…"))
        EXPECT_EQ(loaded.error().text.substr(0, text.size() - 3), text.substr(0, text.size() - 3)) << loaded.error().text;
    else
        EXPECT_EQ(loaded.error().text, text);
}

// A one-component JPEG (cjpeg -grayscale); empty when cjpeg is missing.
Bytes grey_jpeg(g4_world::Generated const&)
{
    // A static initialised by a lambda, so cjpeg runs at most once in the process and every later
    // call gets the same bytes, or the same empty result.
    static Bytes const made = [] {
        if (!quelvara_testing::have_tool("cjpeg"))
            return Bytes {};
        quelvara_testing::TempDir dir;
        // Header of a binary PGM: width, height and largest value, then a single whitespace byte,
        // after which the 32 × 32 raw grey bytes must follow directly.
        std::string pgm = "P5 32 32 255\n";
        for (int i = 0; i < 32 * 32; ++i)
            pgm += char(i % 251);
        quelvara_testing::write_file(dir / "grey.pgm", pgm);
        auto r = quelvara_testing::run("cjpeg -grayscale -outfile " + quelvara_testing::shell_quote((dir / "grey.jpg").string()) + " "
            + quelvara_testing::shell_quote((dir / "grey.pgm").string()));
        // A cjpeg that fails counts like one that is absent: the bytes are empty and the tests
        // skip.
        return r.exit_code == 0 ? quelvara_testing::read_file(dir / "grey.jpg") : Bytes {};
    }();
    return made;
}

Bytes small_jpeg(g4_world::Generated const& world)
{
    // A sound colour JPEG of 32 × 32, so TileOfTheWrongSize gets past the decoding and is refused
    // at the slot check. The list is a named variable because entry() takes a reference that can
    // be written through; the bytes are copied out on return.
    auto lantern = entries_of(world, "3D/Harbour/Pier/PC-MacOSX/lantern.wpa");
    return entry(lantern, "lantern.jpg");
}

// A face whose frame header declares the largest picture the decoder takes
// (5792 x 5792, about 100 MB of RGB), with bytes after its end so that the
// file is long enough to code so many blocks: three such faces pass the
// loader's budget.
Bytes largest_face(Entries& entries, char const* name)
{
    Bytes bytes = entry(entries, name);
    // The bound keeps i + 8, the last byte written below, inside the file.
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
        // FF C0 and FF C1 open a baseline or extended sequential frame. Two bytes of length and
        // one of precision follow, so the height is at i + 5 and i + 6 and the width at i + 7 and
        // i + 8, high byte first: 0x16A0 = 5792. A progressive file, whose marker is FF C2, would
        // end in the failure below.
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1)) {
            bytes[i + 5] = bytes[i + 7] = 0x16;
            bytes[i + 6] = bytes[i + 8] = 0xA0;
            bytes.resize(bytes.size() + 300'000, 0);
            return bytes;
        }
    }
    ADD_FAILURE() << name << " has no frame header";
    return bytes;
}

quelvara4_data::anim::Anim cube_of(Entries& entries)
{
    // Works for any package with an anim.anim entry; still_tile() uses it on the gull's.
    auto anim = quelvara4_data::anim::Anim::parse(entry(entries, "anim.anim"));
    EXPECT_TRUE(anim);
    return anim ? *anim : quelvara4_data::anim::Anim {};
}

// Several cases count on the order of the generated entries: anim.anim is first, so erasing the
// first entry removes the animation, and face5.jpg is last, so pop_back() removes that tile. The
// expected text also tells at which step the load stops, so a check moved earlier or later in the
// loader can change it.
INSTANTIATE_TEST_SUITE_P(Backgrounds, Q4NodeRefusal,
    ::testing::Values(
        BackgroundCase { "NoPackage", [](auto const&, auto&, Entries& e) { e.clear(); }, Kind::Missing, kBackground },
        BackgroundCase { "BadDirectory",
            [](auto const&, auto& files, Entries&) { files[kBackground] = Bytes { 2, 0, 0, 0, 0 }; }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/background.wpa: …" },
        BackgroundCase { "NoAnimation", [](auto const&, auto&, Entries& e) { e.erase(e.begin()); }, Kind::Missing,
            "3D/Harbour/Pier/PC-MacOSX/background.wpa:anim.anim" },
        BackgroundCase { "BrokenAnimation", [](auto const&, auto&, Entries& e) { entry(e, "anim.anim")[0] = 9; }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/background.wpa: …" },
        BackgroundCase { "TileMissing", [](auto const&, auto&, Entries& e) { e.pop_back(); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/background.wpa: tile face5.jpg not a JPEG" },
        BackgroundCase { "TileNotJpeg", [](auto const&, auto&, Entries& e) { entry(e, "face2.jpg") = Bytes(100, 7); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/background.wpa: face2.jpg: JPEG: …" },
        BackgroundCase { "TileGrey", [](auto const& w, auto&, Entries& e) { entry(e, "face0.jpg") = grey_jpeg(w); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/background.wpa: face0.jpg: not RGB" },
        BackgroundCase { "TileOfTheWrongSize", [](auto const& w, auto&, Entries& e) { entry(e, "face1.jpg") = small_jpeg(w); },
            Kind::BadData, "3D/Harbour/Pier/PC-MacOSX/background.wpa: cell texels not a slot: face1.jpg …" },
        BackgroundCase { "TilePicturesPastTheBudget",
            [](auto const&, auto&, Entries& e) {
                // One such picture takes 5792 × 5792 × 3 = 100641792 bytes. Two come to 201283584,
                // still under the limit of 268435456; the third brings 301925376 and passes it.
                for (auto const* face : { "face0.jpg", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg" })
                    entry(e, face) = largest_face(e, face);
            },
            Kind::BadData, "3D/Harbour/Pier/PC-MacOSX/background.wpa: tile pictures larger than 268435456 bytes" },
        BackgroundCase { "CellMissing",
            [](auto const&, auto&, Entries& e) {
                // Six indices make the two triangles of one cell, so dropping the last six leaves
                // 1013 of the 6 × 13 × 13 = 1014 cells. The animation is written back as a file,
                // so it passes through the parser again before the cells are counted.
                auto anim = cube_of(e);
                anim.tiles[3].ranges[0].indices.resize(anim.tiles[3].ranges[0].indices.size() - 6);
                entry(e, "anim.anim") = scene_files::anim_file(anim);
            },
            Kind::BadData, "3D/Harbour/Pier/PC-MacOSX/background.wpa: 1013 distinct cells, not 1014" },
        BackgroundCase { "QuadIndexPastItsPoints",
            [](auto const&, auto&, Entries& e) {
                // Place 4 lies in the first group of six, the first cell's quad. The expected text
                // comes from the cell check, so an index this large gets through the parsing of
                // the animation.
                auto anim = cube_of(e);
                anim.tiles[0].ranges[0].indices[4] = 100000;
                entry(e, "anim.anim") = scene_files::anim_file(anim);
            },
            Kind::BadData, "3D/Harbour/Pier/PC-MacOSX/background.wpa: quad not a cube cell: face0.jpg index 100000 …" },
        BackgroundCase { "BadSceneDescription",
            [](auto const&, auto& files, Entries&) {
                // A face that is not a number. The background package is left as generated, so the
                // description is the one thing wrong and the error names the XML file.
                std::string text = "<exit linkedWarp=\"x\"><block face=\"one\"/></exit>";
                files[kPier] = Bytes(text.begin(), text.end());
            },
            Kind::BadData, "3D/Harbour/Pier.xml: …" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Q4Node, LoaderKeepsItsBuffersAndGivesTheSameNode)
{
    // A loader entering warp after warp gives what a fresh load gives, into
    // the face buffers of the node left; a refused node between two loads
    // leaves nothing of itself behind.
    G4_WORLD_OR_SKIP();
    auto const files = folder_files(world);
    auto const fresh = node::Node::load(files, pier());
    ASSERT_TRUE(fresh) << node::message(fresh.error());
    node::NodeLoader loader;
    auto first = loader.load(files, pier());
    ASSERT_TRUE(first) << node::message(first.error());
    EXPECT_EQ(first->faces, fresh->faces);
    // The address is noted before the node is given back, to tell below whether the very same
    // buffer returns. After recycle() the node has been moved from and is not read again.
    auto const* kept = first->faces[0].data();
    loader.recycle(std::move(*first));

    auto entries = entries_of(world, kBackground);
    // Faces 0 and 1 stay good, so the refusal concerns a tile in the middle of the set.
    entry(entries, "face2.jpg") = Bytes(100, 7);
    auto refused = loader.load(memory(world, { { kBackground, scene_files::package(entries) } }), pier());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.starts_with("3D/Harbour/Pier/PC-MacOSX/background.wpa: face2.jpg: JPEG:")) << refused.error().text;

    auto again = loader.load(files, pier());
    ASSERT_TRUE(again) << node::message(again.error());
    // The recycled buffer has survived the refused load in between; a loader that dropped it there
    // would show another address.
    EXPECT_EQ(again->faces[0].data(), kept);
    EXPECT_EQ(again->faces, fresh->faces);
    EXPECT_EQ(again->background.cells(), fresh->background.cells());
    EXPECT_EQ(again->exit_meshes.size(), fresh->exit_meshes.size());
}

TEST(Q4Node, PreparedNodeIsTheLoadedNode)
{
    // Prepared a picture a call, the node is ready after a read, a call per
    // picture and the build, and its load hands over what a fresh load
    // gives; a load of a node only begun finishes it; a node whose
    // preparation fails is not prepared again, and its load names the same
    // error as a fresh load.
    G4_WORLD_OR_SKIP();
    auto const files = folder_files(world);
    auto const fresh = node::Node::load(files, pier());
    ASSERT_TRUE(fresh) << node::message(fresh.error());
    // Compares the parts of a node that a preparation builds up, and for the exit meshes their
    // number.
    auto const same = [&](node::Node const& n) {
        EXPECT_EQ(n.path, fresh->path);
        EXPECT_EQ(n.faces, fresh->faces);
        EXPECT_EQ(n.background.cells(), fresh->background.cells());
        EXPECT_EQ(n.scene.exits, fresh->scene.exits);
        EXPECT_EQ(n.exit_meshes.size(), fresh->exit_meshes.size());
    };
    node::NodeLoader loader;
    // Starts at 1 because the loop's condition makes a call before the first increment. Seven
    // calls that return false raise the count to 8, and the eighth returns true. The limit of 100
    // ends the loop if the node never gets ready.
    int calls = 1;
    while (!loader.prepare(files, pier(), 1))
        ASSERT_LT(++calls, 100);
    EXPECT_EQ(calls, 1 + 6 + 1); // the read, the six face pictures, the build
    // Asking again for a node that is ready leaves it ready; the load that follows takes it.
    EXPECT_TRUE(loader.prepare(files, pier(), 1));
    auto ready = loader.load(files, pier());
    ASSERT_TRUE(ready) << node::message(ready.error());
    same(*ready);

    // False again, because the load above used up the prepared node and the work starts anew. Two
    // of the eight calls are made, so the next load finds the node begun but far from ready.
    EXPECT_FALSE(loader.prepare(files, pier(), 1));
    EXPECT_FALSE(loader.prepare(files, pier(), 1));
    auto begun = loader.load(files, pier());
    ASSERT_TRUE(begun) << node::message(begun.error());
    same(*begun);

    auto entries = entries_of(world, kBackground);
    entry(entries, "face2.jpg") = Bytes(100, 7);
    auto const broken = memory(world, { { kBackground, scene_files::package(entries) } });
    // A fresh load supplies the expected error, so the test does not depend on the decoder's
    // wording.
    auto const expected = node::Node::load(broken, pier());
    ASSERT_FALSE(expected);
    // With 8 pictures allowed per call, all six faces fit into one, and 20 calls are far more than
    // a good node needs. prepare() just keeps returning false; the error itself comes out of
    // load().
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(loader.prepare(broken, pier(), 8)) << i;
    auto refused = loader.load(broken, pier());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), expected.error());
}

// Object packages.

TEST(Q4Node, StillObjectPackage)
{
    G4_WORLD_OR_SKIP();
    auto loaded = package::Package::load(folder_files(world), pier(), "lantern");
    ASSERT_TRUE(loaded) << node::message(loaded.error());
    ASSERT_EQ(loaded->tiles.size(), 1u);
    EXPECT_EQ(loaded->frame_count, 1u);
    EXPECT_EQ(loaded->frame_rate, 0.0f);
    EXPECT_EQ(loaded->picks.size(), 1u);
    auto& tile = loaded->tiles[0];
    EXPECT_EQ(tile.name, "lantern.jpg");
    EXPECT_TRUE(tile.codec.is_still());
    ASSERT_EQ(tile.ranges.size(), 1u);
    // A still has the same picture for any frame: 7 is past the single frame counted above, and no
    // colour table is needed.
    auto const* picture = tile.codec.picture(tile.name, 7, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 32u);
    EXPECT_EQ(picture->height, 32u);
    // Alpha is the top byte of a texel; a lone JPEG carries none and comes out opaque.
    EXPECT_EQ(picture->texel_clamped(5, 5) >> 24, 255u);
}

TEST(Q4Node, JpegPairIsOneRgbaStill)
{
    G4_WORLD_OR_SKIP();
    auto loaded = package::Package::load(folder_files(world), pier(), "buoy");
    ASSERT_TRUE(loaded) << node::message(loaded.error());
    ASSERT_EQ(loaded->tiles.size(), 1u);
    auto const* picture = loaded->tiles[0].codec.picture("buoy.jpg", 0, nullptr);
    ASSERT_NE(picture, nullptr);
    // The alpha comes from the grey picture: not the same everywhere.
    std::set<std::uint32_t> alphas;
    for (std::int64_t y = 0; y < 32; ++y)
        for (std::int64_t x = 0; x < 32; ++x)
            alphas.insert(picture->texel_clamped(x, y) >> 24);
    // More than two values rule out both a constant alpha and a plain on-off mask.
    EXPECT_GT(alphas.size(), 2u);
}

TEST(Q4Node, VideoTileDecodesOnDemand)
{
    G4_WORLD_OR_SKIP();
    auto loaded = package::Package::load(folder_files(world), pier(), "gull");
    ASSERT_TRUE(loaded) << node::message(loaded.error());
    EXPECT_EQ(loaded->frame_count, 12u);
    EXPECT_EQ(loaded->frame_rate, 12.0f);
    ASSERT_EQ(loaded->picks.size(), 2u);
    EXPECT_EQ(loaded->picks[1].value, 6u);
    auto& tile = loaded->tiles[0];
    EXPECT_FALSE(tile.codec.is_still());
    ASSERT_EQ(tile.ranges.size(), 2u);
    // Without a colour table nothing is decoded.
    EXPECT_EQ(tile.codec.picture(tile.name, 0, nullptr), nullptr);
    EXPECT_EQ(tile.codec.shown_frame(), std::nullopt);
    auto table = colours(world);
    // A frame before the start is taken as frame 0, as the next check on shown_frame() confirms.
    auto const* first = tile.codec.picture(tile.name, -5, &table);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tile.codec.shown_frame(), 0u);
    EXPECT_EQ(first->width, 64u);
    EXPECT_EQ(first->height, 48u);
    // A copy, not a pointer: the comparisons below must not depend on what the codec does with its
    // picture when it decodes another frame.
    Bytes frame0 = first->texels;
    EXPECT_NE(frame0, Bytes(frame0.size(), 0));
    // Once shown, the same frame needs no table and no decoding.
    EXPECT_EQ(tile.codec.picture(tile.name, 0, nullptr), first);
    auto const* later = tile.codec.picture(tile.name, 5, &table);
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later->texels, frame0);
    // Going back rewinds; past the end gives nothing and keeps the picture.
    EXPECT_NE(tile.codec.picture(tile.name, 0, &table), nullptr);
    EXPECT_EQ(tile.codec.picture(tile.name, 0, nullptr)->texels, frame0);
    // The 12 frames are 0 to 11, so 12 is the first one past the end. Unlike a negative frame it
    // is not brought back into range.
    EXPECT_EQ(tile.codec.picture(tile.name, 12, &table), nullptr);
    EXPECT_EQ(tile.codec.shown_frame(), 0u);
}

TEST(Q4Node, LastTileGivesFrameCountAndRate)
{
    G4_WORLD_OR_SKIP();
    auto flag = package::Package::load(folder_files(world), pier(), "flag");
    ASSERT_TRUE(flag) << node::message(flag.error());
    // One frame at rate 0 are the values of a still, as with the lantern; the mast below has those
    // of a video, as with the gull.
    EXPECT_EQ(flag->frame_count, 1u);
    EXPECT_EQ(flag->frame_rate, 0.0f);
    auto mast = package::Package::load(folder_files(world), pier(), "mast");
    ASSERT_TRUE(mast) << node::message(mast.error());
    EXPECT_EQ(mast->frame_count, 12u);
    EXPECT_EQ(mast->frame_rate, 12.0f);
}

TEST(Q4Node, JpegPairRefusedAsBackgroundLoadsAsObject)
{
    // The buoy's package as a background: its JPEG pair tile is refused
    // there, while the same package loads as an object (one RGBA still).
    G4_WORLD_OR_SKIP();
    auto buoy = entries_of(world, "3D/Harbour/Pier/PC-MacOSX/buoy.wpa");
    auto files = memory(world, { { kBackground, scene_files::package(buoy) } });
    auto loaded = node::Node::load(files, pier());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), (node::NodeError { Kind::BadData, std::string(kBackground) + ": tile buoy.jpg not a JPEG" }));
    // An object named "background" resolves to the same file as the scene's background, so both
    // loaders are given identical bytes and differ just in what they accept.
    auto object = package::Package::load(files, pier(), "background");
    ASSERT_TRUE(object) << node::message(object.error());
    EXPECT_TRUE(object->tiles.at(0).codec.is_still());
}

struct ObjectCase {
    char const* name;
    // Unlike a background case this one gets no file map, so it can change nothing but the
    // package's entries.
    void (*change)(g4_world::Generated const&, Entries&);
    Kind kind;
    char const* text;
};

class Q4NodeObjectRefusal : public ::testing::TestWithParam<ObjectCase> { };

TEST_P(Q4NodeObjectRefusal, NamesTheFault)
{
    G4_WORLD_OR_SKIP();
    auto const& p = GetParam();
    if (grey_jpeg(world).empty())
        GTEST_SKIP() << "cjpeg missing";
    constexpr char kPath[] = "3D/Harbour/Pier/PC-MacOSX/gull.wpa";
    auto entries = entries_of(world, kPath);
    p.change(world, entries);
    std::map<std::string, Bytes> files;
    // As with the backgrounds, an emptied list stores no package.
    if (!entries.empty())
        files[kPath] = scene_files::package(entries);
    auto loaded = package::Package::load(memory(world, std::move(files)), pier(), "gull");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, p.kind);
    std::string text = p.text;
    if (text.ends_with("…"))
        EXPECT_EQ(loaded.error().text.substr(0, text.size() - 3), text.substr(0, text.size() - 3)) << loaded.error().text;
    else
        EXPECT_EQ(loaded.error().text, text);
}

// The gull's tile list with one still tile "x.jpg" of the given bytes.
void still_tile(Entries& e, Bytes bytes)
{
    auto anim = cube_of(e);
    // Renaming the tile is what turns it from a video into a still: the loader then looks for an
    // entry of this name and reads it as a JPEG.
    anim.tiles[0].name = "x.jpg";
    entry(e, "anim.anim") = scene_files::anim_file(anim);
    e.emplace_back("x.jpg", std::move(bytes));
}

// Here too the order counts: anim.anim is the first entry and gull.ogv the last. StillGrey is
// refused because a grey picture stands alone there, while in the buoy's pair it supplies the
// alpha.
INSTANTIATE_TEST_SUITE_P(Objects, Q4NodeObjectRefusal,
    ::testing::Values(
        ObjectCase { "NoPackage", [](auto const&, Entries& e) { e.clear(); }, Kind::Missing, "3D/Harbour/Pier/PC-MacOSX/gull.wpa" },
        ObjectCase { "NoAnimation", [](auto const&, Entries& e) { e.erase(e.begin()); }, Kind::Missing,
            "3D/Harbour/Pier/PC-MacOSX/gull.wpa:anim.anim" },
        ObjectCase { "BrokenAnimation", [](auto const&, Entries& e) { entry(e, "anim.anim").resize(12); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/gull.wpa: anim.anim: …" },
        ObjectCase { "AlphaVideoMissing", [](auto const&, Entries& e) { e.pop_back(); }, Kind::Missing,
            "3D/Harbour/Pier/PC-MacOSX/gull.wpa:gull.ogv" },
        ObjectCase { "VideoBroken", [](auto const&, Entries& e) { entry(e, "gull.ogv") = Bytes(300, 1); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/gull.wpa: gull.ogv: …" },
        ObjectCase { "StillGrey", [](auto const& w, Entries& e) { still_tile(e, grey_jpeg(w)); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/gull.wpa: x.jpg: not RGB" },
        ObjectCase { "StillNotJpeg", [](auto const&, Entries& e) { still_tile(e, Bytes { 'P', 'N', 'G' }); }, Kind::BadData,
            "3D/Harbour/Pier/PC-MacOSX/gull.wpa: x.jpg: JPEG: …" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Q4Node, TexelClampedKeepsInside)
{
    package::Picture p;
    p.width = 4;
    p.height = 4;
    // Sixteen distinct texels of four bytes each, the first byte ending up lowest in the value
    // returned. Texel 12 holds 12, 112, 7, 255 and so reads as 0xFF07700C. Face pixels are laid
    // out differently, with red in bits 16 to 23.
    for (std::uint8_t i = 0; i < 16; ++i)
        p.texels.insert(p.texels.end(), { i, std::uint8_t(i + 100), 7, 255 });
    EXPECT_EQ(p.texel_clamped(-3, 1000), 0xFF07700Cu); // column 0, row 3: texel 12
    // Inside the picture nothing is clamped: row 1, column 2 is texel 1 × 4 + 2 = 6, with 106 =
    // 0x6A as its second byte.
    EXPECT_EQ(p.texel_clamped(2, 1), 0xFF076A06u);
    package::Picture empty;
    // With no width or height there is no last column or row to clamp to, so the answer is 0,
    // whatever the position.
    EXPECT_EQ(empty.texel_clamped(0, 0), 0u);
    EXPECT_EQ(empty.texel_clamped(-5, 9), 0u);
    package::Picture lying; // a size its texels do not hold
    lying.width = 8;
    lying.height = 8;
    // Clamping to the stated size is not enough here: (3, 3) lies within 8 × 8 and would be texel
    // 27, but the list of texels is empty, so 0 is given.
    EXPECT_EQ(lying.texel_clamped(3, 3), 0u);
}

TEST(Q4Node, ErrorTexts)
{
    // missing() keeps its text as it is, while data() joins path and reason with a colon and a
    // blank; message() puts the kind in front.
    EXPECT_EQ(node::message(node::missing("a:b")), "missing: a:b");
    EXPECT_EQ(node::message(node::data("p", "e")), "bad data: p: e");
}

} // namespace

} // namespace scene_node_test
