// The talking heads of dialogues: the cache and its building from the game
// files, and the drawing of the speaker's head into a dialogue frame.
#include "quelvara3_engine/dialog/heads.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/dialog/db.h"
#include "quelvara3_engine/dialog/tables.h"
#include "quelvara3_engine/lip/lipsync.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace quelvara3_engine::dialog {

// Finds, builds and draws the head of the character who speaks the running line. Game::draw_head
// takes the line's entry, asks Game::head for the head, sets its mouth from the lip sync and draws
// it over the picture. Game::head builds a head on first demand from a scene, a texture and up to
// four eye maps, and keeps it in the cache. The cache's size has to be set by resize before the
// first head is built, as heads and depth buffer both take it.
bool HeadCache::resize(std::uint32_t w, std::uint32_t h)
{
    if (w == width && h == height)
        return false;
    heads.clear();
    width = w;
    height = h;
    return true;
}

std::string head_texture_path(std::int32_t stand, std::string_view name) { return fmt::format("map/Stand{}/{}.tga", stand, name); }

// The name is compared exactly, so "Hero" gets no shift. With the switch on, mood 2 of "hero"
// becomes 6.
std::int32_t head_mood(std::int32_t mood, bool humeur, std::string_view speaker)
{
    return humeur && speaker == "hero" ? mood + 4 : mood;
}

// The maximum is taken before the cast, so a negative number cannot wrap to a huge index; 0, a
// line without a chosen camera, gives 1.
std::size_t head_scene_camera(std::int32_t camera) { return static_cast<std::size_t>(std::max(camera, 1)); }

} // namespace quelvara3_engine::dialog

namespace quelvara3_engine::core {

namespace {

namespace cam = quelvara2_engine::camera;
using quelvara2_data::tga::Tga;
using quelvara2_data::tga::Tga32;

// The line's time for the lip sync: (now − start) + 0.1, each step and the
// narrowing toward zero.
float lip_time(double now, double start)
{
    // A line started at 10.0 and drawn at 10.5 gives about 0.6. The constant is widened from
    // float, so it keeps the float's value and not the double nearest to 0.1.
    double const t = cam::add_toward_zero(cam::add_toward_zero(now, -start), double(0.1f));
    return cam::narrow_toward_zero(t);
}

} // namespace

// The pointer leads into the cache's map and holds until resize empties it. Characters with the
// same mesh and stand share one head.
dialog::Head* Game::head(std::string_view name, std::int32_t stand)
{
    if (!m_dialogs)
        return nullptr;
    dialog::Perso const* perso = m_dialogs->perso(name);
    if (!perso)
        return nullptr;
    auto& cache = m_dialog_play.heads;
    auto key = std::pair { perso->mesh, stand };
    auto found = cache.heads.find(key);
    if (found == cache.heads.end()) {
        std::optional<dialog::Head> built;
        auto const scene_bytes = m_files.read(dialog::head_mesh_path(perso->mesh, stand));
        // A file that could not be read becomes an ordinary error here, so one test below covers
        // both absence and bad content.
        auto const scene = scene_bytes ? db::parse(*scene_bytes) : std::unexpected(quelvara2_data::db::DbError {});
        auto const texture_bytes = m_files.read(dialog::head_texture_path(stand, perso->mesh));
        auto texture = texture_bytes ? Tga::parse(*texture_bytes) : std::unexpected(quelvara2_data::tga::TgaError {});
        if (scene && texture) {
            std::array<std::optional<Tga>, 4> maps;
            for (std::size_t i = 0; i < maps.size(); ++i) {
                // An eye map that is absent or does not parse leaves its slot empty; the others
                // keep their index, which tells the head which eye state they are.
                auto const bytes = m_files.read(dialog::head_texture_path(stand, perso->mesh + std::string(dialog::kEyeSuffixes[i])));
                if (!bytes)
                    continue;
                if (auto map = Tga::parse(*bytes))
                    maps[i] = std::move(*map);
            }
            auto made = dialog::Head::create_q3(cam::kFpuTowardZero, *scene, perso->mesh, cache.width, cache.height, std::move(*texture),
                std::move(maps));
            if (made)
                built = std::move(*made);
            else
                note(quelvara_base::log::Level::Warn, "{}s{}.db: {}", perso->mesh, stand, quelvara2_engine::head::message(made.error()));
        }
        found = cache.heads.emplace(std::move(key), std::move(built)).first;
    }
    return found->second ? &*found->second : nullptr;
}

void Game::draw_head(px::Surface& picture)
{
    auto& run = m_dialog_play.running;
    if (!run || !m_dialogs)
        return;
    auto const* entry = m_dialogs->entry(run->dialog, run->line);
    if (!entry)
        return;

    // The 32-bit textures, read once for a head drawn into 32-bit frames.
    std::optional<std::pair<Tga32, std::array<std::optional<Tga32>, 4>>> maps32;
    if (picture.is32()) {
        if (dialog::Perso const* perso = m_dialogs->perso(entry->perso)) {
            auto const cached = m_dialog_play.heads.heads.find(std::pair { perso->mesh, entry->stand });
            // The cache is searched without building anything. A head not built yet counts as
            // lacking its 32-bit maps, so they are read here and handed over once head() has made
            // it.
            bool const has_maps = cached != m_dialog_play.heads.heads.end() && cached->second && cached->second->x888;
            if (!has_maps) {
                auto const read32 = [&](std::string const& name) -> std::optional<Tga32> {
                    auto const bytes = m_files.read(dialog::head_texture_path(entry->stand, name));
                    if (!bytes)
                        return std::nullopt;
                    auto parsed = Tga32::parse(*bytes);
                    return parsed ? std::optional<Tga32>(std::move(*parsed)) : std::nullopt;
                };
                // The eyes are read only once the face texture has parsed; without it maps32 stays
                // empty and the head keeps what it has.
                if (auto texture = read32(perso->mesh)) {
                    std::array<std::optional<Tga32>, 4> eyes;
                    for (std::size_t i = 0; i < eyes.size(); ++i)
                        eyes[i] = read32(perso->mesh + std::string(dialog::kEyeSuffixes[i]));
                    maps32.emplace(std::move(*texture), std::move(eyes));
                }
            }
        }
    }

    // The weights stay empty for a line without lip sync, and the mouth then gets default factors.
    std::optional<lipsync::Weights> weights;
    if (run->lip_sync)
        weights = run->lip_sync->eval(lip_time(m_clock.now, run->line_start));

    std::int32_t const mood = dialog::head_mood(entry->mood, m_startup.config.humeur, entry->perso);
    dialog::Head* h = head(entry->perso, entry->stand);
    if (!h)
        return;
    if (maps32)
        h->set_x888_maps(std::move(maps32->first), std::move(maps32->second));
    lipsync::Weights const factors = weights ? lipsync::lerp_factors(cam::kFpuTowardZero, *weights) : lipsync::Weights {};
    h->mouth_q3(mood, weights, factors);

    auto const w = m_dialog_play.heads.width;
    auto const ht = m_dialog_play.heads.height;
    std::vector<std::uint32_t>& depth = m_dialog_play.head_depth;
    // The width is widened before the product, and the buffer matches the size the cached heads
    // were built for. The picture passed in must have that same size.
    depth.assign(std::size_t(w) * ht, 0);
    std::size_t const camera = dialog::head_scene_camera(entry->camera);
    if (auto* p32 = picture.p32())
        (void)h->display_q3_x888(camera, *p32, depth, w, ht);
    else if (auto* p16 = picture.p16())
        (void)h->display_q3(camera, *p16, depth, w, ht);
}

} // namespace quelvara3_engine::core
