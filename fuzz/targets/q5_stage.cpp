// Fuzz target: game 5's stage over a world file, a JP6 cube and a sprite
// bank (three files joined by the separator): the view loaded, the sprite
// played in every mode with random idles, stepped, drawn and hit-tested.
// Decoding a cube of six 768-pixel faces costs far more than all the rest,
// and the stage shares the faces (or the refusal) of a cube file whose
// bytes it read lately; so the mutator (LLVMFuzzerCustomMutator) changes the world file or
// the bank alone 15 times out of 16, and the whole input, cube and
// separators included, the 16th time. The stages of the process keep many
// more panorama files than the game does (LLVMFuzzerInitialize): the corpus
// holds dozens of cubes, and each input that goes back to one already
// decoded shares its faces or refusal; the decoding code runs as often for
// each new cube.
#include "fuzz_input.h"

#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara2_data/wam.h"
#include "quelvara_data/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The input cut at every separator, as quelvara_fuzz::split_files cuts it,
// the separators found by memmem and the pieces copied at once: a vector
// copied from a range is a byte loop under the address sanitizer, and the
// search a coverage callback a byte.
std::vector<std::vector<std::uint8_t>> pieces_of(std::uint8_t const* data, std::size_t size)
{
    std::vector<std::vector<std::uint8_t>> out;
    auto const& split = quelvara_fuzz::kSplit;
    std::size_t start = 0;
    for (;;) {
        void const* found = size > start ? ::memmem(data + start, size - start, split.data(), split.size()) : nullptr;
        std::size_t const end = found ? std::size_t(static_cast<std::uint8_t const*>(found) - data) : size;
        auto& piece = out.emplace_back(end - start);
        if (end > start)
            std::memcpy(piece.data(), data + start, end - start);
        if (!found)
            return out;
        start = end + split.size();
    }
}

} // namespace

// libFuzzer's own mutation of a buffer (absent from the replay build, which
// never mutates).
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size) __attribute__((weak));

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // 24 cubes of faces, 340 MB; 256 files, the refusals holding their bytes.
    quelvara3_engine::quelvara5_play::keep_decoded_panoramas(256, 24);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed)
{
    std::minstd_rand random(seed);
    auto pieces = pieces_of(data, size);
    if (pieces.size() < 2 || random() % 16 == 0)
        return LLVMFuzzerMutate(data, size, max_size);
    // Any piece but the cube (piece 1), mutated within the room the input has.
    std::size_t pick = random() % (pieces.size() - 1);
    if (pick >= 1)
        ++pick;
    auto& piece = pieces[pick];
    std::size_t const others = size - piece.size();
    if (piece.empty() || others >= max_size)
        return LLVMFuzzerMutate(data, size, max_size);
    std::size_t const room = max_size - others;
    std::size_t const length = piece.size();
    piece.resize(std::max(room, length));
    piece.resize(LLVMFuzzerMutate(piece.data(), length, room));
    std::size_t at = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) {
            std::copy(quelvara_fuzz::kSplit.begin(), quelvara_fuzz::kSplit.end(), data + at);
            at += quelvara_fuzz::kSplit.size();
        }
        if (!pieces[k].empty())
            std::memcpy(data + at, pieces[k].data(), pieces[k].size());
        at += pieces[k].size();
    }
    return at;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara3_engine::quelvara5_play;
    namespace engine = quelvara5_script::engine;
    quelvara_fuzz::quiet_logs();
    auto pieces = pieces_of(data, size);
    auto files = std::make_shared<quelvara_data::MemFiles>();
    if (auto world = quelvara2_data::wam::Wam::parse(pieces[0]); world && pieces.size() > 1) {
        if (auto const* view = world->view(0); view && stays_inside("datas/warps/" + view->name))
            files->insert("datas/warps/" + view->name, std::move(pieces[1]));
    }
    files->insert("datas/scenes/s.wam", std::move(pieces[0]));
    if (pieces.size() > 2) {
        for (char const* animation : { "b", "Tick1" })
            files->insert(std::string("datas/sprites3d/(s)_(000)_(a)_(") + animation + ").spw", pieces[2]);
        files->insert("datas/sprites3d/(s)_(000)_(a)_(Stand).spw", std::move(pieces[2]));
    }

    Stage stage(files);
    bool const loaded = stage.request(engine::requests::LoadView { "s", -1 });
    if (loaded != stage.address().has_value())
        std::abort();
    // Filled as a fresh picture is, without fresh memory for each input.
    static std::vector<std::uint32_t> picture(kWidth * kHeight);
    std::memset(picture.data(), 0, picture.size() * sizeof(picture[0]));
    for (std::uint8_t mode = 0; mode <= 4; ++mode) {
        stage.add_sprite("a", "b", PlayMode(mode), mode, mode % 2 == 0);
        stage.call(engine::calls::SpriteRandomize { "a", 40.0f, 30.0f });
        for (double dt : { 0.05, 0.7, -0.3, 2.0 })
            (void)stage.sprites_step(dt);
        (void)stage.sprite_at_centre();
    }
    stage.add_sprite("a", "b", PlayMode::Loop, 0, false);
    stage.sprites_step(0.4);
    stage.render_with(picture, true);
    stage.camera_state().hovered_zone = std::vector<Vec3> { { 0.5f, 0.1f, 1.0f }, { 0.6f, 0.2f, 1.0f } };
    stage.centring_start();
    stage.camera_step(0.3f);
    (void)stage.sprite_at_centre();
    // A stage without a view leaves the picture black: compared at once
    // with a black one, not a pixel at a time through the coverage callbacks.
    static std::vector<std::uint32_t> const black(kWidth * kHeight);
    if (!loaded && std::memcmp(picture.data(), black.data(), picture.size() * sizeof(picture[0])) != 0) {
        std::abort();
    }
    return 0;
}
