// Game 5's stage: loading views, drawing the picture, the end of a game,
// the saves and the stage's log.
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_engine/core/px.h"

#include "quelvara2_engine/warp/renderer.h"
#include "quelvara3_data/files.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace quelvara3_engine::quelvara5_play {

namespace {

constexpr std::string_view kStageLog = "quelvara3_engine::quelvara5_play";

using quelvara2_data::wam::Wam;

// Blackens a picture at once: a fill pixel by pixel pays, under the
// fuzzers' instrumentation, a check for each of the 600 000 pixels.
void blacken(std::span<std::uint32_t> picture)
{
    if (!picture.empty())
        std::memset(picture.data(), 0, picture.size_bytes());
}

// The error's name as the game's logs give it.
std::string_view debug_name(quelvara2_data::wam::WamError error)
{
    return error == quelvara2_data::wam::WamError::Truncated ? "Truncated" : "NotWam";
}

// The world file of a scene, parsed.
std::expected<Wam, ViewError> read_world(quelvara_data::FileSource const& files, std::string const& path)
{
    if (!stays_inside(path))
        return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: leaves the game folder", path) });
    auto bytes = files.read(path);
    if (!bytes) {
        // A world file that is there but cannot be read is told with the
        // reader's reason, never as missing.
        if (auto const reason = quelvara3_data::refusal_of(files, path))
            return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: {}", path, quelvara_base::message(*reason)) });
        return std::unexpected(ViewError { ViewError::Kind::NotFound, path });
    }
    auto wam = Wam::parse(*bytes);
    if (!wam)
        return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: {}", path, debug_name(wam.error())) });
    return std::move(*wam);
}

// The grey cube of a panorama that cannot be decoded: made once, when a
// first panorama needs it, and shared by every view that shows it.
std::shared_ptr<core::px::Faces32 const> grey_faces()
{
    static auto const faces = std::make_shared<core::px::Faces32 const>(std::get<core::px::Faces32>(core::px::grey_cube(kFace, 32)));
    return faces;
}

// The panorama files decoded last, with what came of them: a view whose
// file holds the same bytes again (the player going back to the view just
// left, or a new game of the same process) shares the faces, or gets the
// same refusal, without decoding six JPEG faces again. The faces are never
// drawn into.
struct DecodedPanorama {
    std::size_t hash = 0; // of the bytes, told first
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<core::px::Faces32> faces; // none when refused
    std::string refusal;
};

struct DecodedPanoramas {
    std::mutex lock;
    std::vector<DecodedPanorama> kept; // the latest used last
    std::size_t files = kKeptPanoramaFiles;
    std::size_t with_faces = kKeptPanoramaFaces;
    // The faces of files no longer kept that no view showed any more: the
    // next file decoded is written into their memory rather than into
    // megabytes fresh from the system. With the kept ones, at most one
    // more cube's faces than `with_faces`.
    std::vector<std::shared_ptr<core::px::Faces32>> spares;
};

// Never destroyed, so that a stage held in a static until the program's end
// can still reach it.
DecodedPanoramas& decoded_panoramas()
{
    static auto* const panoramas = new DecodedPanoramas;
    return *panoramas;
}

std::size_t count_with_faces(DecodedPanoramas const& store)
{
    return static_cast<std::size_t>(std::ranges::count_if(store.kept, [](auto const& k) { return k.faces != nullptr; }));
}

// Keeps faces that nothing else holds as a spare while there is room for
// them (the store's lock held); else they go.
void keep_spare(DecodedPanoramas& store, std::shared_ptr<core::px::Faces32> faces)
{
    if (!faces || faces.use_count() != 1)
        return;
    if (count_with_faces(store) + store.spares.size() <= store.with_faces)
        store.spares.push_back(std::move(faces));
}

// Drops a kept file, its faces kept as a spare when they can be (the
// store's lock held).
void forget_panorama(DecodedPanoramas& store, std::vector<DecodedPanorama>::iterator at)
{
    auto faces = std::move(at->faces);
    store.kept.erase(at);
    keep_spare(store, std::move(faces));
}

using SharedFaces = std::expected<std::shared_ptr<core::px::Faces32 const>, std::string>;

SharedFaces shared(DecodedPanorama const& kept)
{
    if (!kept.faces)
        return std::unexpected(kept.refusal);
    return std::shared_ptr<core::px::Faces32 const>(kept.faces);
}

// The faces of a panorama file at the stage's face size, or why it cannot
// give them; shared with a kept file of the same bytes.
SharedFaces panorama_faces(std::vector<std::uint8_t> bytes)
{
    auto& store = decoded_panoramas();
    std::size_t const hash = std::hash<std::string_view> {}(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    std::shared_ptr<core::px::Faces32> faces;
    {
        std::scoped_lock const hold(store.lock);
        auto& kept = store.kept;
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->hash != hash || it->bytes != bytes)
                continue;
            // The latest used goes last, the last to be forgotten.
            std::rotate(it, it + 1, kept.end());
            return shared(kept.back());
        }
        if (!store.spares.empty()) {
            faces = std::move(store.spares.back());
            store.spares.pop_back();
        }
    }
    if (!faces)
        faces = std::make_shared<core::px::Faces32>();
    auto decoded = core::px::faces32_of_jp6_into(bytes, static_cast<std::uint32_t>(kFace), *faces);
    std::scoped_lock const hold(store.lock);
    auto& kept = store.kept;
    // Room for the new file: the least lately used files with faces go
    // while those with faces are too many, then the least lately used of
    // any kind while the files are.
    while (decoded && count_with_faces(store) >= store.with_faces)
        forget_panorama(store, std::ranges::find_if(kept, [](auto const& k) { return k.faces != nullptr; }));
    while (kept.size() >= store.files)
        forget_panorama(store, kept.begin());
    if (!decoded) {
        // Their memory serves the next file.
        keep_spare(store, std::move(faces));
        kept.push_back({ hash, std::move(bytes), nullptr, std::move(decoded.error()) });
        return shared(kept.back());
    }
    kept.push_back({ hash, std::move(bytes), std::move(faces), {} });
    return shared(kept.back());
}

} // namespace

void keep_decoded_panoramas(std::size_t files, std::size_t with_faces)
{
    auto& store = decoded_panoramas();
    std::scoped_lock const hold(store.lock);
    store.files = std::max<std::size_t>(files, 1);
    store.with_faces = std::clamp<std::size_t>(with_faces, 1, store.files);
    // Fewer kept at once; the spares go with the room for them.
    while (count_with_faces(store) > store.with_faces)
        forget_panorama(store, std::ranges::find_if(store.kept, [](auto const& k) { return k.faces != nullptr; }));
    while (store.kept.size() > store.files)
        forget_panorama(store, store.kept.begin());
    while (count_with_faces(store) + store.spares.size() > store.with_faces + 1)
        store.spares.pop_back();
}

std::string lossy(std::string_view bytes) { return quelvara_base::utf8_lossy(bytes); }

std::string ViewError::message() const
{
    return kind == Kind::NotFound ? fmt::format("{}: not found", text) : text;
}

bool stays_inside(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

Stage::Stage(quelvara_data::SharedSource files)
    : m_files(std::move(files))
{
}

void Stage::note(quelvara_base::log::Level level, std::string text)
{
    quelvara_base::log::write(level, kStageLog, text);
    // Only the latest lines are kept: a warning a frame must not grow
    // the stage for as long as the game runs.
    if (m_logged.size() >= kKeptLines)
        m_logged.erase(m_logged.begin());
    m_logged.push_back({ level, text });
    if (level == quelvara_base::log::Level::Warn) {
        if (m_warnings.size() >= kKeptLines)
            m_warnings.erase(m_warnings.begin());
        m_warnings.push_back(std::move(text));
    }
}

void Stage::warn(std::string text) { note(quelvara_base::log::Level::Warn, std::move(text)); }

void Stage::info(std::string text) { note(quelvara_base::log::Level::Info, std::move(text)); }

// ---------------------------------------------------------------------------
// Views

std::expected<void, ViewError> Stage::load_view(std::string_view scene_bytes, std::int32_t number)
{
    std::int32_t const v = number >= 0 ? number : 0;
    std::string const scene = lossy(scene_bytes);
    std::string const world_path = fmt::format("datas/scenes/{}.wam", scene);

    // The file the attempt reads when it fails, and whether that is the
    // world file, missing or damaged (not merely without the view asked for).
    std::string file = world_path;
    bool world_unreadable = false;
    auto attempt = [&]() -> std::expected<ViewState, ViewError> {
        auto world = read_world(*m_files, world_path);
        if (!world) {
            world_unreadable = stays_inside(world_path);
            return std::unexpected(world.error());
        }
        auto const* record = world->view(v);
        if (!record) {
            // A view lost with the end of a world file cut short.
            world_unreadable = world->cut;
            return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: no view {}", world_path, v) });
        }
        std::string const panorama = record->name;
        std::string const warp_path = fmt::format("datas/warps/{}", panorama);
        file = warp_path;
        if (!stays_inside(warp_path))
            return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: leaves the game folder", warp_path) });
        // A panorama that is missing, cannot be decoded or is not at the
        // faces' size is shown grey, named in the log, and the view is
        // entered all the same: the game goes on at any point of play.
        ViewState state;
        auto bytes = m_files->read(warp_path);
        std::expected<std::shared_ptr<core::px::Faces32 const>, std::string> faces = std::unexpected(std::string("not found"));
        bool const empty = bytes && bytes->empty(); // before the bytes are handed on
        if (bytes)
            faces = panorama_faces(std::move(*bytes));
        if (faces) {
            state.faces = std::move(*faces);
        } else if (bytes) {
            warn(core::px::undecodable_cube_warning(warp_path, faces.error()));
            quelvara_base::post_notice(empty
                    ? quelvara_base::FileNotice::game_file(warp_path, quelvara_base::Trouble::Empty, "it is shown grey")
                    : core::px::undecodable_cube_notice(warp_path, faces.error()));
            state.faces = grey_faces();
        } else if (auto const reason = quelvara3_data::refusal_of(*m_files, warp_path)) {
            // There, but not readable: told with the reader's reason, never
            // as missing.
            warn(core::px::undecodable_cube_warning(warp_path, quelvara_base::message(*reason)));
            quelvara_base::post_notice(
                quelvara_base::FileNotice::game_file(warp_path, quelvara_base::trouble_of(*reason), "it is shown grey"));
            state.faces = grey_faces();
        } else {
            warn(fmt::format("{}: not found: the panorama is missing and is shown grey; the game's copy may be damaged", warp_path));
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(warp_path, quelvara_base::Trouble::NotFound, "it is shown grey"));
            state.faces = grey_faces();
        }
        state.scene = std::string(scene_bytes);
        state.view = number;
        // The zones come from a second reading of the world file, as the
        // game does; a world file gone meanwhile leaves the view unclickable.
        if (auto again = read_world(*m_files, world_path))
            if (auto const* zoned = again->view(v))
                state.zones = zoned->zones;
        return state;
    };

    auto state = attempt();
    if (!state) {
        warn(fmt::format("view {} {}: {}", scene, number, state.error().message()));
        // A world file that cannot be read ends the game at any point (its
        // fault, once recorded, stays); any other refusal only while no
        // view is on the screen, which would stay black.
        if (world_unreadable ? !m_world_fault : (!m_view && !m_view_fault)) {
            // Told by the file alone: the message's own naming of it goes.
            auto const& error = state.error();
            std::string reason = error.kind == ViewError::Kind::NotFound ? std::string("not found") : error.text;
            for (std::string const& named : { file, file.substr(file.rfind('/') + 1) })
                if (reason.starts_with(named + ": ")) {
                    reason.erase(0, named.size() + 2);
                    break;
                }
            m_view_fault = ScriptFault { file, reason };
            m_world_fault = world_unreadable;
        }
        return std::unexpected(state.error());
    }
    // A list restored from a save belongs to the view the load goes to,
    // whatever scene was on screen before the load.
    bool const restored = std::exchange(m_persistent_restored, false);
    if (m_view && m_view->scene != state->scene && !restored)
        m_persistent.clear();
    m_view = std::move(*state);
    ++m_view_changes;
    m_sprites.clear();
    m_randomized.clear();
    auto const entries = m_persistent;
    for (auto const& entry : entries)
        if (add_sprite(entry.name, "z1", PlayMode::Stop, 0, true))
            if (auto* sprite = find_sprite(entry.name))
                sprite->clock = entry.clock;
    return {};
}

std::optional<ScriptFault> Stage::view_fault() const
{
    // A later view loaded after all leaves a first view's refusal nothing
    // to tell.
    if (m_view && !m_world_fault)
        return std::nullopt;
    return m_view_fault;
}

std::optional<std::pair<std::string, std::int32_t>> Stage::address() const
{
    if (!m_view)
        return std::nullopt;
    return std::pair { m_view->scene, m_view->view };
}

quelvara2_engine::warp::Renderer Stage::view_renderer() const
{
    quelvara2_engine::warp::Renderer renderer;
    renderer.face = kFace;
    renderer.sampling = quelvara2_engine::warp::Sampling::Nearest;
    renderer.width = kWidth;
    renderer.height = kHeight;
    renderer.fpu = 0;
    renderer.shared_clip_points = m_fixes.cube_seams != 0;
    return renderer;
}

bool Stage::render_view(std::span<std::uint32_t> picture, bool black) const
{
    namespace spr = quelvara3_data::spr;
    m_view_was_kept = false;
    if (!m_view) {
        if (black)
            blacken(picture);
        return false;
    }
    auto const cam = camera();
    auto renderer = view_renderer();
    ViewDrawn from = view_drawn(renderer);
    from.pixels = picture.size();
    auto const matrix = cam.matrix();
    if (!m_view_kept.empty() && m_view_last == from && m_view_kept.size() == picture.size()) {
        // The drawing wrote these runs and nothing else: the same pixels go
        // back, over black the whole kept picture at once.
        if (black && m_view_kept_black) {
            std::copy(m_view_kept.begin(), m_view_kept.end(), picture.begin());
        } else {
            if (black)
                blacken(picture);
            quelvara2_engine::warp::put_back<std::uint32_t>(m_view_runs, m_view_kept, picture, kWidth);
        }
        m_view_was_kept = true;
        return true;
    }
    if (black)
        blacken(picture);
    bool const keep = m_view_last == from;
    m_view_last = std::move(from);
    m_view_kept.clear();

    // Sprites are drawn into copies of the faces they touch; untouched faces
    // are drawn from the loaded ones, which stay clean either way. The
    // copies' memory is kept from one drawing to the next (of any stage on
    // this thread): a drawing with face sprites takes no fresh megabytes.
    thread_local std::array<std::vector<std::uint32_t>, 6> copies;
    std::array<bool, 6> copied {};
    std::array<std::span<const std::uint32_t>, 6> faces;
    for (std::size_t k = 0; k < 6; ++k)
        faces[k] = (*m_view->faces)[k];
    for (auto const& sprite : m_sprites) {
        if (!(sprite.bank.flags() & spr::kFlagFaces) || !sprite.bank.out32())
            continue;
        for (std::uint32_t k = 0; k < 6; ++k) {
            auto position = sprite.bank.face_at(sprite.frame, k);
            if (!position)
                continue;
            auto info = sprite.bank.info_at(*position);
            if (!info)
                continue;
            if (!copied[k]) {
                auto const& face = (*m_view->faces)[k];
                // Copied at once: a vector's own copy is a byte loop under
                // the address sanitizer.
                copies[k].resize(face.size());
                if (!face.empty())
                    std::memcpy(copies[k].data(), face.data(), face.size() * sizeof(face[0]));
                copied[k] = true;
                faces[k] = copies[k];
            }
            spr::BlitTarget<std::uint32_t> target { copies[k], kFace, 0, std::int32_t(kFace), 0, std::int32_t(kFace) };
            sprite.bank.blit(target, *position, *info, 0, 0);
        }
    }
    renderer.record_written = keep;
    auto drawn = renderer.render<quelvara2_engine::warp::Xrgb>(faces, matrix, cam.fx, cam.fy, cam.cx, cam.cy, picture);
    if (!drawn) {
        quelvara_base::log::warn(kStageLog, "view: {}", quelvara2_engine::warp::message(drawn.error()));
    } else if (keep) {
        m_view_runs = std::move(renderer.written);
        m_view_kept.assign(picture.begin(), picture.end());
        m_view_kept_black = black;
        ++m_view_kept_number;
    }
    return true;
}

Stage::ViewDrawn Stage::view_drawn(quelvara2_engine::warp::Renderer const& renderer) const
{
    namespace spr = quelvara3_data::spr;
    ViewDrawn from;
    from.view = m_view_changes;
    for (auto const& sprite : m_sprites) {
        if ((sprite.bank.flags() & spr::kFlagFaces) && sprite.bank.out32())
            from.sprites.push_back({ sprite.load, sprite.frame });
    }
    auto const cam = camera();
    from.camera = quelvara2_engine::warp::camera_bits(cam.matrix(), cam.fx, cam.fy, cam.cx, cam.cy);
    from.shared_clip_points = renderer.shared_clip_points;
    from.pixels = kWidth * kHeight;
    return from;
}

std::optional<Stage::StillKey> Stage::still_key() const
{
    // render_with over black puts the kept drawing back whole when the view
    // would be drawn from the same things; darkness is the only change it
    // makes over it when no overlay or dialogue is up.
    if (m_film.film || !m_view || m_dialog || m_inventory || m_subject_menu)
        return std::nullopt;
    if (m_view_kept.size() != kWidth * kHeight || !m_view_kept_black || m_view_last != view_drawn(view_renderer()))
        return std::nullopt;
    return StillKey { m_view_kept_number, std::bit_cast<std::uint32_t>(m_darkness) };
}

void Stage::darken(std::span<std::uint32_t> pixels) const
{
    if (!(m_darkness > 0.0f))
        return;
    std::int64_t const cut = quelvara_base::saturate_cast<std::int64_t>(m_darkness * 255.0f);
    std::uint32_t const f = cut > 256 ? 0u : std::uint32_t(256 - cut);
    for (auto& p : pixels) {
        std::uint32_t const r = (((p >> 16) & 0xFF) * f) >> 8;
        std::uint32_t const g = (((p >> 8) & 0xFF) * f) >> 8;
        std::uint32_t const b = ((p & 0xFF) * f) >> 8;
        p = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

bool Stage::render_still_rows(std::span<std::uint32_t> picture, std::size_t first, std::size_t end) const
{
    if (picture.size() != kWidth * kHeight || !still_key() || first > end || end > kHeight)
        return false;
    auto const rows = std::span<std::uint32_t>(picture).subspan(first * kWidth, (end - first) * kWidth);
    std::copy_n(m_view_kept.begin() + static_cast<std::ptrdiff_t>(first * kWidth), rows.size(), rows.begin());
    darken(rows);
    return true;
}

void Stage::render_with(std::span<std::uint32_t> picture, bool overlays) const
{
    if (m_film.film) {
        // While a film runs the picture shows only the film.
        blacken(picture);
        draw_film(picture);
        return;
    }
    // The view over black: a kept drawing comes back whole, with no
    // clearing first.
    if (!render_view(picture, true))
        return;
    darken(picture);
    // The subject menu and the inventory bar, then the dialogue over them.
    // The dialogue is drawn whether or not the overlays are: a script waits
    // for every dialogue it starts, so the play loop asks for no overlays
    // for as long as the lines play.
    if (overlays)
        draw_overlays(picture);
    draw_dialog(picture);
}

void Stage::end_game()
{
    m_view.reset();
    ++m_view_changes;
    m_sprites.clear();
    m_persistent.clear();
    m_randomized.clear();
    m_held_facing.clear();
    auto& c = m_camera;
    c.moving_type = 0;
    c.turn.active = false;
    c.look_wait = false;
    c.sway = 0;
    c.parent_active = false;
    c.override_orientation.reset();
    c.speed_x = 0;
    c.speed_y = 0;
    m_darkness = 0;
    m_inventory.reset();
    m_subject_menu.reset();
    m_subject_menu_open = false;
    // The film and a running dialogue are dropped without their end steps;
    // the music's ducking and mute go with them.
    if (m_audio) {
        if (m_film.sound)
            m_audio->stop(m_film.sound->channel());
        if (m_film.bink_sound)
            m_audio->stop(kBinkSoundSlot);
    }
    m_film = FilmState {};
    m_dialog.reset();
    m_dialog_skip = false;
    for (std::size_t k = 0; k < kMusicChannels; ++k) {
        stop_channel(k);
        m_music.channels[k] = MusicChannel {};
    }
    m_music.level = MusicLevel {};
    if (m_audio) {
        m_audio->stop(kSoundSlot);
        m_audio->stop(kVoiceSlot);
    }
    m_sound_path.reset();
}

// ---------------------------------------------------------------------------
// Engine operations

std::optional<engine::Bytes> Stage::read_script(std::string_view path)
{
    std::string const name = lossy(path);
    if (!stays_inside(name)) {
        warn(fmt::format("{}: leaves the game folder", name));
        return std::nullopt;
    }
    return m_files->read(name);
}

bool Stage::write_save(std::string_view name, std::span<const std::uint8_t> bytes)
{
    return m_saves && m_saves->write(name, bytes);
}

std::optional<engine::Bytes> Stage::read_save(std::string_view name)
{
    if (!m_saves)
        return std::nullopt;
    return m_saves->read(name);
}

} // namespace quelvara3_engine::quelvara5_play
